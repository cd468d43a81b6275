// The drawing code as a module beside the install's libraries, loaded the
// first time a picture is drawn: the other subcommands never load cairo.
#include <dlfcn.h>

#include <filesystem>

#include "app/kvx/render/picture_request.h"
#include "app/kvx/view/page_module_files.h"

namespace kvx {

namespace {

// Where it is installed (KVX_PROGRAM_TO_RENDER_MODULE from the program's
// folder), then beside the program (a build tree).
void* OpenModule(std::string& error) {
    const std::string program = tool::ProgramFile();
    if (program.empty()) {
        error = "cannot find the picture module: the program's own file is not known";
        return nullptr;
    }
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    const std::filesystem::path places[] = {
        (folder / KVX_PROGRAM_TO_RENDER_MODULE / KVX_RENDER_MODULE_NAME).lexically_normal(),
        folder / KVX_RENDER_MODULE_NAME};
    for (const std::filesystem::path& place : places) {
        std::error_code missing;
        if (!std::filesystem::exists(place, missing)) continue;
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            error = "cannot load the picture module " + place.string() + ": " +
                    (why != nullptr ? why : "unknown failure");
        }
        return module;
    }
    error = "cannot find the picture module " + places[0].string();
    return nullptr;
}

}  // namespace

bool DrawPicture(const PictureRequest& request, std::vector<std::uint8_t>& bytes,
                 std::string& error) {
    // Kept loaded for the rest of the run: cairo and fontconfig keep state
    // of their own that unloading would cut off.
    void* module = OpenModule(error);
    if (module == nullptr) return false;
    void* entry = dlsym(module, KVX_DRAW_PICTURE_ENTRY);
    if (entry == nullptr) {
        error = "the picture module has no " + std::string(KVX_DRAW_PICTURE_ENTRY);
        return false;
    }
    return CallDrawPicture(reinterpret_cast<KvxDrawPicture>(entry), request.Get(), bytes, error);
}

}  // namespace kvx
