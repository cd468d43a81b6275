// A terminal's window is the terminal's own: it outlives kvxseq.
#include "app/kvxseq/console_window.h"

namespace kvx {

void WaitBeforeOwnConsoleCloses() {}

}  // namespace kvx
