// bench/soak/HealthyCopy.h — one side of a healthy soak room: it authenticates, makes or joins
// its room, then sends numbered messages at a steady rate and checks that its partner's arrive
// all, in order. Transport-agnostic: the owner delivers messages and carries what it sends.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>

#include "bench/soak/SoakWire.h"

namespace soak {

class HealthyCopy {
public:
    static constexpr int kPayloadBytes = 32;

    bool isHost = false;
    HealthyCopy* partner = nullptr;
    std::function<void(const Bytes&)> send;

    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> outOfOrder{0};  // a number that was not the next one expected

    bool Ready() const { return joined_; }

    void OnLinked(const std::string&) { linked_ = true; }
    // The link went down: during set-up the owner links again; once traffic runs it is a loss.
    void OnLost() { linked_ = authenticated_ = joined_ = false; }
    bool Linked() const { return linked_; }

    void OnMessage(std::span<const std::byte> m, const std::string& key) {
        std::int32_t p = 0;
        switch (static_cast<OpCodes>(CRVTools::ReadByte(m, p))) {
            case OpCodes::AuthenticationRequest: send(KeyAnswer(key)); break;
            case OpCodes::Authenticated:
                authenticated_ = true;
                if (isHost) send(CreateRoom("soak"));
                else if (!code_.empty()) send(Join(code_));
                break;
            case OpCodes::RoomCreated:
                partner->code_ = CRVTools::ReadString(m, p).value_or("");
                if (partner->authenticated_) partner->send(Join(partner->code_));
                break;
            case OpCodes::ServerJoined:
                if (isHost) target_ = CRVTools::ReadInt(m, p);
                joined_ = true;
                break;
            case OpCodes::ServerLeft: joined_ = false; break;
            case OpCodes::GetData: {
                const auto payload = CRVTools::ReadBytesView(m, p);
                std::uint64_t number = 0;
                if (payload.size() >= sizeof number) std::memcpy(&number, payload.data(), sizeof number);
                const auto expected = received.load(std::memory_order_relaxed);
                if (number != expected) outOfOrder.fetch_add(1, std::memory_order_relaxed);
                received.store(expected + 1, std::memory_order_relaxed);
                break;
            }
            default: break;
        }
    }

    // Sends the next numbered message (the owner paces the calls).
    void SendNext() {
        std::byte payload[kPayloadBytes] = {};
        const std::uint64_t number = sent.load(std::memory_order_relaxed);
        std::memcpy(payload, &number, sizeof number);
        send(SendData(payload, target_));
        sent.store(number + 1, std::memory_order_relaxed);
    }

private:
    bool linked_ = false;
    bool authenticated_ = false;
    bool joined_ = false;
    std::int32_t target_ = 0;  // a host sends to its client's relay id; a client to 0
    std::string code_;         // the room a client joins
};

}  // namespace soak
