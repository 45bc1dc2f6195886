// Where the debug build's consistency checks say what they found: each
// fault is one line "layer N: what", printed on standard error and handed
// to the listener a test program sets, so that a test fails on it at once
// instead of leaving it in a log nobody reads.
#pragma once

#include <functional>
#include <string>

// Prints "layer N: what" and hands the line to the listener, if any.
void ReportCheckFault(int layer, const std::string& what);

// The listener receives every line reported from now on (an empty one
// stops listening); returns the one it replaces, so that a test expecting
// a fault can listen for a while and put the other back.
using CheckFaultListener = std::function<void(const std::string& line)>;
CheckFaultListener SetCheckFaultListener(CheckFaultListener listener);
