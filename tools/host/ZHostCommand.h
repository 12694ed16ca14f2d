#pragma once
// The render host's command line: parses the options, loads the plug-in, applies state, preset and parameters,
// renders and writes what was asked for. Messages go to out, errors and progress to err. Returns the exit code
// (0 done, 1 failed, 2 no arguments).

#include <ostream>
#include <string>
#include <vector>

int RunHostCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
