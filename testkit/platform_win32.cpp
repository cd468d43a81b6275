/*
 * Answers the platform questions through the Win32 file API, using share modes to hold a file and
 * the prefixed name form to write and remove one.
 */
#include <windows.h>

#include <string>

#include "testkit/platform.h"

namespace kvx::testing {

namespace {

// The \\?\ form of the name, which Windows takes as it is.
std::wstring Full(const std::filesystem::path& path) {
    // Windows neither resolves relative names nor converts slashes behind this prefix, so both are
    // done first.
    return L"\\\\?\\" + std::filesystem::absolute(path).make_preferred().wstring();
}

}  // namespace

bool OnWindows() { return true; }

bool MakeNamedPipe(const std::filesystem::path&) { return false; }

bool WriteExactName(const std::filesystem::path& path, std::string_view bytes) {
    // CREATE_NEW fails when the file already exists, so nothing is overwritten.
    HANDLE h = ::CreateFileW(Full(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool made =
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    ::CloseHandle(h);
    return made;
}

void RemoveExactName(const std::filesystem::path& path) { ::DeleteFileW(Full(path).c_str()); }

bool WhileHeldOpen(const std::filesystem::path& path, const std::function<void()>& whileHeld) {
    // Sharing only reading makes Windows refuse deletion, renaming and opening for writing until
    // the handle is closed.
    HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return false;
    whileHeld();
    ::CloseHandle(held);
    return true;
}

}  // namespace kvx::testing
