// bench/soak/EnetLinks.h — healthy links over raw ENet, a few to each client host (socket).
#pragma once
#include <enet/enet.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/soak/Links.h"

namespace soak {

class EnetLinks : public Links {
public:
    // The kernel hands each client socket to one of the relay's link loops, and a loop has slots
    // for its share of the links only. Players have a socket each; here a few links share one, as
    // 200 on one socket could all land on one loop and find it full.
    static constexpr size_t kLinksPerHost = 16;

    EnetLinks(size_t count, int port) : peers_(count) {
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        for (size_t first = 0; first < count; first += kLinksPerHost)
            hosts_.push_back(
                enet_host_create(&local, std::min(kLinksPerHost, count - first), 2, 0, 0));
        enet_address_set_host(&relay_, "127.0.0.1");
        relay_.port = static_cast<enet_uint16>(port);
    }
    ~EnetLinks() override {
        for (ENetHost* host : hosts_)
            if (host) enet_host_destroy(host);
    }

    // A handshake the relay's guard refused (it takes only a few at once from one address) would
    // wait out ENet's resend back-off, up to 30 s; an attempt gives up after 2 s instead, and the
    // set-up links again. A live link keeps ENet's own timeouts.
    void Connect(size_t index) override {
        peers_[index] = enet_host_connect(hosts_[index / kLinksPerHost], &relay_, 2, 0);
        if (!peers_[index]) return;
        peers_[index]->data = reinterpret_cast<void*>(index + 1);
        enet_peer_timeout(peers_[index], 0, kConnectTimeoutMs, kConnectTimeoutMs);
    }
    void Send(size_t index, const Bytes& message) override {
        if (!peers_[index]) return;
        enet_peer_send(peers_[index], 0,
                       enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    void Service() override {
        for (ENetHost* host : hosts_) Service(host);
    }
    void Flush() override {
        for (ENetHost* host : hosts_) enet_host_flush(host);
    }

private:
    static constexpr enet_uint32 kConnectTimeoutMs = 2000;

    void Service(ENetHost* host) {
        ENetEvent e;
        int got = enet_host_service(host, &e, 0);
        while (got > 0) {
            const auto tag = reinterpret_cast<size_t>(e.peer->data);
            if (tag != 0) {
                const size_t i = tag - 1;
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    enet_peer_timeout(e.peer, 0, 0, 0);  // ENet's defaults
                    onUp(i);
                }
                if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                    e.peer->data = nullptr;
                    peers_[i] = nullptr;
                    onDown(i);
                }
                if (e.type == ENET_EVENT_TYPE_RECEIVE)
                    onMessage(i, {reinterpret_cast<const std::byte*>(e.packet->data),
                                  e.packet->dataLength});
            }
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
            got = enet_host_check_events(host, &e);
        }
    }

    std::vector<ENetHost*> hosts_;
    ENetAddress relay_{};
    std::vector<ENetPeer*> peers_;
};

}  // namespace soak
