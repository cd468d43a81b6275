// Gathered writes (writev) of the trace's pieces on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "app/common/platform_gathered_output.h"

namespace kvx {

namespace {

class GatheredSink : public PieceSink {
public:
    GatheredSink(std::ostream& out, int fd, PieceWrites how) : out_(out), fd_(fd) {
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        const bool fifo = known && S_ISFIFO(st.st_mode);
        const bool socket = known && S_ISSOCK(st.st_mode);
        staged_ =
            how == PieceWrites::Staged || (how == PieceWrites::AsTheFileSuits && (fifo || socket));
        if (staged_) stage_ = std::unique_ptr<char[]>(new char[STAGE_SIZE]);
#ifdef F_SETPIPE_SZ
        // A pipe that holds more gives its reader work while the search
        // makes the next pieces, instead of each waiting on the other. The
        // system may refuse (a user's pipes have a limit): it stays as it
        // is. A pipe made larger already is left so.
        if (fifo && ::fcntl(fd, F_GETPIPE_SZ) < PIPE_SIZE) ::fcntl(fd, F_SETPIPE_SZ, PIPE_SIZE);
#endif
    }

    void Write(std::span<const std::string_view> pieces) noexcept override {
        out_.flush();
        if (!out_) return;
        if (staged_) {
            WriteStaged(pieces);
        } else {
            WriteGathered(pieces);
        }
    }

private:
    static constexpr int PIPE_SIZE = 1 << 20;  // what Linux lets any user ask for
    // Small enough to stay in the fastest cache between writes, and the
    // reader has each stretch as soon as it is copied in: 16 KiB wrote
    // traces through a pipe a little faster than 64 or 256 KiB.
    static constexpr std::size_t STAGE_SIZE = std::size_t{1} << 14;

    void WriteGathered(std::span<const std::string_view> pieces) {
        std::size_t count = 0;
        for (const std::string_view piece : pieces) {
            if (piece.empty()) continue;
            // More than one call takes go out in turn, never dropped.
            if (count == vectors_.size()) {
                if (!WriteAll(vectors_.data(), vectors_.data() + count)) return;
                count = 0;
            }
            // writev only reads through the pointer.
            vectors_[count++] = {const_cast<char*>(piece.data()), piece.size()};
        }
        WriteAll(vectors_.data(), vectors_.data() + count);
    }

    // A pipe's writer and reader take turns to copy, so what goes into it
    // comes from a small block that is in the cache, copied into it while
    // the reader copies out what came before.
    void WriteStaged(std::span<const std::string_view> pieces) {
        std::size_t used = 0;
        const auto writeStage = [&] {
            iovec stage{stage_.get(), used};
            used = 0;
            return WriteAll(&stage, &stage + 1);
        };
        for (std::string_view piece : pieces) {
            while (!piece.empty()) {
                const std::size_t n = std::min(piece.size(), STAGE_SIZE - used);
                std::memcpy(stage_.get() + used, piece.data(), n);
                used += n;
                piece.remove_prefix(n);
                if (used == STAGE_SIZE && !writeStage()) return;
            }
        }
        if (used > 0) writeStage();
    }

    // False, with out marked bad, when the system refuses the rest.
    bool WriteAll(iovec* next, iovec* end) {
        while (next != end) {
            const ssize_t n = ::writev(fd_, next, static_cast<int>(end - next));
            if (n < 0 && errno == EINTR) continue;
            // Nothing written at all would never end.
            if (n <= 0) {
                out_.setstate(std::ios::badbit);
                return false;
            }
            // A write may stop part way, after a signal or on a full device.
            auto done = static_cast<std::size_t>(n);
            while (next != end && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
            }
            if (next != end) {
                next->iov_base = static_cast<char*>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
        return true;
    }

    std::ostream& out_;
    int fd_;
    bool staged_ = false;
    std::unique_ptr<char[]> stage_;
    std::array<iovec, MAX_PIECES> vectors_;  // filled before each write; left uncleared
};

}  // namespace

std::unique_ptr<PieceSink> GatheredOutput(std::ostream& out, int fd, PieceWrites how) {
    return std::make_unique<GatheredSink>(out, fd, how);
}

}  // namespace kvx
