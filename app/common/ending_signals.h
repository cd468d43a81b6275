// A program's handlers of the signals that end it: the temporary files of
// a replacement in progress go with the program instead of staying behind.
// Only programs install handlers; the library keeps the record of the
// temporaries and the call that removes them.
#pragma once

#include <kvx/cxx20.h>

namespace kvx::platform {

// Called once at the start of a program, before any other thread: every
// signal whose default action ends a program (on POSIX all but those
// ignored or stopping by default, from the system's own numbers, real-time
// ones included; INT and TERM on Windows) first removes every temporary
// file of every thread, then runs beforeEnd when given (only
// async-signal-safe calls), then ends the program as it would have, with
// its status. A signal ignored at the call stays ignored; one handled at
// the call (a sanitizer's fault handler) is handled so after the files are
// removed. A file size limit (XFSZ) no longer ends the program: the write
// fails with EFBIG.
void RemoveTemporariesOnEndingSignals(void (*beforeEnd)() = nullptr);

}  // namespace kvx::platform
