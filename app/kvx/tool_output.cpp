#include "app/kvx/tool_output.h"

namespace kvx::tool {

void ToolOutput::Problem(std::string_view path, std::string_view what) const {
    err << "kvx: " << path << ": " << what << '\n';
    err.flush();
}

void ToolOutput::Warning(std::string_view path, std::string_view what) const {
    if (quiet) return;
    err << "kvx: " << path << ": warning: " << what << '\n';
    err.flush();
}

void ToolOutput::Result(std::string_view line) const {
    if (json || quiet) return;
    out << line << '\n';
    out.flush();
}

void ToolOutput::Document(const nlohmann::json& document) const {
    if (!json) return;
    // Texture names and paths are bytes, not always UTF-8: never throw on them.
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out.flush();
}

ModelReport& ModelReport::Refuse(const ToolOutput& output, int exitStatus, const char* state,
                                 const std::string& what) {
    output.Problem(facts.value("path", std::string{}), what);
    status = exitStatus;
    facts["status"] = state;
    facts["error"] = what;
    return *this;
}

}  // namespace kvx::tool
