// kvxseq: the interactive rendering sequence calculator.
#include <iostream>

#include "app/kvxseq/program_driver.h"
#include "app/platform_console.h"

int main() {
    kvx::PrepareStandardStreams();
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    return kvx::RunProgram(std::cin, std::cout);
}
