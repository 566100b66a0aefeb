// A real relay on loopback for tests, started once per test on either link transport, with the
// raw copies that talk to it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "server/relay/RelayServer.h"
#include "tests/server/relay/RelayTestClient.h"

namespace relaytest {

inline constexpr const char* kKey = "test hay key";

inline std::vector<std::byte> Payload(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// What a GetData carries: the payload, then the sender's relay id.
inline std::pair<std::vector<std::byte>, std::int32_t> ReadGetData(const Received& r) {
    std::int32_t p = 1;
    auto payload = CRVTools::ReadBytes(r.bytes, p);
    return {payload, CRVTools::ReadInt(r.bytes, p)};
}

class RelayTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { StartRelay([](relay::RelayOptions&) {}); }
    void TearDown() override {
        clients_.clear();
        if (server_) server_->Stop();
    }

    void StartRelay(const std::function<void(relay::RelayOptions&)>& tune) {
        if (server_) server_->Stop();
        log_.SetEcho(false);
        log_.StartCapture();
        relay::RelayOptions o;
        o.link = GetParam();
        o.port = 0;
        o.httpPort = 0;
        o.bindAddress = "127.0.0.1";
        o.authenticationKey = kKey;
        o.refusedCloseDelaySeconds = 0.2;
        tune(o);
        server_ = std::make_unique<relay::RelayServer>(o, log_);
        ASSERT_TRUE(server_->Start()) << [&] {
            std::string lines;
            for (const auto& l : log_.Lines()) lines += l.text + "\n";
            return lines;
        }();
    }

    RelayTestClient& NewClient(const std::string& host = "127.0.0.1") {
        clients_.push_back(std::make_unique<RelayTestClient>(GetParam(), server_->Port(), host));
        return *clients_.back();
    }
    std::vector<RelayTestClient*> All() {
        std::vector<RelayTestClient*> all;
        for (auto& c : clients_) all.push_back(c.get());
        return all;
    }
    bool Until(const std::function<bool()>& done, double seconds = 5) {
        return PumpUntil(All(), done, seconds);
    }
    Received Expect(RelayTestClient& c, OpCodes code) {
        std::optional<Received> r;
        EXPECT_TRUE(Until([&] { return (r = c.Take(code)).has_value(); }))
            << "no message " << static_cast<int>(code);
        return r.value_or(Received{{std::byte{0}}, 0});
    }
    // No message of that code arrives while a later probe makes its round trip on the same
    // link: joining the room one is in again, which changes nothing and is answered.
    void ExpectNone(RelayTestClient& c, OpCodes code, const std::string& roomCode) {
        c.Join(roomCode);
        auto probe = Expect(c, OpCodes::ServerJoined);
        EXPECT_FALSE(c.Has(code)) << "unexpected message " << static_cast<int>(code);
    }

    RelayTestClient& Linked(const std::string& host = "127.0.0.1") {
        auto& c = NewClient(host);
        Expect(c, OpCodes::AuthenticationRequest);
        c.Authenticate(kKey);
        Expect(c, OpCodes::Authenticated);
        return c;
    }
    std::string RoomCode(const Received& r) {
        std::int32_t p = 1;
        return CRVTools::ReadString(r.bytes, p).value_or("");
    }
    std::pair<RelayTestClient*, std::string> Host(const std::string& name = "My awesome server!") {
        auto& h = Linked();
        h.CreateRoom(name);
        return {&h, RoomCode(Expect(h, OpCodes::RoomCreated))};
    }
    // Joins and checks both ServerJoined messages; the joiner's relay id.
    std::int32_t Join(RelayTestClient& host, RelayTestClient& client, const std::string& code) {
        client.Join(code);
        const auto toClient = Expect(client, OpCodes::ServerJoined);
        const auto toHost = Expect(host, OpCodes::ServerJoined);
        EXPECT_EQ(toClient.bytes.size(), 5u) << "the joiner's ServerJoined carries an int32";
        EXPECT_EQ(toHost.IntAt(1), toClient.IntAt(1));
        EXPECT_GT(toHost.IntAt(1), 0);
        return toHost.IntAt(1);
    }

    engine::Log log_;
    std::unique_ptr<relay::RelayServer> server_;
    std::vector<std::unique_ptr<RelayTestClient>> clients_;
};

}  // namespace relaytest
