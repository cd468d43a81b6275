// The open-file limit on Windows: handles are limited by memory alone.
#include "app/common/open_file_limit.h"

namespace kvx::platform {

std::size_t FilesStillOpenable() { return PLENTY_OF_FILES; }

}  // namespace kvx::platform
