// Extended attributes where the system keeps them (Linux): a replacement
// takes every attribute of the file it replaces, and so its POSIX ACLs.
#include <kvx/io/platform_file.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kvx::platform {

int CopyExtendedAttributes(const std::string& from, FileHandle to) {
    std::vector<char> names;
    while (true) {
        const ssize_t n = ::listxattr(from.c_str(), nullptr, 0);
        if (n < 0) return errno == ENOTSUP ? 0 : errno;
        if (n == 0) return 0;
        names.resize(static_cast<std::size_t>(n));
        const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return errno;  // grew in between: asked again
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        ssize_t n = ::getxattr(from.c_str(), name, nullptr, 0);
        if (n < 0) {
            if (errno == ENODATA) continue;  // removed in between
            return errno;
        }
        value.resize(static_cast<std::size_t>(n));
        n = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (n < 0) return errno;
        if (::fsetxattr(static_cast<int>(to), name, value.data(), static_cast<std::size_t>(n), 0) !=
            0) {
            return errno;
        }
    }
    return 0;
}

}  // namespace kvx::platform
