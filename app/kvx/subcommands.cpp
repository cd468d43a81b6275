#include "app/kvx/subcommands.h"

#include "app/kvx/check_command.h"
#include "app/kvx/export_command.h"
#include "app/kvx/info_command.h"
#include "app/kvx/render_command.h"
#include "app/kvx/sequence_command.h"
#include "app/kvx/view_command.h"

namespace kvx::tool {

namespace {

// Each command's words are made the first time it is asked for: a run of
// one command makes those before it in the list, not all of them.
using MakeSubcommand = const Subcommand& (*)();
constexpr MakeSubcommand ALL[] = {
    SequenceSubcommand, CheckSubcommand, InfoSubcommand,
    RenderSubcommand,   ViewSubcommand,  ExportSubcommand,
};

}  // namespace

const std::vector<const Subcommand*>& Subcommands() {
    static const std::vector<const Subcommand*> all = [] {
        std::vector<const Subcommand*> list;
        for (const MakeSubcommand make : ALL) list.push_back(&make());
        return list;
    }();
    return all;
}

const Subcommand* FindSubcommand(std::string_view name) {
    for (const MakeSubcommand make : ALL) {
        const Subcommand& command = make();
        if (name == command.syntax.name) return &command;
    }
    return nullptr;
}

}  // namespace kvx::tool
