// The running program's file, from Windows, as UTF-8.
#include <windows.h>

#include <string>
#include <vector>

#include "app/kvx/view/page_module_files.h"

namespace kvx::tool {

std::string ProgramFile() {
    // A path may be longer than MAX_PATH: grow until it fits.
    std::vector<wchar_t> wide(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) return {};
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        if (wide.size() >= 32768) return {};
        wide.resize(wide.size() * 2);
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes,
                        nullptr, nullptr);
    return text;
}

}  // namespace kvx::tool
