// Prints web/js/names.js, the page's module of the engine's names:
//   build/default/toysim_page_names > web/js/names.js
#include <iostream>

#include "session/delta_names.h"

int main() { std::cout << ts::session::page_names_module(); }
