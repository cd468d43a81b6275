// The window of a console that kvxseq opened for itself.
#pragma once

namespace kvx {

// Run last. When kvxseq has a console of its own (started from Explorer:
// no shell shares it) that it reads and writes, the console would close
// with it before its last line can be read: it asks for Enter first. In a
// shell's console, or with either stream redirected, it does nothing, so
// the output keeps its bytes. Nothing to do on other systems.
void WaitBeforeOwnConsoleCloses();

}  // namespace kvx
