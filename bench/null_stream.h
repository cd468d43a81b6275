// An output stream that throws its bytes away: the trace's destination when
// only the work behind it is measured.
#pragma once

#include <ostream>
#include <streambuf>

namespace kvx::bench {

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char* /*text*/, std::streamsize n) override { return n; }
};

class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(&buffer_) {}

private:
    NullBuffer buffer_;
};

}  // namespace kvx::bench
