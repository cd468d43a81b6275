/*
 * Keeps the table of subcommands and looks a name up by walking it in order.
 */
#include "app/kvx/subcommands.h"

#include "app/kvx/check_command.h"
#include "app/kvx/export_command.h"
#include "app/kvx/info_command.h"
#include "app/kvx/render_command.h"
#include "app/kvx/sequence_command.h"
#include "app/kvx/view_command.h"

namespace kvx::tool {

const std::vector<const Subcommand*>& Subcommands() {
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const std::vector<const Subcommand*> all = {
        &SequenceSubcommand(), &CheckSubcommand(), &InfoSubcommand(),
        &RenderSubcommand(),   &ViewSubcommand(),  &ExportSubcommand(),
    };
    return all;
}

// The match is exact, case included; an unknown name gives null.
const Subcommand* FindSubcommand(std::string_view name) {
    for (const Subcommand* command : Subcommands()) {
        if (name == command->syntax.name) return command;
    }
    return nullptr;
}

}  // namespace kvx::tool
