// The relay's HTTP room list as a stranger meets it: slow and idle sockets from other addresses
// must not keep a good client from its list.
#include <gtest/gtest.h>

#include "platform/http/Client.h"
#include "server/relay/RelayServer.h"
#include "tests/server/SlowSockets.h"

namespace {

class RelayHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_.SetEcho(false);
        log_.StartCapture();
        relay::RelayOptions o;
        o.port = 0;
        o.httpPort = 0;
        o.bindAddress = "127.0.0.1";
        o.authenticationKey = "test hay key";
        server_ = std::make_unique<relay::RelayServer>(o, log_);
        ASSERT_TRUE(server_->Start());
    }
    http::Response GetList() {
        return http::Client::Get({"127.0.0.1", server_->HttpPort(), "/api/compressed/servers/-1",
                                  {}, std::chrono::milliseconds(2000)});
    }

    engine::Log log_;
    std::unique_ptr<relay::RelayServer> server_;
};

TEST_F(RelayHttpTest, SlowAndIdleSocketsDoNotBlockTheRoomList) {
    attack::SlowSockets slow(server_->HttpPort(), "127.0.0.2", 0, 20);
    attack::SlowSockets idle(server_->HttpPort(), "127.0.0.3", 100, 0);
    for (int i = 0; i < 3; ++i) {
        const auto r = GetList();
        EXPECT_TRUE(r.Ok()) << "try " << i << ": " << r.error;
    }
}

}  // namespace
