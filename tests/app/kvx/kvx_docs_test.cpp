// The man pages and the completion in docs/ are those the subcommand table
// makes today: a new option or changed words cannot leave them behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/kvx/command_help.h"
#include "app/kvx/render_command.h"
#include "app/kvx/subcommands.h"
#include "testkit/platform.h"

namespace kvx::tool {
namespace {

namespace fs = std::filesystem;

// Makes the man pages and completion scripts from the subcommand table and checks them in three
// ways: byte for byte against the files in docs/, by searching them for sections and options, and
// by handing them to the programs that read them. For the last, a test writes the text and some
// small sample files into a scratch folder, runs a shell there through std::system and compares
// the output caught in a file. ReadText fetches both the kept files and that output. A test whose
// shell is not installed is skipped, not failed.
std::string ReadText(const fs::path& path) {
    // Binary mode keeps line ends as they are on disk, so the comparison is of exact bytes. A file
    // that cannot be opened reads as an empty string, which then shows up as a mismatch.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KvxDocs, FilesInDocsAreTheOnesTheTableMakes) {
#if !KVX_WITH_RENDER
    // GTEST_SKIP returns from the test, so the comparison below is compiled in such a build but
    // not reached.
    GTEST_SKIP() << "docs/ holds the pages of a kvx with pictures; this one has none";
#endif
    const struct {
        const char* name;
        std::string made;
    } files[] = {
        {"kvx.1", KvxManPage()},
        {"kvxseq.1", KvxseqManPage()},
        {"kvx.bash-completion", BashCompletion()},
        {"kvx.zsh-completion", ZshCompletion()},
        {"kvx.fish-completion", FishCompletion()},
        {"kvx.ps1-completion", PowerShellCompletion()},
    };
    // EXPECT rather than ASSERT, so one run names each file that is out of date and not just the
    // first.
    for (const auto& f : files) {
        EXPECT_EQ(ReadText(fs::path(KVX_DOCS) / f.name), f.made)
            << "docs/" << f.name << " is out of date: run make_kvx_docs docs from the build folder";
    }
}

TEST(KvxDocs, TheManPagesHaveTheirSections) {
    for (const std::string& page : {KvxManPage(), KvxseqManPage()}) {
        for (const char* section :
             {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH EXAMPLES\n",
              ".SH ENVIRONMENT\n", ".SH FILES\n", ".SH \"EXIT STATUS\"\n", ".SH \"SEE ALSO\"\n"}) {
            // The start of the page is printed to tell which of the two pages lacks the section.
            EXPECT_NE(page.find(section), std::string::npos) << section << page.substr(0, 40);
        }
    }
    // The page writes the hyphen as roff's \-, so the name has to be searched for in that form.
    EXPECT_NE(KvxManPage().find("kvx\\-output.schema.json"), std::string::npos);
}

TEST(KvxDocs, EverySubcommandAndOptionIsInTheManPageAndCompletion) {
    const std::string page = KvxManPage();
    const std::string completion = BashCompletion();
    for (const Subcommand* c : Subcommands()) {
        std::string heading = c->syntax.name;
        // The man page has its subcommand headings in capitals: info is looked for as .SH "KVX
        // INFO". The cast to unsigned char is needed because toupper is undefined for negative
        // char values.
        for (char& ch : heading)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(page.find(".SH \"KVX " + heading + "\""), std::string::npos) << c->syntax.name;
        // This is the start of the subcommand's branch in the bash script's case statement, such
        // as info) options=".
        EXPECT_NE(completion.find(std::string(c->syntax.name) + ") options=\""), std::string::npos)
            << c->syntax.name;
        const std::string help = CommandHelp(*c);
        for (const OptionSyntax& o : c->syntax.options) {
            std::string roffName = "\\-\\-";
            // Each hyphen is escaped as in the page: time-limit becomes \-\-time\-limit. The help
            // text below is plain, so there the same option is looked for as --time-limit.
            for (const char ch : std::string(o.longName))
                roffName += ch == '-' ? "\\-" : std::string(1, ch);
            EXPECT_NE(page.find(roffName), std::string::npos) << o.longName;
            EXPECT_NE(help.find(std::string("--") + o.longName), std::string::npos) << o.longName;
        }
    }
}

// What the completion offers for a command line, in a folder with models,
// a text file and a folder. compopt works only inside a real completion,
// so the test stands it in.
TEST(KvxDocs, CompletionOffersWhatTheTableSays) {
    if (testing::OnWindows()) GTEST_SKIP() << "bash completion is not part of the Windows programs";
    // The process id keeps test programs running at the same time out of each other's folders, and
    // the prefix does the same for the tests within this file.
    const fs::path scratch =
        fs::temp_directory_path() / ("kvx-complete-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "models");
    // Two models whose names differ in case show that the typed start of a name is matched by case
    // while the extension is taken in either: "S" offers only SHIP.KVX, "s" only ship.kvx. The
    // .txt file must never be offered.
    std::ofstream(scratch / "SHIP.KVX") << "x";
    std::ofstream(scratch / "ship.kvx") << "x";
    std::ofstream(scratch / "SHIP.txt") << "x";
    std::ofstream(scratch / "SHIP.SVG") << "x";
    std::ofstream(scratch / "ship.png") << "x";
    // The unnamed stream is closed at the end of the statement, so the script is fully on disk
    // before bash reads it.
    std::ofstream(scratch / "kvx.bash") << BashCompletion();
    // The expected lists have capitals before small letters, the order sort gives in the C locale.
    const struct {
        std::vector<std::string> words;  // the last one is being completed
        std::string offered;             // COMPREPLY, sorted, one per line
    } cases[] = {
        {{"kvx", "se"}, "sequence\n"},
        {{"kvx", "help", "re"}, "render\n"},
        {{"kvx", "sequence", "--ti"}, "--time-limit\n"},
        {{"kvx", "info", "--json"}, "--json\n--json-lines\n"},
        {{"kvx", "info", "S"}, "SHIP.KVX\n"},
        {{"kvx", "check", "s"}, "ship.kvx\n"},
        {{"kvx", "sequence", "SHIP.KVX", "-d", ""}, "models\n"},
        // A picture's name: pictures, and folders to go into.
        {{"kvx", "render", "SHIP.KVX", "-o", "SHIP."}, "SHIP.SVG\n"},
        {{"kvx", "render", "SHIP.KVX", "--output", ""}, "SHIP.SVG\nmodels\nship.png\n"},
        {{"kvx", "export", "SHIP.KVX", "-o", "SHIP."}, ""},
        {{"kvx", "sequence", "--time-limit", ""}, ""},
    };
    for (const auto& c : cases) {
        std::string words;
        // Single quotes keep an empty last word as a word of its own, which stands for completing
        // right after a space.
        for (const std::string& w : c.words) words += " '" + w + "'";
        // Sets the variables bash would set for a real completion, then calls _kvx directly.
        // COMP_CWORD counts from 0, so for "kvx", "se" it is 1, the last word. The steps are
        // joined by &&, so a script that does not load or a _kvx that returns a failure makes the
        // whole run fail.
        const std::string script = "cd '" + scratch.string() +
                                   "' && source kvx.bash && compopt() { :; } && COMP_WORDS=(" +
                                   words + ") && COMP_CWORD=" + std::to_string(c.words.size() - 1) +
                                   " && _kvx && printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
        // Run from a file and not with bash -c, which would need a further layer of quoting around
        // the quoted words.
        std::ofstream(scratch / "run.sh") << script;
        const std::string out = (scratch / "out").string();
        ASSERT_EQ(std::system(
                      ("bash '" + (scratch / "run.sh").string() + "' >'" + out + "' 2>&1").c_str()),
                  0);
        std::string offered = ReadText(out);
        if (offered == "\n") offered.clear();  // printf of no words
        EXPECT_EQ(offered, c.offered) << words;
    }
    fs::remove_all(scratch);
}

TEST(KvxDocs, TheManPagesAndTheCompletionScriptAreWellFormed) {
    const fs::path scratch = fs::temp_directory_path() / ("kvx-docs-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::ofstream(scratch / "kvx") << BashCompletion();
    std::ofstream(scratch / "kvx.1") << KvxManPage();
    std::ofstream(scratch / "kvxseq.1") << KvxseqManPage();
    const std::string log = (scratch / "log").string();
    // bash -n parses the script without running it, so this finds syntax errors only; what the
    // completion offers is checked in the test above.
    EXPECT_EQ(
        std::system(("bash -n '" + (scratch / "kvx").string() + "' >'" + log + "' 2>&1").c_str()),
        0)
        << ReadText(log);
    const bool haveGroff = std::system(("command -v groff >'" + log + "' 2>&1").c_str()) == 0;
    if (haveGroff) {
        for (const char* page : {"kvx.1", "kvxseq.1"}) {
            // -ww turns on all of groff's warnings and -z drops the formatted page, so the log
            // holds nothing but complaints. It must be empty as well, because a warning alone need
            // not change the exit status.
            const std::string command =
                "groff -man -Tutf8 -ww -z '" + (scratch / page).string() + "' >'" + log + "' 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << page;
            EXPECT_EQ(ReadText(log), "") << page;
        }
    }
    // The folder goes first, since GTEST_SKIP returns. The skip comes last so that bash's check
    // has already been made; if that failed, the test still counts as failed.
    fs::remove_all(scratch);
    if (!haveGroff) GTEST_SKIP() << "groff is not installed: the man pages' roff was not checked";
}

// Asks the shell that std::system starts whether it can find the name, without starting the
// program itself.
bool HaveShell(const std::string& shell) {
    return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell script in scratch; its output, or "exit N: output" when it fails.
std::string RunShell(const fs::path& scratch, const std::string& shell, const std::string& script) {
    std::ofstream(scratch / "run") << script;
    const std::string out = (scratch / "out").string();
    // The shell argument may carry options: "zsh -f" runs as zsh -f run. Starting in scratch lets
    // scripts use relative names and makes the sample files the ones completed. Errors go into the
    // same output, so they appear in a failed comparison.
    const int status = std::system(
        ("cd '" + scratch.string() + "' && " + shell + " run >'" + out + "' 2>&1").c_str());
    const std::string text = ReadText(out);
    // The prefix keeps a failed script from matching an expected list by chance. The number is
    // what std::system returned, which on Linux is a wait status: a script that ends with 1 reads
    // as exit 256.
    return status == 0 ? text : "exit " + std::to_string(status) + ": " + text;
}

// Whether this kvx's render takes --labels: a kvx built without pictures
// has render's name and -o only.
bool RenderTakesLabels() {
    // Goes by the option table, the same source the completions are made from, so the cases left
    // out follow what the table holds.
    for (const OptionSyntax& o : RenderSubcommand().syntax.options) {
        if (std::string_view(o.longName) == "labels") return true;
    }
    return false;
}

// fish completes a command line itself (complete -C): what it offers in a
// folder with models, a text file and a folder.
TEST(KvxDocs, FishCompletionOffersWhatTheTableSays) {
    if (testing::OnWindows()) GTEST_SKIP() << "fish completion is not part of the Windows programs";
    if (!HaveShell("fish")) GTEST_SKIP() << "fish is not installed: its completion was not loaded";
    const fs::path scratch = fs::temp_directory_path() / ("kvx-fish-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "models");
    std::ofstream(scratch / "SHIP.KVX") << "x";
    std::ofstream(scratch / "SHIP.txt") << "x";
    std::ofstream(scratch / "ship.png") << "x";
    std::ofstream(scratch / "kvx.fish") << FishCompletion();
    // A line that ends in a space completes a new, empty word. After "--labels " that word can be
    // the optional value or a model, so both are offered; after "--labels=" it can only be the
    // value, offered with the option in front.
    const struct {
        const char* line;
        std::string offered;  // the words offered, sorted, one per line
    } cases[] = {
        {"kvx se", "sequence\n"},
        {"kvx help re", "render\n"},
        {"kvx info --no", "--nodes\n"},
        {"kvx sequence --no", "--no-progress\n"},
        {"kvx export SHIP.KVX --up ", "y\nz\n"},
        {"kvx sequence SHIP.KVX -d mo", "models/\n"},
        {"kvx sequence --time-limit ", ""},
        {"kvx info SH", "SHIP.KVX\n"},
        // An optional value as the next word, or a model.
        {"kvx render SHIP.KVX --labels ", "SHIP.KVX\nindex\nmodels/\norder\n"},
        {"kvx render SHIP.KVX --labels=", "--labels=index\n--labels=order\n"},
        {"kvx render SHIP.KVX -o ", "models/\nship.png\n"},
    };
    for (const auto& c : cases) {
        if (!RenderTakesLabels() &&
            std::string_view(c.line).find("--labels") != std::string_view::npos) {
            continue;
        }
        // fish prints each offer as the word, a tab and a description. The replace cuts from the
        // tab on, leaving just the word, and sort -u puts the words in a fixed order with repeats
        // dropped.
        const std::string got = RunShell(scratch, "fish",
                                         "source kvx.fish; complete -C '" + std::string(c.line) +
                                             "' | string replace -r '\\t.*' '' | sort -u\n");
        EXPECT_EQ(got, c.offered) << c.line;
    }
    fs::remove_all(scratch);
}

// zsh loads _kvx as compinit does, and hands _arguments each option of the
// table as zsh reads the quoting: _arguments stands in for itself, printing
// the option arguments it is given.
TEST(KvxDocs, ZshCompletionLoadsAndGivesTheTablesOptions) {
    if (testing::OnWindows()) GTEST_SKIP() << "zsh completion is not part of the Windows programs";
    if (!HaveShell("zsh")) GTEST_SKIP() << "zsh is not installed: its completion was not loaded";
    const fs::path scratch = fs::temp_directory_path() / ("kvx-zsh-" + std::to_string(::getpid()));
    // The file has to be called _kvx and lie in a folder on fpath, since compinit looks there for
    // files whose names begin with an underscore.
    fs::create_directories(scratch / "functions");
    std::ofstream(scratch / "functions" / "_kvx") << ZshCompletion();
    // -f leaves out the user's startup files, -u stops compinit from asking about folders it finds
    // insecure, and -d keeps its dump file in scratch. _comps then maps the command kvx to the
    // function that completes it.
    const std::string loaded =
        RunShell(scratch, "zsh -f",
                 "fpath=(./functions $fpath); autoload -Uz compinit; compinit -u -d ./zcompdump\n"
                 "print -r -- $_comps[kvx]\n");
    EXPECT_EQ(loaded, "_kvx\n");
    // These are _arguments specifications as they reach the function, after zsh has taken off the
    // script's quoting. A colon separates the fields of a specification, so one inside a
    // description stays escaped as \:.
    const struct {
        const char* words;
        std::vector<std::string> arguments;  // among the words given to _arguments
    } cases[] = {
        {"kvx export SHIP.KVX --up ''",
         {"--up=[the file's up axis\\: y, as glTF and OBJ readers take it (the model's +z turned "
          "to "
          "+y), or z, the model's own axes]:AXIS:(y z)",
          "(-o --output)-o+[the file to write\\: a name ending in .gltf, .glb or "
          ".obj]:FILE:_files -g \"*.(#i)(gltf|glb|obj)(-.)\"",
          "(-o --output)--output=[the file to write\\: a name ending in .gltf, .glb or "
          ".obj]:FILE:_files -g \"*.(#i)(gltf|glb|obj)(-.)\""}},
        {"kvx render SHIP.KVX ''",
         {"--labels=-[write on each element where it is seen its index, or with order its drawing "
          "rank (1 for the first drawn)]::WHAT:(index order)",
          "*:model:_files -g \"*.(#i)kvx(-.)\""}},
        {"kvx info ''", {"--nodes[also print the node table and each element's nodes]"}},
    };
    for (const auto& c : cases) {
        // Without pictures, render's table keeps only the options it still answers.
        if (!KVX_WITH_RENDER && std::string_view(c.words).starts_with("kvx render")) continue;
        const std::string got =
            RunShell(scratch, "zsh -f",
                     "source ./functions/_kvx >/dev/null 2>&1 || true\n"
                     "_arguments() { print -rl -- \"$@\" }\n_describe() { :; }\ncompadd() { :; }\n"
                     "words=(" +
                         std::string(c.words) + "); CURRENT=$#words; _kvx\n");
        for (const std::string& argument : c.arguments) {
            // print -rl puts each argument on a line of its own, so the newline here demands that
            // the specification ends where expected, with nothing after it.
            EXPECT_NE(got.find(argument + "\n"), std::string::npos)
                << c.words << ": " << argument << "\n"
                << got;
        }
    }
    fs::remove_all(scratch);
}

// PowerShell's completion goes into the Windows .zip; it is loaded here
// when pwsh is at hand.
TEST(KvxDocs, PowerShellCompletionRegistersItself) {
    if (!HaveShell("pwsh")) {
        GTEST_SKIP() << "pwsh (PowerShell) is not installed: its completion was not loaded";
    }
    const fs::path scratch = fs::temp_directory_path() / ("kvx-pwsh-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::ofstream(scratch / "kvx-completion.ps1") << PowerShellCompletion();
    std::ofstream(scratch / "SHIP.KVX") << "x";
    std::ofstream(scratch / "ship.png") << "x";
    std::ofstream(scratch / "ship.txt") << "x";
    // TabExpansion2 completes a line as the Tab key would, here with the cursor at its end. The
    // three lines run in one script and their offers come out one after another, unsorted: y and z
    // for --up, then --nodes, then ship.png. The order of the offers therefore counts.
    const std::string got = RunShell(
        scratch, "pwsh -NoProfile -File",
        ". ./kvx-completion.ps1\n"
        "foreach ($line in @('kvx export SHIP.KVX --up ', 'kvx info --no', 'kvx render SHIP.KVX -o "
        "s')) {\n"
        "    (TabExpansion2 -inputScript $line -cursorColumn $line.Length).CompletionMatches |\n"
        "        ForEach-Object { $_.CompletionText }\n"
        "}\n");
    // render -o offers the pictures it writes, not every file.
    EXPECT_EQ(got, "y\nz\n--nodes\nship.png\n");
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace kvx::tool
