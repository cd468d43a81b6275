// Reading a file whole: one regular file, its size known before it is
// read, so that a file too large or refused by its head costs no more.
#include <kvx/io/platform_file.h>
#include <kvx/io/whole_file.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace kvx::platform {

namespace {

bool Fail(ReadFault& fault, ReadFailure kind, int code = 0) {
    fault.kind = kind;
    fault.code = code;
    return false;
}

// Reads until data holds size bytes, from the file's current position.
bool ReadExactly(FileHandle file, std::uint8_t* data, std::size_t size, std::size_t done,
                 ReadFault& fault) {
    // Starting from done lets a caller that already holds the first bytes go on after them: with
    // size 40 and done 12, the first read asks for 28 bytes at data + 12. When done equals size,
    // as for an empty file, nothing is read and the answer is true.
    while (done < size) {
        std::size_t got = 0;
        fault.done = done;
        if (const int e = Read(file, data + done, size - done, got)) {
            return Fail(fault, ReadFailure::ReadFailed, e);
        }
        // No bytes and no error means the end of the file, before the size found earlier was
        // reached. Without this stop the loop would never end.
        if (got == 0) return Fail(fault, ReadFailure::EndedEarly);
        done += got;
    }
    fault.done = done;
    return true;
}

// Leaves the handle open for the caller to close. On failure bytes may be partly filled, and
// ReadWholeFile empties it.
bool ReadOpenFile(FileHandle file, std::vector<std::uint8_t>& bytes, ReadFault& fault,
                  const HeadCheck* check) {
    FileInfo info;
    if (const int e = Inspect(file, info)) return Fail(fault, ReadFailure::SizeUnknown, e);
    if (info.kind == FileKind::Directory) return Fail(fault, ReadFailure::IsFolder);
    if (info.kind != FileKind::Regular) return Fail(fault, ReadFailure::NotRegularFile);
    fault.size = info.size;
    std::vector<std::uint8_t> head;
    if (check != nullptr) {
        // The sizes are compared in 64 bits and info.size is narrowed only when it is the smaller,
        // so the cast cannot cut it.
        head.resize(info.size < check->bytes ? static_cast<std::size_t>(info.size) : check->bytes);
        if (!ReadExactly(file, head.data(), head.size(), 0, fault)) return false;
        if (!check->accept(head, info.size)) return Fail(fault, ReadFailure::Refused);
    }
    // The answer of keep is capped at the file's size: 5000 for a file of 1000 bytes reads 1000.
    const std::uint64_t wanted = check != nullptr && check->keep
                                     ? std::min(info.size, check->keep(head, info.size))
                                     : info.size;
    // Where size_t has 32 bits, the casts below would wrap a larger size to a small one and read
    // too little without a fault.
    if (wanted > std::numeric_limits<std::size_t>::max()) {
        return Fail(fault, ReadFailure::NoMemory);
    }
    // keep may want less than the head: with a head of 64 bytes and 22 wanted, the head is cut to
    // 22. Otherwise the copy below would run past the end of bytes.
    head.resize(std::min<std::size_t>(head.size(), static_cast<std::size_t>(wanted)));
    try {
        bytes.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return Fail(fault, ReadFailure::NoMemory);
    } catch (const std::length_error&) {
        return Fail(fault, ReadFailure::NoMemory);
    }
    // The file's position is already past the head, so its bytes are copied and reading goes on
    // behind them. An empty vector's data() may be null, which memcpy does not allow even for no
    // bytes.
    if (!head.empty()) std::memcpy(bytes.data(), head.data(), head.size());
    return ReadExactly(file, bytes.data(), bytes.size(), head.size(), fault);
}

}  // namespace

std::string ReadFault::Describe() const {
    const std::string ofIts = " of its " + std::to_string(size) + " bytes";
    switch (kind) {
        case ReadFailure::None:
        case ReadFailure::Refused:
            return {};
        case ReadFailure::CannotOpen:
            return ErrorText(code);
        case ReadFailure::IsFolder:
            return "it is a directory";
        case ReadFailure::NotRegularFile:
            return "it is not a regular file";
        case ReadFailure::SizeUnknown:
            return "its size cannot be found (" + ErrorText(code) + ")";
        case ReadFailure::ReadFailed:
            return "reading failed after " + std::to_string(done) + ofIts + " (" + ErrorText(code) +
                   ")";
        case ReadFailure::EndedEarly:
            return "only " + std::to_string(done) + ofIts + " could be read";
        case ReadFailure::NoMemory:
            return "there is not enough memory to hold its " + std::to_string(size) + " bytes";
    }
    return {};
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, ReadFault& fault,
                   const HeadCheck* check, FileInfo* readAs) {
    bytes.clear();
    fault = {};
    FileHandle file = NO_FILE;
    if (const int e = OpenForReading(path, file)) return Fail(fault, ReadFailure::CannotOpen, e);
    bool read = ReadOpenFile(file, bytes, fault, check);
    // Asked through the open handle after the last read, so it tells of the file that was read
    // even if the path has come to name another.
    if (read && readAs != nullptr) {
        if (const int e = Inspect(file, *readAs)) read = Fail(fault, ReadFailure::CannotOpen, e);
    }
    Close(file);
    if (!read) bytes = {};
    return read;
}

}  // namespace kvx::platform
