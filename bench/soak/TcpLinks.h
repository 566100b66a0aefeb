// bench/soak/TcpLinks.h — healthy links over the project's own TCP transport, one client
// transport per copy.
#pragma once
#include <memory>
#include <vector>

#include "bench/soak/Links.h"
#include "platform/engine/Log.h"
#include "platform/net/transports/TcpTransport.h"

namespace soak {

// Gives each copy its own transport at the same index and passes that transport's events on under
// that index. The callbacks are looked up when an event fires, so the owner can set them after
// construction, but must do so before the first Connect.
class TcpLinks : public Links {
public:
    TcpLinks(size_t count, int port) {
        log_.SetEcho(false);
        for (size_t i = 0; i < count; ++i) {
            auto t = std::make_unique<net::TcpTransport>(log_);
            t->port = static_cast<uint16_t>(port);
            t->OnClientConnected = [this, i] { onUp(i); };
            t->OnClientDisconnected = [this, i] { onDown(i); };
            t->OnClientDataReceived = [this, i](net::Transport::Bytes data, int) {
                onMessage(i, data);
            };
            links_.push_back(std::move(t));
        }
    }
    void Connect(size_t index) override { links_[index]->ClientConnect("127.0.0.1"); }
    void Send(size_t index, const Bytes& message) override {
        // HealthyCopy counts what arrives, so one lost number upsets the later ones too: without
        // 5, 6 comes when 5 is expected, then 7 when 6 is.
        links_[index]->ClientSend(message, net::kReliable);
    }
    void Service() override {
        for (auto& t : links_) t->ClientEarlyUpdate();
    }
    void Flush() override {
        for (auto& t : links_) t->ClientLateUpdate();
    }

private:
    // Declared before links_, so it is destroyed after the transports built with it.
    engine::Log log_;
    std::vector<std::unique_ptr<net::TcpTransport>> links_;
};

}  // namespace soak
