// The running program's file where /proc names it (Linux); elsewhere none.
#include <filesystem>
#include <system_error>

#include "app/kvx/view/page_module_files.h"

namespace kvx::tool {

std::string ProgramFile() {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : file.string();
}

}  // namespace kvx::tool
