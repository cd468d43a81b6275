// Whether two names are one file, asked of the system: a link or another
// spelling of a path must not let an output land on an input.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::tool {

struct FileIdentity {
    bool exists = false;
    bool regular = false;  // a regular file, links followed
    bool folder = false;
    bool readOnly = false;  // no write permission for anyone
    // For an existing file, the device and file number; for a missing one,
    // its folder's canonical path and its name (as key).
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::string key;

    bool SameFile(const FileIdentity& other) const;
};

FileIdentity IdentityOf(const std::string& path);

}  // namespace kvx::tool
