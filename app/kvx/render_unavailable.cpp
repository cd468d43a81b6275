// kvx render in a kvx built without cairo: the subcommand is still known, so
// that asking for it says why there is no picture rather than "unknown".
#include "app/kvx/render_command.h"

namespace kvx::tool {

namespace {

int NoPictures(const ParsedArguments& /*args*/, ToolContext& /*context*/) {
    throw UsageError("render: this kvx was built without pictures (cairo)", false);
}

}  // namespace

const Subcommand& RenderSubcommand() {
    static const Subcommand command{
        {"render",
         "draw a model in its rendering order (not in this kvx: built without pictures)",
         "MODEL -o FILE",
         "This kvx was built without cairo, so it draws no pictures.",
         // The usage line's words parse, so that they get the answer.
         {{'o', "output", "FILE", "the picture it would write", nullptr, ValueKind::File, nullptr,
           false, PICTURE_FILE_TYPES}},
         {},
         "never"},
        NoPictures,
    };
    return command;
}

}  // namespace kvx::tool
