// kvx render in a kvx built without cairo: the subcommand is still known, so
// that asking for it says why there is no picture rather than "unknown".
#include <ostream>

#include "app/kvx/render_command.h"

namespace kvx::tool {

CLI::App* AddRenderCommand(CLI::App& app, RenderCommandOptions& /*options*/) {
    CLI::App* command = app.add_subcommand(
        "render", "draw a model in its rendering order (not in this kvx: built without pictures)");
    command->allow_extras();
    return command;
}

int RunRenderCommand(const RenderCommandOptions& /*options*/, const ToolOutput& output) {
    output.err << "kvx: render: this kvx was built without pictures (cairo)\n";
    return EXIT_TROUBLE;
}

}  // namespace kvx::tool
