// Where bytes go when they are handed on as pieces rather than through a
// stream: a system call that writes many pieces at once takes them from
// where they are kept, without copying them.
#pragma once

#include <kvx/cxx20.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace kvx {

class PieceSink {
public:
    virtual ~PieceSink() = default;
    // Writes the pieces in order, each whole, before returning; at most
    // MAX_PIECES of them. Must not throw: writers drain from destructors.
    virtual void Write(std::span<const std::string_view> pieces) noexcept = 0;
    static constexpr std::size_t MAX_PIECES = 1024;  // the least IOV_MAX that POSIX allows
};

}  // namespace kvx
