#include <kvx/sequence/internal/memory_prefault.h>

namespace kvx {

// No way to ask for pages ahead here: they fault as they are first written.
void PrefaultForWriting(char* /*begin*/, std::size_t /*size*/) noexcept {}

}  // namespace kvx
