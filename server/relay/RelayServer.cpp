#include "server/relay/RelayServer.h"

#include <algorithm>
#include <charconv>

#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"

namespace relay {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);
constexpr auto kRepublishInterval = std::chrono::seconds(1);
// Short enough that ENet's resends and pings, which run in the hooks, stay timely.
constexpr int kMaxWaitMs = 10;
// Room slots beyond the relay's own limit, so a link over it is refused by us with a log line.
constexpr int kSpareLinks = 16;

}  // namespace

RelayServer::RelayServer(RelayOptions options, engine::Log& log)
    : options_(std::move(options)), log_(log), httpRefusals_(log_, "room list") {}

RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start() {
    if (started_) return true;
    try {
        options_.Validate();
    } catch (const std::exception& e) {
        log_.Error("{0}", e.what());
        return false;
    }
    if (options_.link == "tcp") {
        auto tcp = std::make_unique<net::TcpTransport>(log_);
        tcp->port = static_cast<uint16_t>(options_.port);
        tcp->bindAddress = options_.bindAddress;
        tcp->maxConnections = options_.maxLinks + kSpareLinks;
        tcp->ServerStart();
        port_ = tcp->ServerPort();
        waitForEvents_ = [t = tcp.get()](int ms) { t->WaitForEvents(ms); };
        transport_ = std::move(tcp);
    } else {
        auto udp = std::make_unique<net::ReliableUdpTransport>(log_);
        udp->port = static_cast<uint16_t>(options_.port);
        udp->bindAddress = options_.bindAddress;
        udp->maxConnections = std::min(4095, options_.maxLinks + kSpareLinks);
        udp->socketBufferBytes = options_.socketBufferBytes;
        udp->ServerStart();
        port_ = udp->ServerPort();
        waitForEvents_ = [t = udp.get()](int ms) { t->WaitForEvents(ms); };
        transport_ = std::move(udp);
    }
    if (!transport_->ServerActive() || port_ == 0) {
        log_.Error("relay link could not listen on port {0}", options_.port);
        transport_.reset();
        return false;
    }
    const int maxMessage = options_.maxMessageSize > 0
                               ? options_.maxMessageSize
                               : std::max(transport_->GetMaxPacketSize(net::kReliable),
                                          transport_->GetMaxPacketSize(net::kUnreliable));
    router_ = std::make_unique<RelayRouter>(options_, maxMessage, static_cast<LinkIo&>(*this), log_);
    transport_->OnServerConnected = [this](int id) {
        router_->OnLinkUp(id, transport_->ServerGetClientAddress(id), now_);
    };
    transport_->OnServerDataReceived = [this](int id, net::Transport::Bytes data, int channel) {
        router_->OnMessage(id, data, channel, now_);
    };
    transport_->OnServerDisconnected = [this](int id) { router_->OnLinkDown(id); };

    if (options_.natPunch) {
        punch_ = std::make_unique<PunchHelper>();
        if (!punch_->Start(options_.bindAddress, options_.punchPort)) {
            log_.Error("NAT punch helper could not listen on port {0}", options_.punchPort);
            punch_.reset();
            transport_->ServerStop();
            transport_.reset();
            return false;
        }
        if (options_.socketBufferBytes > 0)
            punch_->RequestBuffers(options_.socketBufferBytes, log_);
        router_->SetPunchPort(punch_->Port());
    }

    if (options_.httpPort >= 0) {
        http_.Get(R"(/api/compressed/servers/([^/]+)/?)",
                  [this](const http::ServerRequest& r) { return ServeRooms(r); });
        http_.OnRefusal([this](std::string_view reason, std::string_view from) {
            httpRefusals_.Count(reason, from);
        });
        http_.OnTick([this] { httpRefusals_.Flush(); }, std::chrono::seconds(1));
        httpPort_ = http_.Start(options_.bindAddress, options_.httpPort);
        if (httpPort_ < 0) {
            log_.Error("room list could not listen on port {0}", options_.httpPort);
            transport_->ServerStop();
            transport_.reset();
            return false;
        }
    }
    if (!options_.balancerUrl.empty()) {
        try {
            announcer_ = std::make_unique<BalancerAnnouncer>(
                options_.balancerUrl, options_.balancerKey, options_.announceIntervalSeconds,
                log_);
        } catch (const std::exception& e) {
            log_.Error("{0}", e.what());
            http_.Stop();
            transport_->ServerStop();
            transport_.reset();
            return false;
        }
    }
    now_ = Clock::now();
    Publish(true);
    started_ = true;
    stopping_ = false;
    log_.Info("relay listening on {0} port {1}, room list on port {2}", options_.link, port_,
              httpPort_);
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void RelayServer::Stop() {
    if (!started_) return;
    started_ = false;
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    punch_.reset();
    http_.Stop();
    if (announcer_) announcer_->Stop();
    announcer_.reset();
    log_.Info("relay stopped");
}

void RelayServer::Loop() {
    auto nextTick = Clock::now();
    auto nextPublish = nextTick + kRepublishInterval;
    int publishedLinks = router_->LinkCount();
    while (!stopping_) {
        now_ = Clock::now();
        transport_->ServerEarlyUpdate();
        if (punch_)
            punch_->Drain([this](const std::string& token, const PublicEndpoint& from) {
                router_->OnPunchRequest(token, from);
            });
        now_ = Clock::now();
        if (now_ >= nextTick) {
            router_->Tick(now_);
            nextTick = now_ + kTickInterval;
            // Rooms are republished at the next tick after a change; a changed link count (the
            // balancer's load figure) at most once a second; nothing when all is still, so a
            // busy steady relay never pauses to rebuild its list.
            const bool changed = router_->RoomsChanged();
            const bool linksMoved = router_->LinkCount() != publishedLinks;
            if (changed || (linksMoved && now_ >= nextPublish)) {
                Publish(changed);
                publishedLinks = router_->LinkCount();
                nextPublish = now_ + kRepublishInterval;
            }
        }
        transport_->ServerLateUpdate();
        const auto untilTick =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
        waitForEvents_(static_cast<int>(std::clamp<long long>(untilTick, 0, kMaxWaitMs)));
    }
    router_->CloseAll();
    transport_->ServerLateUpdate();
    transport_->ServerStop();
    Publish(true);
}

void RelayServer::Publish(bool changed) {
    auto snapshot = std::make_shared<RelaySnapshot>();
    snapshot->relayInfo = {static_cast<std::uint16_t>(port_),
                           static_cast<std::uint16_t>(std::max(httpPort_, 0)),
                           options_.publicAddress, options_.region};
    if (router_) {
        snapshot->rooms = router_->Rooms(snapshot->relayInfo);
        snapshot->links = router_->LinkCount();
        router_->ClearRoomsChanged();
    }
    {
        std::lock_guard lock(snapshotMutex_);
        snapshot_ = snapshot;
    }
    roomList_.SetRooms(RoomListCache::Rooms(snapshot, &snapshot->rooms));
    if (announcer_) announcer_->Publish(std::move(snapshot), changed);
}

std::shared_ptr<const RelaySnapshot> RelayServer::Snapshot() const {
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

http::ServerReply RelayServer::ServeRooms(const http::ServerRequest& request) {
    const std::string& text = request.matches.at(1);
    std::int32_t appId = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), appId);
    if (ec != std::errc() || end != text.data() + text.size())
        return {400, "bad application id", "text/plain"};
    http::ServerReply reply{200, "", "text/plain"};
    reply.shared = roomList_.Compressed(appId, RoomListCache::Clock::now());
    return reply;
}

void RelayServer::Send(int connectionId, std::span<const std::byte> message, int channel) {
    transport_->ServerSend(connectionId, message, channel);
}

void RelayServer::Close(int connectionId) { transport_->ServerDisconnect(connectionId); }

}  // namespace relay
