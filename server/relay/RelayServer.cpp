/*
 * Brings up one relay and carries traffic between its link loops and the one router that holds the
 * rules. A loop hands its events to OnEvents, which runs the router under rulesMutex_; what the
 * router answers comes back through Send and Close and is posted to the loop that owns the link.
 * OnTurn drives the timers, and Publish turns the router's state into a fresh snapshot for the
 * HTTP room list and the announcer.
 */
#include "server/relay/RelayServer.h"

#include <algorithm>
#include <charconv>


namespace relay {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);
constexpr auto kRepublishInterval = std::chrono::seconds(1);
// Link slots beyond the relay's own limit, so a link over it is refused by us with a log line.
constexpr int kSpareLinks = 16;

// Slots of one loop: its share of the links, with a quarter more for the kernel's uneven spread.
// The share also bounds what each loop's handshake guard admits, so the relay as a whole admits
// about what one loop of all the slots would.
int SlotsPerLoop(int maxLinks, int loops) {
    const int all = maxLinks + kSpareLinks;
    // With 1000 links on 4 loops, 1016 / 4 = 254, times 5 / 4 is 317, plus 16 gives 333 slots per
    // loop. With few links the share can exceed the total, hence the cap: 10 links on 2 loops give
    // 13 * 5 / 4 + 16 = 32, cut to 26.
    return loops == 1 ? all : std::min(all, all / loops * 5 / 4 + kSpareLinks);
}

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
    const int loops = options_.LinkLoopCount();
    for (int i = 0; i < loops; ++i) {
        loops_.push_back(std::make_unique<LinkLoop>(
            i, options_, SlotsPerLoop(options_.maxLinks, loops), static_cast<LinkEvents&>(*this),
            log_));
        // The first loop binds the configured port, which may be 0; port_ then holds the port it
        // got, and later loops bind that same number.
        if (!loops_.back()->Listen(i == 0 ? options_.port : port_)) {
            log_.Error("relay link could not listen on port {0}", i == 0 ? options_.port : port_);
            Abandon();
            return false;
        }
        port_ = loops_.front()->Port();
    }
    const int maxMessage = options_.maxMessageSize > 0 ? options_.maxMessageSize
                                                        : loops_.front()->MaxMessageSize();
    router_ = std::make_unique<RelayRouter>(options_, maxMessage, static_cast<LinkIo&>(*this), log_);

    if (options_.natPunch) {
        punch_ = std::make_unique<PunchHelper>();
        if (!punch_->Start(options_.bindAddress, options_.punchPort)) {
            log_.Error("NAT punch helper could not listen on port {0}", options_.punchPort);
            Abandon();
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
            Abandon();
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
            Abandon();
            return false;
        }
    }
    const auto now = Clock::now();
    nextTick_ = now.time_since_epoch().count();
    nextPublish_ = now + kRepublishInterval;
    // The HTTP side gets a first list before any link exists. The loops start further down, so no
    // loop thread competes for the router yet.
    Publish(true);
    started_ = true;
    log_.Info("relay listening on {0} port {1}, room list on port {2}", options_.link, port_,
              httpPort_);
    log_.Info("relay runs {0} link loops", loops);
    // Last, because OnEvents and OnTurn use router_ without a null check and read punch_ without
    // the lock.
    for (auto& loop : loops_) loop->Start();
    return true;
}

// announcer_ needs no undoing: creating it is the last step of Start that can fail, so it is still
// null here.
void RelayServer::Abandon() {
    http_.Stop();
    punch_.reset();
    router_.reset();
    loops_.clear();
}

void RelayServer::Stop() {
    // Also covers the destructor after an explicit Stop, and after a failed Start, which has
    // already cleaned up through Abandon.
    if (!started_) return;
    started_ = false;
    for (auto& loop : loops_) loop->Stop();
    {
        std::lock_guard lock(rulesMutex_);
        // CloseAll reaches the loops through Close, so they must still exist here. The lock is let
        // go before Finish: an event delivered from there would take the same non-recursive mutex
        // in OnEvents.
        router_->CloseAll();
    }
    for (auto& loop : loops_) loop->Finish();
    {
        std::lock_guard lock(rulesMutex_);
        Publish(true);
    }
    punch_.reset();
    http_.Stop();
    if (announcer_) announcer_->Stop();
    announcer_.reset();
    log_.Info("relay stopped");
}

void RelayServer::OnEvents(std::span<const LinkEvent> events, std::span<const std::byte> bytes,
                           Clock::time_point now) {
    std::lock_guard lock(rulesMutex_);
    for (const LinkEvent& event : events) {
        // Events of a batch share one byte buffer, each naming its part by offset and size; for Up
        // that part is the peer's address as text.
        const auto data = bytes.subspan(event.offset, event.size);
        switch (event.kind) {
            case LinkEvent::Kind::Up:
                router_->OnLinkUp(
                    event.link,
                    std::string(reinterpret_cast<const char*>(data.data()), data.size()), now);
                break;
            case LinkEvent::Kind::Message:
                router_->OnMessage(event.link, data, event.channel, now);
                break;
            case LinkEvent::Kind::Down:
                router_->OnLinkDown(event.link);
                break;
        }
    }
}

void RelayServer::OnTurn(LinkLoop& loop, Clock::time_point now) {
    // punch_ can be tested without the lock: it is set before the loops start and reset after they
    // have finished. The lock below ends with this block, since the timers lock the same mutex
    // again.
    if (loop.Index() == 0 && punch_) {
        std::lock_guard lock(rulesMutex_);
        punch_->Drain([this](const std::string& token, const PublicEndpoint& from, bool second) {
            router_->OnPunchRequest(token, from, second);
        });
    }
    // The timers run on whichever loop comes first once they are due.
    if (now.time_since_epoch().count() < nextTick_) return;
    std::lock_guard lock(rulesMutex_);
    // Two loops can both pass the unlocked check. If a tick is due at 1000 ms and both come at
    // 1001, the first moves nextTick_ to 1101 and the second, once it has the lock, finds 1001 <
    // 1101 and leaves.
    if (now.time_since_epoch().count() < nextTick_) return;
    nextTick_ = (now + kTickInterval).time_since_epoch().count();
    // A link is silent only for time in which every loop had read what was waiting for it.
    auto heardUntil = now;
    // The slowest loop decides: with loops caught up at 10.0 s and 9.4 s, silence is measured only
    // up to 9.4 s.
    for (const auto& l : loops_) heardUntil = std::min(heardUntil, l->CaughtUpAt());
    router_->Tick(now, heardUntil);
    // Rooms are republished at the next tick after a change; a changed link count (the
    // balancer's load figure) at most once a second; nothing when all is still, so a busy
    // steady relay never pauses to rebuild its list.
    const bool changed = router_->RoomsChanged();
    const bool linksMoved = router_->LinkCount() != publishedLinks_;
    if (changed || (linksMoved && now >= nextPublish_)) {
        Publish(changed);
        // Pushed back by a publish for changed rooms too, since that one has already carried the
        // current link count.
        nextPublish_ = now + kRepublishInterval;
    }
}

void RelayServer::Publish(bool changed) {
    auto snapshot = std::make_shared<RelaySnapshot>();
    // Without an HTTP endpoint httpPort_ is -1, which the cast alone would turn into 65535; it is
    // published as 0.
    snapshot->relayInfo = {static_cast<std::uint16_t>(port_),
                           static_cast<std::uint16_t>(std::max(httpPort_, 0)),
                           options_.publicAddress, options_.region};
    if (router_) {
        snapshot->rooms = router_->Rooms(snapshot->relayInfo);
        snapshot->links = router_->LinkCount();
        publishedLinks_ = snapshot->links;
        router_->ClearRoomsChanged();
    }
    {
        std::lock_guard lock(snapshotMutex_);
        // Published snapshots are replaced, not edited, so a reader holding the old pointer keeps
        // a consistent list without a lock.
        snapshot_ = snapshot;
    }
    // Aliasing pointer: it points at the rooms but shares ownership of the whole snapshot, so the
    // list is not copied. The move in the next line must come after it.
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
    // The whole segment must be a number in range: "12x" stops early and "99999999999" overflows,
    // both answered with 400, while "-1" passes and asks for every application.
    if (ec != std::errc() || end != text.data() + text.size())
        return {400, "bad application id", "text/plain"};
    http::ServerReply reply{200, "", "text/plain"};
    reply.shared = roomList_.Compressed(appId, RoomListCache::Clock::now());
    return reply;
}

void RelayServer::Send(LinkId link, std::span<const std::byte> message, int channel) {
    // The id names both the loop and the connection within it, so a message from a link on one
    // loop can go out on another.
    loops_[static_cast<std::size_t>(LoopOf(link))]->Post(ConnectionOf(link), message, channel);
}

void RelayServer::Close(LinkId link) {
    loops_[static_cast<std::size_t>(LoopOf(link))]->PostClose(ConnectionOf(link));
}

}  // namespace relay
