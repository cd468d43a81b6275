#include "app/kvx/view/page_module_files.h"

#include <kvx/io/whole_file.h>

namespace kvx::tool {

namespace {

constexpr const char* MODULE_FILES[] = {"kvx_module.js", "kvx_module.wasm"};

// Joined as text: the names are UTF-8, which a std::filesystem::path made
// from a std::string does not take them for on Windows.
std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string InstalledModuleFolder(const std::string& programFile, const std::string& installDir) {
    const std::size_t slash = programFile.find_last_of("/\\");
    if (slash == std::string::npos) return {};
    return Joined(programFile.substr(0, slash), installDir);
}

bool ReadPageModule(const std::string& folder, bool named, PageModule& module, std::string& fault) {
    module = {};
    if (folder.empty()) return true;
    std::vector<std::uint8_t>* parts[] = {&module.script, &module.wasm};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string path = Joined(folder, MODULE_FILES[i]);
        platform::ReadFault read;
        if (platform::ReadWholeFile(path, *parts[i], read) && !parts[i]->empty()) continue;
        // An install without the module is one kvx was installed into
        // without the web build; half a module is a damaged install.
        if (!named && i == 0 && read.kind == platform::ReadFailure::CannotOpen) {
            module = {};
            return true;
        }
        fault = "cannot read the page's module " + path + ": " +
                (read.kind == platform::ReadFailure::None ? "it is empty" : read.Describe());
        module = {};
        return false;
    }
    return true;
}

}  // namespace kvx::tool
