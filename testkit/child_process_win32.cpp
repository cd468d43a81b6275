// Children on Windows: one command line, quoted word by word, and
// inherited handles for the three standard streams.
#include <windows.h>

#include <fstream>
#include <string>

#include "testkit/child_process.h"

namespace kvx::testing {

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error. With a length given, as below, it
    // neither needs nor counts a terminating null.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

// One word of a command line, quoted so that the C library's parsing of
// the child gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& word) {
    if (!line.empty()) line += L' ';
    // An empty word has to go through the quoting too: without its pair of quotes it would vanish
    // from the child's arguments.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    // Backslashes are held back until the next character shows whether they need doubling. One
    // backslash before a quote becomes 2 * 1 + 1 = 3 and then the quote; one before a letter stays
    // one.
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Backslashes at the end of the word stand before the closing quote, so they are doubled or
    // they would escape it.
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE OpenInherited(const fs::path& path, bool forWriting) {
    // TRUE makes the handle inheritable; without it the child could not use the handle as a
    // standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(
        path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inherit, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunChild(const ChildRun& run) {
    if (run.output != ChildOutput::File || !run.environment.empty()) return CHILD_RUN_UNSUPPORTED;
    std::wstring line;
    AppendQuoted(line, Wide(run.program));
    for (const std::string& arg : run.args) AppendQuoted(line, Wide(arg));
    const HANDLE handles[3] = {OpenInherited(run.in, false), OpenInherited(run.out, true),
                               OpenInherited(run.err, true)};
    int status = -1;
    std::string why;
    if (handles[0] == INVALID_HANDLE_VALUE || handles[1] == INVALID_HANDLE_VALUE ||
        handles[2] == INVALID_HANDLE_VALUE) {
        why = "a standard stream's file could not be opened: error " +
              std::to_string(::GetLastError());
    } else {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = handles[0];
        startup.hStdOutput = handles[1];
        startup.hStdError = handles[2];
        PROCESS_INFORMATION child{};
        // Under wine on a loaded machine a start can fail now and then
        // and succeed a moment later: that is the host's, not the child's.
        bool started = false;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt > 0) ::Sleep(200U * static_cast<DWORD>(attempt));
            started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       run.cwd.c_str(), &startup, &child) != 0;
            if (!started)
                why = "the program could not be started: error " + std::to_string(::GetLastError());
        }
        if (started) {
            why.clear();
            DWORD code = 0;
            if (::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                ::GetExitCodeProcess(child.hProcess, &code)) {
                status = static_cast<int>(code);
            } else {
                why = "the program's end could not be read: error " +
                      std::to_string(::GetLastError());
            }
            ::CloseHandle(child.hThread);
            ::CloseHandle(child.hProcess);
        }
    }
    for (const HANDLE h : handles) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    // Said where the test reads the child's standard error, so that its
    // failure tells which step went wrong.
    if (!why.empty())
        std::ofstream(run.err, std::ios::binary | std::ios::app) << "[test run] " << why << "\n";
    return status;
}

}  // namespace kvx::testing
