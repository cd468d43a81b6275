// The console on Windows: UTF-8 streams, the command line in UTF-8 with
// wildcards expanded, and terminal sequences on standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "app/common/platform_console.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string_view>

namespace kvx {

namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
    return text;
}

// Where the last part of a path begins: after its last separator or drive.
std::size_t LeafStart(std::wstring_view path) {
    const std::size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring_view::npos ? 0 : cut + 1;
}

bool HasWildcard(std::wstring_view path) {
    return path.substr(LeafStart(path)).find_first_of(L"*?") != std::wstring_view::npos;
}

// A name against a pattern of * and ?, ignoring case as Windows file names do.
bool Matches(std::wstring_view name, std::wstring_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t star = std::wstring_view::npos;  // the last * seen, and where it began to match
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == L'?' || std::towlower(pattern[p]) == std::towlower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The names a pattern matches, with the pattern's folder before each,
// sorted. Names beginning with a dot only when the pattern's does, as a
// shell has it. The system's own matching also matches short 8.3 names
// ("*.KVX" would find "model.kvx1"), so each long name is matched again.
std::vector<std::string> Expand(const std::wstring& pattern) {
    const std::size_t leafStart = LeafStart(pattern);
    const std::wstring_view leaf = std::wstring_view(pattern).substr(leafStart);
    const std::wstring folder = pattern.substr(0, leafStart);
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (name.front() == L'.' && leaf.front() != L'.') continue;
        if (Matches(name, leaf)) names.push_back(Utf8(folder + std::wstring(name)));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

UINT consoleOutputPage = 0;

void RestoreConsoleOutputPage() { ::SetConsoleOutputCP(consoleOutputPage); }

}  // namespace

void PrepareStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // The programs write UTF-8; the console shows it as such while they run.
    consoleOutputPage = ::GetConsoleOutputCP();
    if (consoleOutputPage != 0 && consoleOutputPage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreConsoleOutputPage);
    }
}

void MakeStandardInputBinary() { ::_setmode(::_fileno(stdin), _O_BINARY); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        const std::wstring word = words[i];
        if (HasWildcard(word)) {
            std::vector<std::string> names = Expand(word);
            if (!names.empty()) {
                args.insert(args.end(), names.begin(), names.end());
                continue;
            }
        }
        args.push_back(Utf8(word));
    }
    ::LocalFree(words);
    return args;
}

long WriteToDescriptor(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(size > 1U << 30U ? 1U << 30U : size));
}

void GuardStandardDescriptors() {}

bool StandardErrorIsTerminal() { return ::_isatty(2) != 0; }

bool StandardOutputIsTerminal() { return ::_isatty(1) != 0; }

bool StandardInputIsTerminal() { return ::_isatty(0) != 0; }

bool EnableTerminalSequences() {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace kvx
