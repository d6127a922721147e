#include <iostream>

#include "app/commands.h"

int main(int argc, char** argv) { return ts::app::toysim_main(argc, argv, std::cout, std::cerr, std::cin); }
