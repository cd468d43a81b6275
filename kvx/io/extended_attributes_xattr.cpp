// Extended attributes where the system keeps them (Linux): a replacement
// takes every attribute of the file it replaces, and so its POSIX ACLs.
#include <kvx/io/platform_file.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kvx::platform {

int CopyExtendedAttributes(const Folder& folder, const std::string& from, FileHandle to) {
    // No *xattr call takes a folder descriptor: the name is reached through
    // the descriptor's entry in /proc, or by its name where there is none.
    std::string name =
        "/proc/self/fd/" + std::to_string(static_cast<int>(folder.handle)) + "/" + from;
    std::vector<char> names;
    while (true) {
        ssize_t n = ::llistxattr(name.c_str(), nullptr, 0);
        if (n < 0 && errno == ENOENT && name.starts_with("/proc/")) {
            name = NameIn(folder, from);
            n = ::llistxattr(name.c_str(), nullptr, 0);
        }
        if (n < 0) return errno == ENOTSUP ? 0 : errno;
        if (n == 0) return 0;
        names.resize(static_cast<std::size_t>(n));
        const ssize_t got = ::llistxattr(name.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return errno;  // grew in between: asked again
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* attribute = names.data() + at;
        at += std::strlen(attribute) + 1;
        ssize_t n = ::lgetxattr(name.c_str(), attribute, nullptr, 0);
        if (n < 0) {
            if (errno == ENODATA) continue;  // removed in between
            return errno;
        }
        value.resize(static_cast<std::size_t>(n));
        n = ::lgetxattr(name.c_str(), attribute, value.data(), value.size());
        if (n < 0) return errno;
        if (::fsetxattr(static_cast<int>(to), attribute, value.data(), static_cast<std::size_t>(n),
                        0) != 0) {
            return errno;
        }
    }
    return 0;
}

}  // namespace kvx::platform
