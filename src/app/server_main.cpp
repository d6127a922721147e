#include <iostream>

#include "app/commands.h"

// The server program: the whole command line, with the server linked in.
int main(int argc, char** argv) { return ts::app::toysim_main(argc, argv, std::cout, std::cerr, std::cin); }
