// Writes kvx's man page, kvxseq's, and kvx's completions for bash, zsh, fish
// and PowerShell, all made from
// the subcommand table: make_kvx_docs FOLDER (the project's docs/).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/kvx/command_help.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_kvx_docs FOLDER\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = argv[1];
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"kvx.1", kvx::tool::KvxManPage()},
        {"kvxseq.1", kvx::tool::KvxseqManPage()},
        {"kvx.bash-completion", kvx::tool::BashCompletion()},
        {"kvx.zsh-completion", kvx::tool::ZshCompletion()},
        {"kvx.fish-completion", kvx::tool::FishCompletion()},
        {"kvx.ps1-completion", kvx::tool::PowerShellCompletion()},
    };
    for (const auto& f : files) {
        fs::create_directories((folder / f.name).parent_path());
        std::ofstream out(folder / f.name, std::ios::binary);
        out << f.text;
        if (!out.flush()) {
            std::cerr << "make_kvx_docs: cannot write " << (folder / f.name).string() << '\n';
            return 1;
        }
    }
    return 0;
}
