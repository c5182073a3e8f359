#include <iostream>
#include <string>
#include <vector>

#include "pack/PackCommand.h"
#include "pack/PackInterrupt.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    kestrix::pack::PackInterrupt::install();
    return kestrix::pack::PackCommand::run(args, std::cout, std::cerr);
}
