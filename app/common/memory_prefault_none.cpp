// Page prefaulting where the system has no such advice.
#include "app/common/memory_prefault.h"

namespace kvx::platform {

// No way to ask for pages ahead here: they fault as they are first written.
void PrefaultForWriting(char* /*begin*/, std::size_t /*size*/) noexcept {}

}  // namespace kvx::platform
