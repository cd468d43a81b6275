// On Windows a program started from Explorer gets a console of its own,
// which closes as soon as the program ends.
#include <windows.h>

#include <iterator>
#include <string_view>

#include "app/kvxseq/console_window.h"

namespace kvx {

void WaitBeforeOwnConsoleCloses() {
    // A shell's console lists the shell too.
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) != 1) return;
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(in, &mode) || !::GetConsoleMode(out, &mode)) return;
    // What is left of the typed line (past the name's 12 characters) is no answer.
    ::FlushConsoleInputBuffer(in);
    constexpr std::wstring_view prompt = L"\n\nPress Enter to close this window.";
    DWORD written = 0;
    ::WriteConsoleW(out, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    wchar_t line[64];
    DWORD read = 0;
    while (::ReadConsoleW(in, line, static_cast<DWORD>(std::size(line)), &read, nullptr) &&
           read > 0) {
        if (std::wstring_view(line, read).find(L'\n') != std::wstring_view::npos) break;
    }
}

}  // namespace kvx
