#include "app/kvx/model_names.h"

#include "app/common/platform_console.h"
#include <kvx/model/model_file.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/kvx/command_line.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

namespace fs = std::filesystem;

// Folds ASCII letters alone, whatever the locale: "a.kvx" and "a.Kvx" match. A file named just
// ".kvx" has no extension for std::filesystem and does not.
bool HasModelExtension(const fs::path& name) {
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    });
    return extension == ".KVX";
}

ModelName FileName(std::string path) {
    ModelName name;
    // Must come before the move below, which empties path.
    name.shown = SafeText(path);
    name.path = std::move(path);
    return name;
}

ModelName StandardInput() {
    // Made whole: assigning the texts one by one trips GCC 12's false -Wrestrict.
    ModelName name{
        .path = "-", .shown = "standard input", .standardInput = true, .bytes = {}, .problem = {}};
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::vector<std::uint8_t> chunk(1 << 16);
    std::size_t n = 0;
    // Kept only as far as a model can go: what follows is trailing bytes,
    // which the format drops. They are read to the end all the same, so
    // that the program writing them is not cut off.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0) {
        const std::size_t room =
            LARGEST_MODEL_SIZE - std::min<std::size_t>(bytes->size(), LARGEST_MODEL_SIZE);
        const std::size_t kept = std::min(n, room);
        bytes->insert(bytes->end(), chunk.begin(),
                      chunk.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    if (std::ferror(stdin) != 0) name.problem = "cannot read standard input";
    name.bytes = std::move(bytes);
    return name;
}

void AddFolder(const std::string& folder, std::vector<ModelName>& names) {
    std::vector<std::string> found;
    std::error_code error;
    // Both the constructor and increment turn the iterator into the end on an error, so the loop
    // stops and the error is looked at after it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // An entry whose type cannot be told counts as no directory and stays in the list.
        std::error_code ignored;
        if (HasModelExtension(it->path().filename()) && !it->is_directory(ignored)) {
            found.push_back(it->path().filename().string());
        }
    }
    // An error part way through drops the names already found: the folder gives one problem entry,
    // not a partial list.
    if (error) {
        ModelName name = FileName(folder);
        name.problem = "cannot read the folder: " + error.message();
        names.push_back(std::move(name));
        return;
    }
    if (found.empty()) {
        ModelName name = FileName(folder);
        name.problem = "the folder holds no *.KVX model";
        names.push_back(std::move(name));
        return;
    }
    // Directory iteration has no defined order. Bytes compare here, so "B.KVX" comes before
    // "a.kvx".
    std::sort(found.begin(), found.end());
    // Joined with '/' on every system, so that the names kvx prints are the same.
    for (const std::string& leaf : found)
        names.push_back(FileName((fs::path(folder) / leaf).generic_string()));
}

}  // namespace

std::vector<ModelName> ExpandModelNames(const std::vector<std::string>& operands) {
    if (operands.empty()) throw UsageError("no model given");
    if (std::count(operands.begin(), operands.end(), "-") > 1) {
        throw UsageError("'-' given twice: standard input holds one model");
    }
    if (std::find(operands.begin(), operands.end(), "") != operands.end()) {
        throw UsageError("an empty model name names no file");
    }
    std::vector<ModelName> names;
    for (const std::string& operand : operands) {
        std::error_code error;
        if (operand == "-") {
            // As gzip refuses to read compressed data from one: what is
            // typed there is no model, and the wait would say nothing.
            if (StandardInputIsTerminal()) {
                throw UsageError(
                    "-: standard input is a terminal, and a model is binary; redirect a model "
                    "to it (< MODEL.KVX) or pipe one in, or name the model's file",
                    false);
            }
            names.push_back(StandardInput());
        } else if (fs::is_directory(operand, error)) {
            AddFolder(operand, names);
        } else {
            names.push_back(FileName(operand));
        }
    }
    return names;
}

}  // namespace kvx::tool
