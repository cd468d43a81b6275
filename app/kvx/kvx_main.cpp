// kvx: the rendering sequence calculator for scripts and batch work. Each
// subcommand lives in its own file; this only parses and dispatches.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/kvx/check_command.h"
#include "app/kvx/export_command.h"
#include "app/kvx/info_command.h"
#include "app/kvx/render_command.h"
#include "app/kvx/sequence_command.h"
#include "app/kvx/tool_output.h"
#include "app/kvx/view_command.h"

namespace {

int RunTool(int argc, char** argv) {
    using namespace kvx::tool;
    CLI::App app("kvx: rendering sequences of KVX models, for scripts and batch work", "kvx");
    app.set_version_flag("--version", "kvx " KVX_VERSION);
    app.require_subcommand(1);

    InfoCommandOptions info;
    SequenceCommandOptions sequence;
    CheckCommandOptions check;
    RenderCommandOptions render;
    ViewCommandOptions view;
    ExportCommandOptions exporting;
    CLI::App* infoCommand = AddInfoCommand(app, info);
    CLI::App* sequenceCommand = AddSequenceCommand(app, sequence);
    CLI::App* checkCommand = AddCheckCommand(app, check);
    CLI::App* renderCommand = AddRenderCommand(app, render);
    CLI::App* viewCommand = AddViewCommand(app, view);
    CLI::App* exportCommand = AddExportCommand(app, exporting);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return app.exit(e);  // --help or --version, on standard output
        }
        std::cerr << "kvx: " << e.what() << "\n"
                  << "Run 'kvx --help' or 'kvx SUBCOMMAND --help' for the usage.\n";
        return EXIT_TROUBLE;
    }

    const auto outputFor = [](const CommonOptions& common) {
        return ToolOutput{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, common.json,
                          common.quiet};
    };
    if (*infoCommand) return RunInfoCommand(info, outputFor(info.common));
    if (*sequenceCommand) return RunSequenceCommand(sequence, outputFor(sequence.common));
    if (*checkCommand) return RunCheckCommand(check, outputFor(check.common));
    if (*renderCommand) return RunRenderCommand(render, outputFor(render.common));
    if (*viewCommand) return RunViewCommand(view, outputFor(view.common));
    if (*exportCommand) return RunExportCommand(exporting, outputFor(exporting.common));
    return EXIT_TROUBLE;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    try {
        return RunTool(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "kvx: not enough memory\n";
    } catch (const std::exception& e) {
        std::cerr << "kvx: " << e.what() << '\n';
    }
    return kvx::tool::EXIT_TROUBLE;
}
