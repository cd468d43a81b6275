// kvxseq: the interactive rendering sequence calculator.
#include <iostream>

#include "app/kvxseq/program_driver.h"
#include "app/platform_console.h"
#include "app/platform_gathered_output.h"

int main() {
    kvx::PrepareStandardStreams();
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    const auto trace = kvx::GatheredOutput(std::cout, 1);
    return kvx::RunProgram(std::cin, std::cout, "OUTPUT.KVX", trace.get());
}
