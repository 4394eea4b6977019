// qh_devkits: list or expand the dependencies between devkits.
#include <iostream>
#include <string>
#include <vector>

#include "devkits/qh_devkits.h"

int main(int argc, char **argv)
{
  try {
    devkit_db db = read_devkits(devkits_directory);
    std::vector<std::string> args(argv, argv + argc);
    return run_devkits_command(db, args, std::cout, std::cerr);
  } catch (const std::exception &e) {
    std::cerr << "qh_devkits: " << e.what() << "\n";
    return 1;
  }
}
