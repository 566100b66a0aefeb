// tests/relay/RelayOnLoopback.h — a real relay server in this process, on ephemeral loopback
// ports, with its own quiet log.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Log.h"
#include "server/relay/RelayServer.h"

class RelayOnLoopback {
public:
    // NetCopy and CraftedRoomList hand this same constant to their transports, so both ends of a
    // link hold one key.
    static constexpr const char* kKey = "test key";

    using Tweak = std::function<void(relay::RelayOptions&)>;

    // The tweak runs after the defaults below are filled in and before the server is built, so
    // whatever it sets wins, even over link or timeoutSeconds.
    explicit RelayOnLoopback(const std::string& link, double timeoutSeconds = 10,
                             const Tweak& tweak = nullptr) {
        log_.SetEcho(false);
        relay::RelayOptions options;
        options.link = link;
        // Port 0 lets the system pick a free port for each listener, so tests read the real
        // numbers from Port() and HttpPort().
        options.port = 0;
        options.httpPort = 0;
        options.bindAddress = "127.0.0.1";
        options.publicAddress = "127.0.0.1";
        options.authenticationKey = kKey;
        options.timeoutSeconds = timeoutSeconds;
        options.refusedCloseDelaySeconds = 0.2;
        if (tweak) tweak(options);
        server_ = std::make_unique<relay::RelayServer>(options, log_);
        started_ = server_->Start();
    }

    bool started() const { return started_; }
    uint16_t Port() const { return static_cast<uint16_t>(server_->Port()); }
    uint16_t HttpPort() const { return static_cast<uint16_t>(server_->HttpPort()); }
    void Stop() { server_->Stop(); }
    engine::Log& log() { return log_; }

private:
    // Declared before server_, so it is built first and destroyed last, outliving the server that
    // is handed it.
    engine::Log log_;
    std::unique_ptr<relay::RelayServer> server_;
    bool started_ = false;
};
