// A named file read whole into memory, its faults said in the file's terms
// (it could not be opened, it is a folder, reading failed), not a format's.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/io/platform_file.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kvx::platform {

enum class ReadFailure {
    None,
    CannotOpen,      // missing, no access, empty name
    IsFolder,        // opened, but a folder
    NotRegularFile,  // a device, pipe or socket: no size to read whole
    SizeUnknown,     // its size could not be found
    ReadFailed,      // the system reported an error part of the way
    EndedEarly,      // shorter than its size said (cut while being read)
    NoMemory,        // too large for the memory left
    Refused,         // the caller's look at its first bytes said no
};

struct ReadFault {
    ReadFailure kind = ReadFailure::None;
    int code = 0;            // the system's error (errno) where it gave one
    std::uint64_t done = 0;  // bytes read before the fault
    std::uint64_t size = 0;  // the file's size, once known

    // The fault in words: the system's text for CannotOpen ("No such file
    // or directory"), else a clause such as "it is a directory" or
    // "reading failed after 12 of its 40 bytes (Input/output error)";
    // empty for None and Refused (the caller holds its own reason).
    std::string Describe() const;
};

// A look at a file's first bytes before the rest is read, so that a file
// the caller can tell is wrong from them and its size is refused without
// being read (nor its size allocated). head holds min(bytes, size) bytes.
struct HeadCheck {
    std::size_t bytes = 0;
    std::function<bool(std::span<const std::uint8_t> head, std::uint64_t size)> accept;
    // When set, how many of the file's first bytes to read once accepted
    // (at most its size): what follows is never read into memory.
    std::function<std::uint64_t(std::span<const std::uint8_t> head, std::uint64_t size)> keep;
};

// Reads the named regular file whole into bytes. With a check, reads its
// first check->bytes bytes, asks check->accept, and reads on only when it
// says yes (otherwise the fault is Refused), as far as check->keep says. False: fault says why and
// bytes is empty. With readAs, what the file read was once it was read
// (its identity, size and times), for a later look at whether it changed.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, ReadFault& fault,
                   const HeadCheck* check = nullptr, FileInfo* readAs = nullptr);

}  // namespace kvx::platform
