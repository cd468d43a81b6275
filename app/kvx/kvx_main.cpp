// kvx: the rendering sequence calculator for scripts and batch work. Each
// subcommand lives in its own file and is listed in subcommands.cpp; this
// only finds the subcommand, parses its arguments and runs it.
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/common/platform_console.h"
#include "app/kvx/command_help.h"
#include "app/kvx/command_line.h"
#include "app/kvx/memory_reserve.h"
#include "app/kvx/safe_text.h"
#include "app/kvx/standard_streams.h"
#include "app/kvx/subcommands.h"
#include "app/kvx/tool_output.h"

namespace {

using namespace kvx::tool;

// The bare word "help" is not matched: RunTool treats it as a command when it comes first, and
// after a subcommand it is an ordinary argument.
bool IsHelpWord(const std::string& word) { return word == "--help" || word == "-h"; }

// The help or the version written out; a standard output that fails is said.
int Written(StandardStream& out) {
    // The exit status waits for the flush, so help that could not be written out does not end as a
    // success.
    if (out.Flush()) return EXIT_ALL_DONE;
    std::cerr << "kvx: cannot write to standard output: " << out.FailureReason() << '\n';
    return EXIT_TROUBLE;
}

// A null hint leaves out the second line. The text is printed as given, so NotACommand and RunTool
// pass a typed word through SafeText before quoting it.
int Usage(const std::string& what, const char* hint) {
    std::cerr << "kvx: " << what << '\n';
    if (hint != nullptr) std::cerr << hint << '\n';
    return EXIT_TROUBLE;
}

int NotACommand(const std::string& word) {
    // RunTool handles help itself instead of looking it up, so it is added by hand to be suggested
    // too.
    std::vector<std::string> names{"help"};
    for (const Subcommand* c : Subcommands()) names.emplace_back(c->syntax.name);
    std::string what = "'" + SafeText(word) + "' is not a kvx command";
    const std::string closest = ClosestWord(word, names);
    if (!closest.empty()) what += "; did you mean '" + closest + "'?";
    return Usage(what, "Run 'kvx help' for the list of commands.");
}

int RunTool(const std::vector<std::string>& args, StandardStream& out, ErrorTerminal terminal) {
    if (args.empty()) {
        return Usage("no subcommand given", "Run 'kvx help' for the list of commands.");
    }
    const std::string& first = args[0];
    if (first == "help" && args.size() > 2) {
        return Usage("help: expected one subcommand, got " + std::to_string(args.size() - 1),
                     "Run 'kvx help' for the list of commands.");
    }
    // Both "kvx help" and "kvx help help" print the general help. The size is tested before
    // args[1] is read.
    if (IsHelpWord(first) || (first == "help" && (args.size() == 1 || args[1] == "help"))) {
        out.Write(ToolHelp());
        return Written(out);
    }
    if (first == "--version" || first == "-V") {
        out.Write(std::string("kvx ") + ToolVersion() + '\n');
        return Written(out);
    }
    if (first == "help") {
        // Exactly two words are left here: one word was answered above and more than two were
        // refused, so args[1] exists.
        const Subcommand* command = FindSubcommand(args[1]);
        if (command == nullptr) return NotACommand(args[1]);
        out.Write(CommandHelp(*command));
        return Written(out);
    }
    // An empty first word must not be indexed as an option; it goes on to the lookup.
    if (!first.empty() && first[0] == '-') {
        return Usage("unknown option '" + SafeText(first) + "' before the subcommand",
                     "Run 'kvx help' for the list of commands.");
    }
    const Subcommand* command = FindSubcommand(first);
    if (command == nullptr) return NotACommand(first);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Looked for before parsing, so "kvx info --bogus --help" prints the help and not an error.
    // After "--" such a word is an operand, perhaps a file's name.
    for (const std::string& word : rest) {
        if (word == "--") break;
        if (IsHelpWord(word)) {
            out.Write(CommandHelp(*command));
            return Written(out);
        }
    }
    const std::string hint =
        std::string("Run 'kvx help ") + command->syntax.name + "' for the usage.";
    TerminalLine err(std::cerr, terminal);
    ToolStreams streams{out, err, terminal != ErrorTerminal::None};
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is not known; one job is then the default.
    ToolContext context{streams, processors == 0 ? 1U : processors};
    try {
        // The run is inside the try as well, because a subcommand reads its own settings from the
        // parsed arguments and may find a usage error there.
        const ParsedArguments parsed = ParseArguments(command->syntax, rest);
        return command->run(parsed, context);
    } catch (const UsageError& e) {
        // Such an error goes to standard output without a hint. The flush's result is not needed,
        // as the status is trouble either way.
        if (e.onStandardOutput()) {
            out.Write(std::string("kvx: ") + e.what() + '\n');
            out.Flush();
            return EXIT_TROUBLE;
        }
        return Usage(e.what(), e.usageHint() ? hint.c_str() : nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    kvx::PrepareStandardStreams();
    // Models come through standard input as well as files.
    kvx::MakeStandardInputBinary();
    GuardStandardDescriptors();
    // Asked once, so that the interrupt handling and the TerminalLine made in RunTool go by the
    // same answer.
    const ErrorTerminal terminal = ErrorTerminalKind();
    EraseLineOnInterrupt(terminal == ErrorTerminal::Spaces ? ERASE_LINE_WITH_SPACES : ERASE_LINE);
    // Standard error stays on C's stream: unsynchronising it would make six
    // stream buffers, the wide ones too, for the few lines said there.
    // Standard output goes past both.
    StandardStream out(1);
    // Must come before RunTool, which may start threads: the room for JSON work lists is to exist
    // before any job. The first failed allocation then frees the reserve, leaving memory for the
    // message below.
    HoldMemoryReserve();
    try {
        // Usage errors end inside RunTool, and RunModels turns memory running out in one model's
        // work into that model's report; what arrives here stopped the whole run.
        return RunTool(kvx::CommandLineArguments(argc, argv), out, terminal);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, which would otherwise take it and print the
        // library's wording.
        std::cerr << "kvx: not enough memory\n";
    } catch (const std::exception& e) {
        std::cerr << "kvx: " << e.what() << '\n';
    }
    return EXIT_TROUBLE;
}
