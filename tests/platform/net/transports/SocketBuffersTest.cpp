/*
 * Opens a real UDP socket for each test, asks for buffer sizes and compares both the sizes
 * returned and the line left in the captured log. One ask is small enough to be granted whole, the
 * other must be cut down.
 */
#include "platform/net/transports/SocketBuffers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class SocketBuffersTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_.SetEcho(false);
        // Capture has to start before Request runs, or Contains would have no lines to search.
        log_.StartCapture();
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { ::close(fd_); }

    engine::Log log_;
    int fd_ = -1;
};

TEST_F(SocketBuffersTest, ASizeUnderTheSystemCapIsGrantedAndLogged) {
    const auto granted = net::SocketBuffers::Request(fd_, 64 * 1024, "test socket", log_);
    EXPECT_EQ(granted.receive, 64 * 1024);
    EXPECT_EQ(granted.send, 64 * 1024);
    EXPECT_TRUE(log_.Contains("test socket: socket buffers of 65536 bytes", engine::LogLevel::Info));
}

TEST_F(SocketBuffersTest, ALargerAskIsCappedByTheKernelAndTheSysctlsAreNamed) {
    // Far past any net.core.rmem_max a machine ships with.
    const int asked = 1 << 30;
    // 1 << 30 is 1073741824, the largest power of two an int can hold, so the ask itself does not
    // overflow.
    const auto granted = net::SocketBuffers::Request(fd_, asked, "test socket", log_);
    EXPECT_GT(granted.receive, 0);
    EXPECT_LT(granted.receive, asked);
    EXPECT_TRUE(log_.Contains("raise net.core.rmem_max and net.core.wmem_max",
                              engine::LogLevel::Warning));
}

}  // namespace
