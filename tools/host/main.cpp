// aurovane-host: renders audio through a plug-in module from the command line (see --help).

#include "tools/host/ZHostCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    return RunHostCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
