// kvxseq: the interactive rendering sequence calculator.
#include <kvx/io/platform_console.h>
#include <kvx/io/platform_file.h>
#include <kvx/io/platform_gathered_output.h>

#include <iostream>

#include "app/kvxseq/program_driver.h"

int main() {
    kvx::PrepareStandardStreams();
    // No OUTPUT.KVX temporary outlives a signal; over the file size limit
    // the write fails and says so.
    kvx::platform::RemoveTemporariesOnEndingSignals();
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    const auto trace = kvx::GatheredOutput(std::cout, 1);
    return kvx::RunProgram(std::cin, std::cout, "OUTPUT.KVX", trace.get());
}
