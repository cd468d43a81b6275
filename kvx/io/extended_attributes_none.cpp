// Systems without POSIX extended attributes (Windows, whose alternate data
// streams are not copied, and WebAssembly's file systems): a replacement
// has none to take.
#include <kvx/io/platform_file.h>

#include <string>

namespace kvx::platform {

int CopyExtendedAttributes(const Folder&, const std::string&, FileHandle) { return 0; }

}  // namespace kvx::platform
