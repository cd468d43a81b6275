// kvxseq: the interactive rendering sequence calculator.

#include <iostream>

#include "app/common/ending_signals.h"
#include "app/common/platform_console.h"
#include "app/common/platform_gathered_output.h"
#include "app/kvxseq/console_window.h"
#include "app/kvxseq/program_driver.h"

int main() {
    kvx::PrepareStandardStreams();
    // No OUTPUT.KVX temporary outlives a signal; over the file size limit
    // the write fails and says so.
    kvx::platform::RemoveTemporariesOnEndingSignals();
    // The standard streams stay on C's: unsynchronising them would make
    // six buffers of their own (the wide ones too) for a dialogue of a few
    // lines; the trace, the only large output, is gathered past them.
    int status = 0;
    {
        const auto trace = kvx::GatheredOutput(std::cout, 1);
        status = kvx::RunProgram(std::cin, std::cout, std::cerr, "OUTPUT.KVX", trace.get());
    }
    // Its last line is on the screen before the window may close.
    std::cout.flush();
    kvx::WaitBeforeOwnConsoleCloses();
    return status;
}
