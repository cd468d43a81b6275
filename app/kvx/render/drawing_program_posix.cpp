// kvx-render: the drawing program kvx render runs on POSIX systems. kvx is
// linked statically and never loads cairo's chain of libraries; this
// program is linked with them, reads one picture request (picture_wire.h)
// on its standard input up to its end, and writes the answer, the picture
// or why there is none, on its standard output. It writes no file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/kvx/render/picture_request.h"
#include "app/kvx/render/picture_wire.h"

namespace {

bool ReadAll(int fd, std::vector<unsigned char>& bytes) {
    unsigned char block[65536];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
}

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::vector<unsigned char> Answer(const std::vector<unsigned char>& input) {
    std::string error;
    kvx::DecodedPictureRequest request;
    if (!request.Decode(input, error)) {
        error = "cannot draw the picture: " + error;
        return kvx::EncodePictureAnswer(
            false, {reinterpret_cast<const unsigned char*>(error.data()), error.size()});
    }
    std::vector<std::uint8_t> bytes;
    if (!kvx::CallDrawPicture(kvx_draw_picture, request.Get(), bytes, error)) {
        return kvx::EncodePictureAnswer(
            false, {reinterpret_cast<const unsigned char*>(error.data()), error.size()});
    }
    return kvx::EncodePictureAnswer(true, bytes);
}

}  // namespace

int main(int argc, char** /*argv*/) {
    // Meant for kvx alone: said once to a person who runs it by hand.
    if (argc != 1 || isatty(0) == 1) {
        std::fputs("kvx-render: kvx render runs this program; it takes no arguments\n", stderr);
        return 2;
    }
    try {
        std::vector<unsigned char> input;
        if (!ReadAll(0, input)) return 2;
        return WriteAll(1, Answer(input)) ? 0 : 2;
    } catch (const std::bad_alloc&) {
        const std::string error = "cannot draw the picture: out of memory";
        WriteAll(1,
                 kvx::EncodePictureAnswer(
                     false, {reinterpret_cast<const unsigned char*>(error.data()), error.size()}));
    }
    return 2;
}
