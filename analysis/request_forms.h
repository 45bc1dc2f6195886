// Modelling-request and template-search forms, manual pages and the
// POV-Ray batch: the program fills HTML form templates of the installation
// ("OR_req.htm", "OR_templ.htm" in _stuff_, every '$' a placeholder filled
// in order, '$' beyond the values dropped) and opens them in the user's web
// browser, which does the submitting; the renderer runs in the background.
//
// The browser command (TALMA_WWW) is tried first as
//   <command words> -remote openUrl(file://<path>)
// and waited for; when that fails, as <command words> file://<path> in the
// background. POV-Ray (TALMA_POV) gets -a, -s, -w W, -h H and the scene's
// full path; it runs in the scene's folder and is never waited for (an
// orphan in a session of its own): only its start is checked. POV-Ray itself
// reads "-h" as a request for help: data/talma-pov (see the README) takes
// these options and calls POV-Ray with its own.
//
// + No shell runs: the command settings are split on blanks and started
//   directly, the path is one argument and the URL is percent-encoded, so
//   names with blanks, quotes, ';' or "$(...)" arrive intact and run nothing.
//   A program that cannot start counts as a failed command.
// + Values filled into a form are HTML-escaped (a '$' in a value stays).
// + "temp-000.htm" is created anew (an old file or a link there is removed
//   first); a project file that cannot be written stops the request.
#pragma once

#include <string>
#include <vector>

std::string HtmlEscape(const std::string& text);
std::string PercentEncodePath(const std::string& path);
// The template with its n-th '$' replaced by the escaped n-th value.
std::string FillFormTemplate(const std::string& templ, const std::vector<std::string>& values);
// '>' name, the layer's aligned amino acids 50 per line, a final line feed.
std::string RawSequenceFasta(int layer);

// The browser opens path; false after the alert.
bool OpenFileInBrowser(const std::string& browser, const std::string& path);

void SubmitModellingRequest(const std::string& browser);
void OpenTemplateSearchForm(const std::string& browser);
// "user.htm" from the per-user directory, any other page from _stuff_.
void OpenPageInBrowser(const std::string& browser, const std::string& page);
// The renderer command (antialias, stereo, width, height, scene path) as run:
// the words of pov, then "-a" when antialiasing is on, "-s" when stereo is
// on, "-w" and the width, "-h" and the height, and the scene's path.
std::vector<std::string> PovRayCommand(const std::string& pov, const std::string& scene);
// Starts the renderer pov on the scene; 0 when it started. Without a command
// the alert "environment variable 'TALMA_POV' is not defined."; a program
// that cannot be started gives "system command failed: can't launch POV-Ray ".
// The renderer runs on while the program goes on, its output kept in a log
// under the temporary folder; CheckPovRayRenders (called when the program is
// idle) reaps the renders that ended. A render is done only when its
// picture (the scene's name with an image extension, beside the scene) is
// there and not older than the scene; otherwise an alert names the scene
// and quotes the renderer's first error line.
int LaunchPovRay(const std::string& pov, const std::string& scene);
void CheckPovRayRenders();
// Renders started and not yet reaped by CheckPovRayRenders.
int PendingPovRayRenders();
// The line of a renderer's output that tells why it failed: the first line
// with "Error" or "error:", else the first naming a fatal or failed step,
// else the first line that is not blank; "" for empty output.
std::string FirstRenderErrorLine(const std::string& output);
