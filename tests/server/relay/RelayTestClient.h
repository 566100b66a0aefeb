// A raw copy's link to a relay for tests: the client side of a real transport and the relay
// codec, with what arrived kept in order.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"
#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"

namespace relaytest {

// One message as it arrived, with its code in the first byte. An empty message makes Code() throw,
// because at(0) checks the range.
struct Received {
    std::vector<std::byte> bytes;
    int channel = 0;
    OpCodes Code() const { return static_cast<OpCodes>(bytes.at(0)); }
    // The position counts from the start of the message, so the first field after the one-byte
    // code is at 1. It is taken by value, so reading does not move the caller's own offset.
    std::int32_t IntAt(std::int32_t position) const {
        return CRVTools::ReadInt(bytes, position);
    }
};

// The constructor starts the connection. After that Pump drives the transport, whose handlers set
// the flags and fill the inbox that tests read with Has and Take. The handlers hold `this`, so the
// object has to stay where it was built; its destructor and its unique_ptr member rule out moves
// and copies.
class RelayTestClient {
public:
    // Only the exact word "tcp" picks TCP; any other link name gives reliable UDP.
    RelayTestClient(const std::string& link, int port, const std::string& host = "127.0.0.1") {
        log_.SetEcho(false);
        if (link == "tcp") {
            auto t = std::make_unique<net::TcpTransport>(log_);
            t->port = static_cast<uint16_t>(port);
            transport_ = std::move(t);
        } else {
            auto t = std::make_unique<net::ReliableUdpTransport>(log_);
            t->port = static_cast<uint16_t>(port);
            transport_ = std::move(t);
        }
        transport_->OnClientConnected = [this] { connected = true; };
        transport_->OnClientDisconnected = [this] { disconnected = true; };
        // Copies the bytes, so a message stays readable after the transport's callback has
        // returned.
        transport_->OnClientDataReceived = [this](net::Transport::Bytes data, int channel) {
            inbox.push_back({{data.begin(), data.end()}, channel});
        };
        // Comes after the handlers are set, so an event raised during the call already finds them.
        transport_->ClientConnect(host);
    }
    // Runs while the inbox, flags and log still exist, so a handler called during the shutdown has
    // valid members to write to.
    ~RelayTestClient() { transport_->Shutdown(); }

    void Pump() {
        transport_->ClientEarlyUpdate();
        transport_->ClientLateUpdate();
    }
    void Disconnect() { transport_->ClientDisconnect(); }

    // The first message with this code, removed from the inbox; none if it has not come.
    std::optional<Received> Take(OpCodes code) {
        for (auto it = inbox.begin(); it != inbox.end(); ++it)
            if (it->Code() == code) {
                // Moved out before the erase, which destroys the element and invalidates the
                // iterator; the return right after keeps the loop from using it again.
                Received r = std::move(*it);
                inbox.erase(it);
                return r;
            }
        return std::nullopt;
    }
    // Leaves the message in the inbox, so it can serve as a wait condition before Take.
    bool Has(OpCodes code) const {
        for (const auto& r : inbox)
            if (r.Code() == code) return true;
        return false;
    }

    // Message builders: each writes one whole message and sends it.
    using Writer = std::function<void(std::span<std::byte>, std::int32_t&)>;
    // The writer advances p from 0, and only the first p bytes are sent: a Leave is one byte out
    // of the 64 KiB buffer. The writer runs before Send returns, so builders can capture their
    // arguments by reference.
    void Send(const Writer& write, int channel = 0) {
        std::vector<std::byte> buffer(64 * 1024);
        std::int32_t p = 0;
        write(buffer, p);
        SendRaw({buffer.begin(), buffer.begin() + p}, channel);
    }
    // Adds no code and checks nothing, so a test can also send malformed messages.
    void SendRaw(std::vector<std::byte> bytes, int channel = 0) {
        transport_->ClientSend(bytes, channel);
    }
    static void Code(std::span<std::byte> d, std::int32_t& p, OpCodes code) {
        CRVTools::WriteByte(d, p, static_cast<std::uint8_t>(code));
    }
    void Authenticate(const std::string& key) {
        Send([&](auto d, auto& p) {
            Code(d, p, OpCodes::AuthenticationResponse);
            CRVTools::WriteString(d, p, key);
        });
    }
    // The wire carries no field names, so the order of the writes is the format: maxPlayers comes
    // first although it is the last parameter, and appId comes just before the final string.
    void CreateRoom(const std::string& name = "My awesome server!", bool isPublic = true,
                    std::int32_t appId = -1, std::int32_t maxPlayers = 10) {
        Send([&](auto d, auto& p) {
            Code(d, p, OpCodes::CreateRoom);
            CRVTools::WriteInt(d, p, maxPlayers);
            CRVTools::WriteString(d, p, name);
            CRVTools::WriteBool(d, p, isPublic);
            CRVTools::WriteString(d, p, "Map 1");
            CRVTools::WriteBool(d, p, false);
            CRVTools::WriteString(d, p, "0.0.0.0");
            CRVTools::WriteBool(d, p, false);
            CRVTools::WriteInt(d, p, 1);
            CRVTools::WriteInt(d, p, appId);
            CRVTools::WriteString(d, p, "1.0");
        });
    }
    void Join(const std::string& code, bool relayOnly = false) {
        Send([&](auto d, auto& p) {
            Code(d, p, OpCodes::JoinServer);
            CRVTools::WriteString(d, p, code);
            CRVTools::WriteBool(d, p, false);
            // A relay-only join ends after the bool; the string is left out altogether, not sent
            // empty.
            if (!relayOnly) CRVTools::WriteString(d, p, "0.0.0.0");
        });
    }
    void SendData(const std::vector<std::byte>& payload, std::int32_t target, int channel) {
        Send(
            [&](auto d, auto& p) {
                Code(d, p, OpCodes::SendData);
                CRVTools::WriteBytes(d, p, payload);
                CRVTools::WriteInt(d, p, target);
            },
            channel);
    }
    void Leave() {
        Send([](auto d, auto& p) { Code(d, p, OpCodes::LeaveRoom); });
    }
    void Kick(std::int32_t relayId) {
        Send([&](auto d, auto& p) {
            Code(d, p, OpCodes::KickPlayer);
            CRVTools::WriteInt(d, p, relayId);
        });
    }
    void Heartbeat() {
        Send([](auto d, auto& p) { CRVTools::WriteByte(d, p, kHeartbeatByte); });
    }

    // Neither flag is ever reset: after a lost connection both are true, so `connected` alone does
    // not mean the link is still up.
    bool connected = false;
    bool disconnected = false;
    std::deque<Received> inbox;

private:
    // Declared before the transport that was built on it, so it is destroyed after it.
    engine::Log log_;
    std::unique_ptr<net::Transport> transport_;
};

// Pumps every client until `done` holds or the time is up; true when it held.
inline bool PumpUntil(const std::vector<RelayTestClient*>& clients,
                      const std::function<bool()>& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (auto* c : clients) c->Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A last round after the deadline, so even a wait of 0 seconds pumps each client once before
    // the answer.
    for (auto* c : clients) c->Pump();
    return done();
}

}  // namespace relaytest
