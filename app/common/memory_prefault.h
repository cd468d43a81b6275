// Fresh memory made ready for writing in one call rather than a page fault
// per page, where the system can: a search with a trace writes its kept
// traces once, front to back, and on some systems a fault costs 2 to 3 us a
// page. The search takes it as a plain function (SearchOptions::prefault),
// so that the format's library makes no system call of its own.
#pragma once

#include <kvx/cxx20.h>

#include <cstddef>

namespace kvx::platform {

// Asks the system to back the whole pages in [begin, begin + size) with
// memory now. Only a hint: nothing changes where it cannot, and the bytes
// already there stay as they are.
void PrefaultForWriting(char* begin, std::size_t size) noexcept;

}  // namespace kvx::platform
