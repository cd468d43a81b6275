// The page of kvx view: the model as the JSON its script reads, and the
// self-contained HTML file around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/kvx/drawing_sequence.h"
#include "app/kvx/json_fwd.h"
#include "app/kvx/model_input.h"

namespace kvx::tool {

// Every element's form, vertices and plane, the sequence to walk (null for
// index order), the elements that cannot be ordered, the notice the page
// shows, and the starting view. Numbers that are not finite are written as
// the strings "NaN", "Infinity" and "-Infinity", which JSON cannot hold.
Json PageModel(const std::string& title, const ModelInput& input, const DrawingSequence& drawing,
               const std::string& notice);

// The WebAssembly module of the web build (make web) that lets a page
// sequence and save its model and open others: its script and its binary,
// as the build wrote them. Empty when there is none.
struct PageModule {
    std::vector<std::uint8_t> script;
    std::vector<std::uint8_t> wasm;
    bool Present() const { return !script.empty() && !wasm.empty(); }
};

// The page with the model and the script embedded: no other file and no
// network needed to open it. Given the module, the page holds it too, and
// the model file's bytes, to sequence and save it; without, it only draws.
std::string ViewPage(const Json& pageModel, const std::vector<std::uint8_t>& modelFile = {},
                     const PageModule& module = {});

}  // namespace kvx::tool
