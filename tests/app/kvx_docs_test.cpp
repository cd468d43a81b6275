// The man pages and the completion in docs/ are those the subcommand table
// makes today: a new option or changed words cannot leave them behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/kvx/command_help.h"

namespace kvx::tool {
namespace {

namespace fs = std::filesystem;

// Checks the generated documentation in three ways, with the generators called afresh in each
// test. Their text is compared byte for byte with the files under KVX_DOCS, searched for each
// subcommand and option in the table, and handed to bash and groff for a syntax check. A file that
// cannot be opened reads as an empty string, so a missing document shows up as a difference from
// the generated text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KvxDocs, FilesInDocsAreTheOnesTheTableMakes) {
    const struct {
        const char* name;
        std::string made;
    } files[] = {
        {"man/kvx.1", KvxManPage()},
        {"man/kvxseq.1", KvxseqManPage()},
        {"completion/kvx", BashCompletion()},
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
        EXPECT_NE(page.find(std::string(".SH \"KVX ") + c->spec.name + "\""), std::string::npos)
            << c->spec.name;
        // The match includes the start of the subcommand's case branch, so a mere mention of the
        // name elsewhere in the script is not enough.
        EXPECT_NE(completion.find(std::string(c->spec.name) + ") options=\""), std::string::npos)
            << c->spec.name;
        const std::string help = CommandHelp(*c);
        for (const OptionSpec& o : c->spec.options) {
            // The man page writes each hyphen as \-, so a long name a-b is looked up as \-\-a\-b
            // there, but as plain --a-b in the help.
            std::string roffName = "\\-\\-";
            for (const char ch : std::string(o.longName))
                roffName += ch == '-' ? "\\-" : std::string(1, ch);
            EXPECT_NE(page.find(roffName), std::string::npos) << o.longName;
            EXPECT_NE(help.find(std::string("--") + o.longName), std::string::npos) << o.longName;
        }
    }
}

TEST(KvxDocs, TheManPagesAndTheCompletionScriptAreWellFormed) {
    const fs::path scratch = fs::temp_directory_path() / ("kvx-docs-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // Each stream is a temporary, closed at the end of its statement, so the files are complete
    // before bash and groff read them.
    std::ofstream(scratch / "kvx") << BashCompletion();
    std::ofstream(scratch / "kvx.1") << KvxManPage();
    std::ofstream(scratch / "kvxseq.1") << KvxseqManPage();
    const std::string log = (scratch / "log").string();
    // With -n bash parses the script without running it.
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
            // groff can exit with 0 after mere warnings, so the log must be empty too; -z keeps
            // the formatted page out of it.
            EXPECT_EQ(ReadText(log), "") << page;
        }
    }
    fs::remove_all(scratch);
    // Skipping returns from the test, so it waits until the bash check and the cleanup are done.
    if (!haveGroff) GTEST_SKIP() << "groff is not installed: the man pages' roff was not checked";
}

}  // namespace
}  // namespace kvx::tool
