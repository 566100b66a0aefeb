// The relay transport's readers fed arbitrary bytes: the relay messages it handles as a host and
// as a client, the compressed room list and the room-list and join-answer JSON. Each input either
// reads or is refused; nothing reads past its end or allocates what a length merely claims.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "relay/CompressorExtensions.h"
#include "relay/CorvaneTransport.h"
#include "relay/JsonUtilityHelper.h"
#include "relay/RelayAddress.h"
#include "relay/Room.h"

namespace {

// A link that is always up and swallows what is sent; the fuzzer raises its events.
class FakeLink : public net::Transport {
public:
    bool Available() const override { return true; }
    bool ClientConnected() const override { return true; }
    void ClientConnect(std::string) override { RaiseClientConnected(); }
    void ClientSend(Bytes, int) override {}
    void ClientDisconnect() override {}
    net::Uri ServerUri() const override { return {}; }
    bool ServerActive() const override { return false; }
    void ServerStart() override {}
    void ServerSend(int, Bytes, int) override {}
    void ServerDisconnect(int) override {}
    std::string ServerGetClientAddress(int) const override { return "?"; }
    void ServerStop() override {}
    int GetMaxPacketSize(int channel) const override { return StandardMaxPacketSize(channel); }
    void Shutdown() override {}
};

struct Copy {
    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    CorvaneTransport* transport = nullptr;

    explicit Copy(bool host) {
        engine.log().SetEcho(false);
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        root.SetActive(false);
        transport = &root.AddComponent<CorvaneTransport>();
        transport->clientToServerTransport = link;
        transport->endpointServerPort = 1;  // room-list fetches go nowhere
        root.SetActive(true);
        if (host)
            transport->ServerStart();
        else
            transport->ClientConnect("ABCDE");
    }
};

template <typename F>
void Refusable(F read) {
    try {
        read();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Copy host(true);
    static Copy client(false);
    const auto bytes = std::as_bytes(std::span(data, size));
    for (Copy* copy : {&host, &client}) {
        engine::Engine::Scope scope(copy->engine);
        copy->link->OnClientDataReceived(bytes, 0);
        copy->engine.log().ClearCapture();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    Refusable([&] { CompressorExtensions::Decompress(text); });
    Refusable([&] { JsonUtilityHelper::FromJson<Room>(text); });
    Refusable([&] { nlohmann::json::parse(text).get<RelayAddress>(); });
    return 0;
}
