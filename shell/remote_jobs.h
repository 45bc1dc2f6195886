// File > Save Remote Job: the CHARMM, AMBER and GROMOS minimisation jobs of
// the current layer, written into the job folder (TALMA_MINIMIZE_PATH) and,
// on Minimize, handed to the program the user named in
// TALMA_MINIMIZE_CHARMM, TALMA_MINIMIZE_AMBER or TALMA_MINIMIZE_GROMOS.
//
// + The program is started without a shell: the command variable is split
//   at blanks into the program and its first arguments, and the job's full
//   path follows as one argument of its own, whatever characters the name
//   holds. The program runs in the background and is reaped; the menu
//   returns at once. A program that cannot be started is reported.
// + The job name must be a plain file name that does not start with ".";
//   a job of that name already in the folder is replaced, after asking,
//   by a new file (never appended to).
#pragma once

#include <string>
#include <vector>

// Item 1 CHARMM, 2 AMBER, 3 GROMOS.
void DoRemoteJobCommand(int item);

// The argument list that starts a job: the words of the command, then the
// job's path.
std::vector<std::string> MinimizeJobArguments(const std::string& command, const std::string& jobPath);
// Starts the program of that kind (1 CHARMM, 2 AMBER, 3 GROMOS) on the job
// and returns without waiting: 0 started; 1 after the alert "Cannot launch
// job: Command 'TALMA_MINIMIZE_...' not defined" or one saying that the
// program could not be started.
int LaunchMinimizeJob(int program, const std::string& jobPath);
