// Standard output as gathered writes: every piece arrives whole and in
// order after what the stream held, through writes that signals cut short;
// a write that fails marks the stream bad. How large a pipe is made is
// Linux's matter: gathered_output_linux_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "app/common/platform_gathered_output.h"

namespace kvx {
namespace {

// A stream that holds what it is given until flushed, then writes it to fd.
class HeldUntilFlushed : public std::stringbuf {
public:
    explicit HeldUntilFlushed(int fd) : fd_(fd) {}

protected:
    int sync() override {
        const std::string held = str();
        str("");
        return ::write(fd_, held.data(), held.size()) == static_cast<ssize_t>(held.size()) ? 0 : -1;
    }

private:
    int fd_;
};

std::atomic<int> alarms{0};
void CountAlarm(int) { ++alarms; }

std::string ReadAll(int fd) {
    std::string text;
    char block[4096];
    std::size_t reads = 0;
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
        text.append(block, static_cast<std::size_t>(n));
        // Slowly, so that the writer waits on a full pipe while alarms come.
        if (++reads % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return text;
}

// Writes the pieces after "held by the stream\n" to a pipe that a slow
// reader drains while alarms keep cutting the writes short; what the
// reader received.
std::string ThroughInterruptedPipe(std::span<const std::string_view> pieces, PieceWrites how,
                                   bool& streamGood) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    // The reader thread is started with the alarm blocked, so that every
    // alarm lands on the writing thread, inside its writes.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::string received;
    std::thread reader([&] { received = ReadAll(fds[0]); });
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    struct sigaction count {};
    count.sa_handler = CountAlarm;  // no SA_RESTART: writes come back short or with EINTR
    struct sigaction before {};
    sigaction(SIGALRM, &count, &before);
    const itimerval every{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &every, nullptr);

    HeldUntilFlushed buffer(fds[1]);
    std::ostream out(&buffer);
    out << "held by the stream\n";
    GatheredOutput(out, fds[1], how)->Write(pieces);

    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    streamGood = out.good();
    return received;
}

TEST(GatheredOutput, PiecesArriveWholeAndInOrderThroughInterruptedWrites) {
    // Pieces of many lengths, empty ones among them, as many as one write
    // may take, 13 MB in all: far more than a pipe holds.
    std::vector<std::string> texts;
    std::string expected = "held by the stream\n";
    for (std::size_t k = 0; k < PieceSink::MAX_PIECES; ++k) {
        const std::size_t length = k % 5 == 0 ? 0 : (k * 7919) % 32768;
        texts.emplace_back(length, static_cast<char>('a' + k % 26));
        expected += texts.back();
    }
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    for (const PieceWrites how : {PieceWrites::Gathered, PieceWrites::Staged}) {
        const bool staged = how == PieceWrites::Staged;
        alarms = 0;
        bool good = false;
        const std::string received = ThroughInterruptedPipe(pieces, how, good);
        EXPECT_TRUE(good) << staged;
        EXPECT_TRUE(received == expected)
            << "staged " << staged << ": " << received.size() << " bytes of " << expected.size();
        // Else the writes were never cut short and the case showed nothing.
        EXPECT_GT(alarms.load(), 0) << staged;
    }
}

TEST(GatheredOutput, AFailedWriteMarksTheStreamBad) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    for (const PieceWrites how : {PieceWrites::Gathered, PieceWrites::Staged}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        std::ostringstream out;
        const std::string_view pieces[] = {"1.+ ", "- "};
        GatheredOutput(out, fds[1], how)->Write(pieces);
        ::close(fds[1]);
        EXPECT_TRUE(out.bad()) << (how == PieceWrites::Staged);
    }
    sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace kvx
