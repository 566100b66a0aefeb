// tests/relay/ScriptedRelay.h — a stand-in relay whose every message the test writes and reads:
// the server side of a TCP transport on an ephemeral loopback port, stepped by the test.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/transports/TcpTransport.h"
#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"

// A relay message built field by field.
class RelayMessage {
public:
    // The code is always the first byte, which is where ScriptedRelay::Of looks for it.
    explicit RelayMessage(OpCodes code) { Byte(static_cast<uint8_t>(code)); }
    RelayMessage& Byte(uint8_t v) { return Put([&](int32_t& p) { CRVTools::WriteByte(buffer_, p, v); }); }
    RelayMessage& Int(int32_t v) { return Put([&](int32_t& p) { CRVTools::WriteInt(buffer_, p, v); }); }
    RelayMessage& Bool(bool v) { return Put([&](int32_t& p) { CRVTools::WriteBool(buffer_, p, v); }); }
    RelayMessage& String(std::optional<std::string> v) {
        return Put([&](int32_t& p) { CRVTools::WriteString(buffer_, p, v); });
    }
    RelayMessage& Bytes(const std::vector<std::byte>& v) {
        return Put([&](int32_t& p) { CRVTools::WriteBytes(buffer_, p, v); });
    }
    // Copies only the bytes written so far, not the whole buffer, and leaves the message open for
    // more fields.
    std::vector<std::byte> Done() const { return {buffer_.begin(), buffer_.begin() + position_}; }

private:
    // Each writer gets position_ by reference and moves it past what it wrote, so fields land in
    // call order. Returning the message lets calls be chained.
    template <typename F>
    RelayMessage& Put(F write) {
        write(position_);
        return *this;
    }
    // Fixed working space; a message and its field headers have to fit in these 4096 bytes.
    std::vector<std::byte> buffer_ = std::vector<std::byte>(4096);
    int32_t position_ = 0;
};

class ScriptedRelay {
public:
    struct Received {
        std::vector<std::byte> bytes;
        int channel;
    };

    ScriptedRelay() {
        log_.SetEcho(false);
        server_.port = 0;
        // The newest connection becomes the link that Send and CloseLink use.
        server_.OnServerConnected = [this](int id) { link = id; };
        // Only the current link clears the field: if link 2 has replaced link 1, a late close of 1
        // leaves 2 in place.
        server_.OnServerDisconnected = [this](int id) {
            if (id == link) link = 0;
        };
        // Copies the bytes out of the view passed to the callback, so a test can read them many
        // frames later.
        server_.OnServerDataReceived = [this](int, net::Transport::Bytes bytes, int channel) {
            received.push_back({{bytes.begin(), bytes.end()}, channel});
        };
        server_.ServerStart();
    }

    uint16_t Port() const { return server_.ServerPort(); }
    // The transport is driven only from here, so a test must pass this object to StepUntil, or
    // call Step itself, for messages to move.
    void Step() {
        server_.ServerEarlyUpdate();
        server_.ServerLateUpdate();
    }
    void Send(const RelayMessage& message, int channel = 0) { Send(message.Done(), channel); }
    // Goes to whatever link holds now, so wait until it is nonzero before sending.
    void Send(const std::vector<std::byte>& bytes, int channel = 0) { server_.ServerSend(link, bytes, channel); }
    void CloseLink() { server_.ServerDisconnect(link); }
    // The messages of one code, in arrival order.
    std::vector<Received> Of(OpCodes code) const { return Of(static_cast<uint8_t>(code)); }
    std::vector<Received> Of(uint8_t code) const {
        std::vector<Received> found;
        // The empty check comes first because a message without bytes has no code to read.
        for (const auto& r : received)
            if (!r.bytes.empty() && std::to_integer<uint8_t>(r.bytes[0]) == code) found.push_back(r);
        return found;
    }

    int link = 0;  // the copy's link, 0 while there is none
    std::vector<Received> received;

private:
    engine::Log log_;
    // Built with log_, which therefore has to stay declared above it.
    net::TcpTransport server_{log_};
};
