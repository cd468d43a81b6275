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

#include "app/kvx/command_help.h"

namespace kvx::tool {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KvxDocs, FilesInDocsAreTheOnesTheTableMakes) {
#if !KVX_WITH_RENDER
    GTEST_SKIP() << "docs/ holds the pages of a kvx with pictures; this one has none";
#endif
    const struct {
        const char* name;
        std::string made;
    } files[] = {
        {"kvx.1", KvxManPage()},
        {"kvxseq.1", KvxseqManPage()},
        {"kvx.bash-completion", BashCompletion()},
    };
    for (const auto& f : files) {
        EXPECT_EQ(ReadText(fs::path(KVX_DOCS) / f.name), f.made)
            << "docs/" << f.name << " is out of date: run make_kvx_docs docs from the build folder";
    }
}

TEST(KvxDocs, EverySubcommandAndOptionIsInTheManPageAndCompletion) {
    const std::string page = KvxManPage();
    const std::string completion = BashCompletion();
    for (const Subcommand* c : Subcommands()) {
        std::string heading = c->syntax.name;
        for (char& ch : heading)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(page.find(".SH \"KVX " + heading + "\""), std::string::npos) << c->syntax.name;
        EXPECT_NE(completion.find(std::string(c->syntax.name) + ") options=\""), std::string::npos)
            << c->syntax.name;
        const std::string help = CommandHelp(*c);
        for (const OptionSyntax& o : c->syntax.options) {
            std::string roffName = "\\-\\-";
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
#ifdef _WIN32
    GTEST_SKIP() << "bash completion is not part of the Windows programs";
#endif
    const fs::path scratch =
        fs::temp_directory_path() / ("kvx-complete-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "models");
    std::ofstream(scratch / "SHIP.KVX") << "x";
    std::ofstream(scratch / "ship.kvx") << "x";
    std::ofstream(scratch / "SHIP.txt") << "x";
    std::ofstream(scratch / "kvx.bash") << BashCompletion();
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
        {{"kvx", "render", "SHIP.KVX", "-o", "SHIP."}, "SHIP.KVX\nSHIP.txt\n"},
        {{"kvx", "sequence", "--time-limit", ""}, ""},
    };
    for (const auto& c : cases) {
        std::string words;
        for (const std::string& w : c.words) words += " '" + w + "'";
        const std::string script = "cd '" + scratch.string() +
                                   "' && source kvx.bash && compopt() { :; } && COMP_WORDS=(" +
                                   words + ") && COMP_CWORD=" + std::to_string(c.words.size() - 1) +
                                   " && _kvx && printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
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
    EXPECT_EQ(
        std::system(("bash -n '" + (scratch / "kvx").string() + "' >'" + log + "' 2>&1").c_str()),
        0)
        << ReadText(log);
    const bool haveGroff = std::system(("command -v groff >'" + log + "' 2>&1").c_str()) == 0;
    if (haveGroff) {
        for (const char* page : {"kvx.1", "kvxseq.1"}) {
            const std::string command =
                "groff -man -Tutf8 -ww -z '" + (scratch / page).string() + "' >'" + log + "' 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << page;
            EXPECT_EQ(ReadText(log), "") << page;
        }
    }
    fs::remove_all(scratch);
    if (!haveGroff) GTEST_SKIP() << "groff is not installed: the man pages' roff was not checked";
}

}  // namespace
}  // namespace kvx::tool
