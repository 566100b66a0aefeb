// bench/RawEnetPair.h — ENet alone, without our transport: a connected server and client on
// loopback, and the receive loop both raw baselines use.
#pragma once
#include <benchmark/benchmark.h>
#include <enet/enet.h>

struct RawEnetPair {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toClient = nullptr;

    RawEnetPair() {
        enet_initialize();
        ENetAddress bind{};
        bind.host = ENET_HOST_ANY;
        bind.port = 0;
        server = enet_host_create(&bind, 8, 2, 0, 0);
        client = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress target{};
        enet_address_set_host(&target, "127.0.0.1");
        target.port = server->address.port;
        enet_host_connect(client, &target, 2, 0);
        bool connected = false;
        ENetEvent event;
        for (int frame = 0; frame < 100000 && !(connected && toClient); ++frame) {
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_CONNECT) toClient = event.peer;
            while (enet_host_service(client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
        }
    }
    RawEnetPair(const RawEnetPair&) = delete;
    RawEnetPair& operator=(const RawEnetPair&) = delete;
    ~RawEnetPair() {
        enet_host_destroy(client);
        enet_host_destroy(server);
        enet_deinitialize();
    }

    // Services both hosts until the client has received `count` packets (acknowledgements go
    // back to the server as they would in a game).
    void Receive(int count) {
        ENetEvent event;
        int received = 0;
        while (received < count) {
            int got = enet_host_service(client, &event, 0);
            while (got > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    benchmark::DoNotOptimize(event.packet->data);
                    enet_packet_destroy(event.packet);
                    ++received;
                }
                got = enet_host_check_events(client, &event);
            }
            enet_host_flush(client);
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
};
