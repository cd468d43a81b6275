// A pipe given to a sink is made to hold a mebibyte, and a larger one is
// left as it is: Linux alone says and sets a pipe's size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "app/common/platform_gathered_output.h"

namespace kvx {
namespace {

// The size a pipe holds after a sink is made for it, or -1 when a pipe of
// the size before (0: as the system makes it) was refused.
int PipeSizeAfterSink(int before) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    int after = -1;
    if (before == 0 || ::fcntl(fds[1], F_SETPIPE_SZ, before) >= 0) {
        std::ostringstream out;
        const auto sink = GatheredOutput(out, fds[1]);
        after = ::fcntl(fds[1], F_GETPIPE_SZ);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return after;
}

TEST(GatheredOutput, APipeIsMadeToHoldAMebibyte) { EXPECT_EQ(PipeSizeAfterSink(0), 1 << 20); }

TEST(GatheredOutput, ALargerPipeIsLeftAsItIs) {
    const int after = PipeSizeAfterSink(1 << 21);
    if (after < 0) GTEST_SKIP() << "a pipe of 2 MiB is refused here (it needs privilege)";
    EXPECT_EQ(after, 1 << 21);
}
}  // namespace
}  // namespace kvx
