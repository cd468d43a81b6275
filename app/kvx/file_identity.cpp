#include "app/kvx/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kvx::tool {

bool FileIdentity::SameFile(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    if (exists && !key.empty()) return key == other.key;
    return exists ? device == other.device && number == other.number : key == other.key;
}

FileIdentity IdentityOf(const std::string& path) {
    namespace fs = std::filesystem;
    FileIdentity id;
#ifdef _WIN32
    // The C library's file numbers are not unique here: the canonical path stands for them.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    id.exists = !error && fs::exists(status);
    if (id.exists) {
        id.regular = fs::is_regular_file(status);
        id.folder = fs::is_directory(status);
        id.readOnly = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
        const fs::path canonical = fs::weakly_canonical(path, error);
        id.key = error ? path : canonical.string();
        return id;
    }
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.regular = S_ISREG(info.st_mode);
        id.folder = S_ISDIR(info.st_mode);
        id.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        id.device = static_cast<std::uint64_t>(info.st_dev);
        id.number = static_cast<std::uint64_t>(info.st_ino);
        return id;
    }
#endif
    // Missing: two names are one file to be if they would be made in one folder under one name.
    const fs::path name(path);
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    std::error_code ignored;
    const fs::path canonical = fs::weakly_canonical(folder, ignored);
    id.key = ((ignored ? folder.lexically_normal() : canonical) / name.filename()).string();
    return id;
}

}  // namespace kvx::tool
