// relay_bench — the relay under load, against a minimal ENet forwarder measured in the same run.
//
// N rooms of two copies each; each side sends M small reliable messages a second through the
// server, evenly paced, every copy on its own phase (as players are). The load runs in several
// child processes (raw ENet, one socket per 4 copies, so the kernel spreads them over the
// relay's link loops as it spreads players) so it is never the bottleneck; the server runs in a
// child process of its own so that its CPU time (getrusage, every thread) and memory (resident
// pages) are its alone. Latency is one-way: each message carries the time it was due to be sent
// (the sender's monotonic clock), read against the receiver's (one machine, one clock), so a
// late sender counts against the figure too. Delivery is messages received over messages sent.
//
//   relay_bench                               the default sweep, relay with 1 link loop
//   relay_bench --rooms 250,1000 --loops 1,2,4 --repeats 3 --seconds 4
//   relay_bench --kinds relay --batch-us 0    the relay alone, without batched wake-ups
//   relay_bench --socket-buffer 0             the relay with the system's socket buffers
//   relay_bench --malloc-arenas 0             the relay with glibc's own number of malloc arenas
// Capacity: the first size at which p99 passes 10 ms or delivery falls under 99.9 %.
// Internal modes (started by the above): --serve relay|baseline, --load relay|baseline ...
#include <enet/enet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"
#include "server/relay/MallocArenas.h"
#include "server/relay/RelayServer.h"

namespace {

// Shared by both kinds of child: Serve gives it to the relay and OnMessage answers the
// authentication request with it, so the two must stay the same string.
constexpr const char* kKey = "bench hay key";
// The first eight bytes carry the message's due time, so this may not go below the size of an
// int64.
constexpr int kPayloadBytes = 32;
constexpr int kBucketMicros = 10;
constexpr int kBuckets = 20000;  // 10 us buckets up to 200 ms
// A minimum, not a fixed count: RunTrial adds processes for large sizes and uses fewer when there
// are fewer rooms than this.
constexpr int kLoadProcesses = 8;
// Dividing a copy's index by this gives its host. Being even, it keeps both copies of a room on
// the same socket.
constexpr int kCopiesPerSocket = 4;
// Handshakes a load process has under way at once: within what the relay admits of one address.
constexpr size_t kHandshakesUnderWay = 6;

// The steady clock is system-wide on Linux, so a time taken in one process can be compared in
// another. Both the latency stamps and the common end time of a trial depend on that.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// End of input and an empty line both come back as "", and the children's command loops take
// either as the order to stop.
std::string ReadLine(FILE* in) {
    char line[1 << 16];
    if (!std::fgets(line, sizeof line, in)) return "";
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// poll looks at the descriptor, not at what stdio has already buffered, so the parent must not
// send a second command before the first is answered. A closed pipe also counts as ready, and the
// ReadLine that follows then returns "" and ends the caller's loop.
bool StdinHasLine() {
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// ---- server side ------------------------------------------------------------------------

void ReportUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User and system time are added and brought to nanoseconds: 1 s and 250,000 us become
    // 1,250,000,000.
    const std::int64_t cpuNs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000000LL +
                               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1000LL;
    long pages = 0, resident = 0;
    // The second field of statm is the resident size in pages. If it can't be read, 0 is reported.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages become KiB here: 2,560 pages of 4,096 bytes are reported as 10,240.
    std::printf("usage %" PRId64 " %ld\n", cpuNs, resident * sysconf(_SC_PAGESIZE) / 1024);
    std::fflush(stdout);
}

// The baseline: pairs two peers that name the same room index, then forwards each SendData to
// the partner as GetData. One service per wake-up, events drained, one flush.
class BaselineForwarder {
public:
    // Port 0 lets the system choose a free port, so the real one has to be read back from the
    // socket before Port() means anything.
    bool Start() {
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = 0;
        // 4,095 is the most peers an ENet host can have, which at two copies a room sets the
        // 2,047-room limit used in Orchestrate.
        host_ = enet_host_create(&address, 4095, 2, 0, 0);
        if (!host_) return false;
        ENetAddress bound{};
        enet_socket_get_address(host_->socket, &bound);
        port_ = bound.port;
        thread_ = std::thread([this] { Loop(); });
        return true;
    }
    // Valid only after a Start that returned true, since joining a thread that was never started
    // throws. The loop sees the flag once its service call returns, after 5 ms at most when idle,
    // and the host may be destroyed only when that thread has ended.
    void Stop() {
        stop_ = true;
        thread_.join();
        enet_host_destroy(host_);
    }
    int Port() const { return port_; }

private:
    // Runs on the loop thread alone, so the maps, the peers' data pointers and out_ need no lock.
    // A peer's data points to its partner and is null while it has none.
    void Handle(ENetEvent& e) {
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
            // The partner waits for the copy that takes this one's place.
            if (auto* partner = static_cast<ENetPeer*>(e.peer->data)) {
                partner->data = nullptr;
                waiting_[roomOf_[e.peer]] = partner;
            }
            // ENet reuses peer slots. A pointer left here would tie the next connection in this
            // slot to the old partner.
            e.peer->data = nullptr;
            roomOf_.erase(e.peer);
            return;
        }
        // A new connection needs no action; a peer becomes known through its JoinServer message.
        if (e.type != ENET_EVENT_TYPE_RECEIVE) return;
        std::span<const std::byte> m(reinterpret_cast<const std::byte*>(e.packet->data),
                                     e.packet->dataLength);
        try {
            std::int32_t p = 0;
            const auto code = static_cast<OpCodes>(CRVTools::ReadByte(m, p));
            if (code == OpCodes::JoinServer) {
                const std::int32_t room = CRVTools::ReadInt(m, p);
                roomOf_[e.peer] = room;
                // The first peer to name a room is stored and waits. The second finds that entry,
                // is linked with it both ways, and the entry goes, so the same index can be used
                // for waiting again after a disconnect.
                auto [it, fresh] = waiting_.try_emplace(room, e.peer);
                if (!fresh) {
                    it->second->data = e.peer;
                    e.peer->data = it->second;
                    // Both pointers are set before either side is told, so a copy that has its
                    // acknowledgement can send at once and be forwarded.
                    Ack(it->second);
                    Ack(e.peer);
                    waiting_.erase(it);
                }
            } else if (code == OpCodes::SendData) {
                // The target id that follows the payload is not read, because the pairing alone
                // decides where a message goes.
                auto* partner = static_cast<ENetPeer*>(e.peer->data);
                const auto payload = CRVTools::ReadBytesView(m, p);
                if (partner) {
                    std::int32_t q = 0;
                    CRVTools::WriteByte(out_, q, static_cast<std::uint8_t>(OpCodes::GetData));
                    CRVTools::WriteBytes(out_, q, payload);
                    CRVTools::WriteInt(out_, q, static_cast<std::int32_t>(e.peer->incomingPeerID));
                    // enet_packet_create copies the bytes, which is why the single out_ buffer can
                    // be reused for the next message.
                    enet_peer_send(partner, e.channelID,
                                   enet_packet_create(out_.data(), static_cast<size_t>(q),
                                                      ENET_PACKET_FLAG_RELIABLE));
                }
            }
        } catch (const CRVError&) {
        }
        // Reached after a malformed message too, as the exception is caught above; a received
        // packet belongs to the receiver and would otherwise leak.
        enet_packet_destroy(e.packet);
    }
    void Ack(ENetPeer* peer) {
        // One byte of opcode and four zero bytes. The load reads an id from this message only when
        // it talks to the relay.
        std::uint8_t ack[5] = {static_cast<std::uint8_t>(OpCodes::ServerJoined), 0, 0, 0, 0};
        enet_peer_send(peer, 0, enet_packet_create(ack, sizeof ack, ENET_PACKET_FLAG_RELIABLE));
    }
    void Loop() {
        while (!stop_) {
            ENetEvent e;
            if (enet_host_service(host_, &e, 5) > 0) {
                do Handle(e);
                while (enet_host_check_events(host_, &e) > 0);
            }
            // enet_peer_send only queues, so this is what puts the forwards of the whole batch on
            // the wire without waiting for the next service call.
            enet_host_flush(host_);
        }
    }

    ENetHost* host_ = nullptr;
    int port_ = 0;
    // Atomic because Stop sets it from another thread than the one running Loop.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::map<std::int32_t, ENetPeer*> waiting_;
    // Needed at a disconnect: the peer's data holds its partner, so the room has to be looked up
    // here to put that partner back in waiting_.
    std::map<ENetPeer*, std::int32_t> roomOf_;
    std::vector<std::byte> out_ = std::vector<std::byte>(64 * 1024);
};

// The field order is also the order of the --serve arguments: RunTrial writes them in this order
// and main fills the struct by position, so a new field must be added in all three places.
struct ServeSettings {
    int loops = 1;
    int batchMicros = -1;  // -1: the relay's default
    int rooms = 0;         // the relay's limits are sized to this
    int bufferBytes = -1;  // -1: the relay's default
    int mallocArenas = relay::kRelayMallocArenas;  // 0: glibc's own choice
};

// Speaks a line protocol with RunTrial: first "port N", then one usage line for each "usage",
// until "quit" or the end of input. If the start fails there is no port line, and RunTrial takes
// that as a failed trial.
int Serve(const std::string& kind, const ServeSettings& settings) {
    enet_initialize();
    engine::Log log;
    log.SetEcho(std::getenv("RELAY_BENCH_LOG") != nullptr);
    std::unique_ptr<relay::RelayServer> relay;
    BaselineForwarder baseline;
    int port = 0;
    if (kind == "relay") {
        // Comes before the relay is made, because glibc hands out arenas as threads allocate and
        // the limit should hold before the relay's threads run.
        relay::LimitMallocArenas(settings.mallocArenas);
        relay::RelayOptions o;
        o.port = 0;
        o.httpPort = -1;
        o.authenticationKey = kKey;
        o.timeoutSeconds = 60;  // the load's copies send no heartbeat while the others set up
        o.linkLoops = settings.loops;
        // Zero is a real setting, so a negative number is what stands for "leave the relay's
        // default".
        if (settings.batchMicros >= 0) o.batchWindowMicros = settings.batchMicros;
        if (settings.bufferBytes >= 0) o.socketBufferBytes = settings.bufferBytes;
        // For 250 rooms this gives 564 links and 266 rooms, so the limits lie a little above what
        // the load asks for.
        o.maxLinks = 2 * settings.rooms + 64;
        o.maxRooms = settings.rooms + 16;
        relay = std::make_unique<relay::RelayServer>(o, log);
        if (!relay->Start()) return 1;
        port = relay->Port();
    } else {
        if (!baseline.Start()) return 1;
        port = baseline.Port();
    }
    std::printf("port %d\n", port);
    std::fflush(stdout);
    for (std::string line; !(line = ReadLine(stdin)).empty() && line != "quit";)
        if (line == "usage") ReportUsage();
    if (relay) relay->Stop();
    else baseline.Stop();
    return 0;
}

// ---- load side --------------------------------------------------------------------------

struct Copy {
    // Belongs to the ENet host. Its data pointer leads back to this Copy, which is how Handle
    // finds the copy an event is for.
    ENetPeer* peer = nullptr;
    int room = 0;
    bool isHost = false;
    bool authenticated = false;
    bool joined = false;
    std::int32_t target = 0;  // relay id a host sends to; 0 for a client
    std::string roomCode;     // a client's room, once its host has one
    bool linked = false;
    // When the next message is due, in NowNs time; this value, not the moment of sending, is
    // written into the message.
    std::int64_t nextSend = 0;
};

// One load process, all on one thread. Everything that arrives comes through Service, then Handle,
// then OnMessage, so any wait in Run has to keep calling Service or the set-up and the links stand
// still.
class Load {
public:
    Load(std::string kind, int port, int firstRoom, int rooms, double rate, bool idle, int process)
        : kind_(std::move(kind)), port_(port), firstRoom_(firstRoom), rooms_(rooms),
          rate_(rate), idle_(idle), process_(process), histogram_(kBuckets + 1) {}

    // Talks to RunTrial in a fixed order: prints "ready", waits for "go" with the end time, prints
    // one "stats" line, then stays until "quit". Any other first line, or none, makes the trial
    // fail.
    int Run() {
        const size_t copies = static_cast<size_t>(rooms_) * (idle_ ? 1 : 2);
        // One host for every four copies, rounded up: 250 copies take 63 sockets, the last with
        // two copies.
        for (size_t made = 0; made < copies; made += kCopiesPerSocket) {
            // Each load process speaks from an address of its own (all of 127/8 is loopback),
            // as players do; the relay's handshake guard counts per address.
            ENetAddress local{};
            enet_address_set_host_ip(&local, ("127.0.1." + std::to_string(1 + process_)).c_str());
            hosts_.push_back(enet_host_create(&local, kCopiesPerSocket, 2, 0, 0));
            dirty_.push_back(false);
            if (!hosts_.back()) return 1;
        }
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port_);
        address_ = address;
        // The size must not change after this, because each peer's data will point into the vector
        // and Connect, Send and Partner work out indexes from addresses.
        copies_.resize(static_cast<size_t>(rooms_) * (idle_ ? 1 : 2));
        for (size_t i = 0; i < copies_.size(); ++i) {
            auto& c = copies_[i];
            // Copies 2k and 2k+1 share a room, the even one as host. With firstRoom_ 31, copy 5 is
            // the client of room 33. An idle load has one copy per index and all of them count as
            // hosts.
            c.room = firstRoom_ + static_cast<int>(idle_ ? i : i / 2);
            c.isHost = idle_ || i % 2 == 0;
        }
        // Set-up: link (a few at a time, so the handshakes do not come as one storm),
        // authenticate, pair every room. A link lost meanwhile is made again.
        const auto deadline = NowNs() + 60'000'000'000LL;
        size_t started = 0;
        while (Ready() < copies_.size()) {
            // Keeps started minus linked at six or less. With 10 started and 5 linked, 11 > 10
            // allows one more, then 11 > 11 stops. A lost link lowers Linked() and so takes up a
            // place until it is back.
            while (started < copies_.size() && Linked() + kHandshakesUnderWay > started)
                Connect(copies_[started++]);
            if (NowNs() > deadline) {
                std::fprintf(stderr, "load: only %zu of %zu copies ready, %d links lost\n",
                             Ready(), copies_.size(), lost_);
                return 2;
            }
            Service(1);
        }
        std::printf("ready\n");
        // Standard output is a pipe here and so fully buffered; without the flush the parent would
        // wait for this line forever.
        std::fflush(stdout);
        std::int64_t end = 0;
        // The links are serviced while waiting, so they stay alive until every other load process
        // is ready too.
        while (!end) {
            Service(1);
            if (StdinHasLine()) {
                const auto line = ReadLine(stdin);
                if (line.rfind("go ", 0) == 0) end = std::strtoll(line.c_str() + 3, nullptr, 10);
                else if (line == "quit" || line.empty()) return 0;
            }
        }
        // From here Handle no longer reconnects, so a link lost under load shows up as missing
        // messages.
        traffic_ = true;
        if (!idle_) Traffic(end);
        // Messages still on their way at the end time get 300 ms to arrive before they count as
        // undelivered.
        const auto drainUntil = NowNs() + 300'000'000LL;
        while (NowNs() < drainUntil) Service(1);
        // Only filled buckets are printed, as index:count. " 12:340" means 340 messages that took
        // from 120 us to just under 130 us.
        std::printf("stats %" PRIu64 " %" PRIu64, sent_, received_);
        for (int b = 0; b <= kBuckets; ++b)
            if (histogram_[b]) std::printf(" %d:%" PRIu64, b, histogram_[b]);
        std::printf("\n");
        std::fflush(stdout);
        // Idle loads keep their links until told to quit, so memory can be read meanwhile.
        while (true) {
            Service(5);
            if (StdinHasLine()) {
                const auto line = ReadLine(stdin);
                if (line == "quit" || line.empty()) break;
            }
        }
        for (ENetHost* h : hosts_) enet_host_destroy(h);
        return 0;
    }

private:
    // Also used to replace a lost link, so the flags are cleared first and the copy stops counting
    // as ready. The room code is kept, which lets a client that comes back join again as soon as
    // it is authenticated.
    void Connect(Copy& c) {
        c.authenticated = c.joined = c.linked = false;
        // The copy's place in copies_ picks its host: copy 13 belongs to host 3.
        c.peer = enet_host_connect(hosts_[static_cast<size_t>(&c - copies_.data()) / kCopiesPerSocket],
                                   &address_, 2, 0);
        if (c.peer) c.peer->data = &c;
    }
    size_t Linked() const {
        size_t n = 0;
        for (const auto& c : copies_) n += c.linked;
        return n;
    }
    // An idle load makes no rooms, so authentication is as far as its copies go; the others must
    // also have joined.
    size_t Ready() const {
        size_t n = 0;
        for (const auto& c : copies_) n += idle_ ? c.authenticated : c.joined;
        return n;
    }

    void Send(Copy& c, const std::vector<std::byte>& bytes) {
        enet_peer_send(c.peer, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        // The packet is only queued, and this mark makes the next Service call visit the host and
        // send it.
        dirty_[static_cast<size_t>(&c - copies_.data()) / kCopiesPerSocket] = true;
    }
    // The writer fills the shared buffer_ and moves p forward, and p is then the message length.
    // Send copies the bytes, so the buffer is free again on return, but a writer must not call
    // Build itself.
    template <typename F>
    void Build(Copy& c, F write) {
        std::int32_t p = 0;
        write(std::span<std::byte>(buffer_), p);
        Send(c, {buffer_.begin(), buffer_.begin() + p});
    }
    static void Code(std::span<std::byte> d, std::int32_t& p, OpCodes code) {
        CRVTools::WriteByte(d, p, static_cast<std::uint8_t>(code));
    }
    // Host and client are neighbours in copies_. This holds only for busy loads; an idle load has
    // no pairs, and its last copy would lead past the end.
    Copy& Partner(Copy& c) { return copies_[&c - copies_.data() + (c.isHost ? 1 : -1)]; }

    // The baseline has no authentication, so a link counts as authenticated at once and joins by
    // room index. With the relay nothing is sent here, as the server speaks first.
    void OnLinked(Copy& c) {
        c.linked = true;
        if (kind_ == "baseline") {
            c.authenticated = true;
            if (!idle_)
                Build(c, [&](auto d, auto& p) {
                    Code(d, p, OpCodes::JoinServer);
                    CRVTools::WriteInt(d, p, c.room);
                });
        }
    }
    // Drives the set-up from the relay's messages: a request is answered with the key, an
    // authenticated host creates a room, its code goes to the partner, and the partner joins. A
    // malformed message throws CRVError, which Handle catches, so only that message is lost.
    void OnMessage(Copy& c, std::span<const std::byte> m) {
        std::int32_t p = 0;
        const auto code = static_cast<OpCodes>(CRVTools::ReadByte(m, p));
        switch (code) {
            case OpCodes::AuthenticationRequest:
                Build(c, [&](auto d, auto& q) {
                    Code(d, q, OpCodes::AuthenticationResponse);
                    CRVTools::WriteString(d, q, kKey);
                });
                break;
            case OpCodes::Authenticated:
                c.authenticated = true;
                // The room code and the client's authentication can come in either order.
                // Whichever comes second sends the join, here or under RoomCreated.
                if (!c.isHost && !c.roomCode.empty()) SendJoin(c);
                if (c.isHost && !idle_)
                    Build(c, [&](auto d, auto& q) {
                        // The fields are read by position on the other side, so the order and type
                        // of these writes are part of the format.
                        Code(d, q, OpCodes::CreateRoom);
                        CRVTools::WriteInt(d, q, 2);
                        CRVTools::WriteString(d, q, "bench");
                        CRVTools::WriteBool(d, q, true);
                        CRVTools::WriteString(d, q, "");
                        CRVTools::WriteBool(d, q, false);
                        CRVTools::WriteString(d, q, "0.0.0.0");
                        CRVTools::WriteBool(d, q, false);
                        CRVTools::WriteInt(d, q, 1);
                        CRVTools::WriteInt(d, q, -1);
                        CRVTools::WriteString(d, q, "1");
                    });
                break;
            case OpCodes::RoomCreated: {
                // The partner may not be linked yet; it joins once it is authenticated.
                Copy& partner = Partner(c);
                partner.roomCode = CRVTools::ReadString(m, p).value_or("");
                if (partner.authenticated) SendJoin(partner);
                break;
            }
            case OpCodes::ServerLeft:  // its host was lost while setting up; it makes a new room
                c.joined = false;
                break;
            case OpCodes::ServerJoined:
                // The id is what the host must address in every SendData. The baseline's
                // acknowledgement has only zeros there and pairs by itself, so it is left unread.
                if (c.isHost && kind_ == "relay") c.target = CRVTools::ReadInt(m, p);
                c.joined = true;
                break;
            case OpCodes::GetData: {
                const auto payload = CRVTools::ReadBytesView(m, p);
                std::int64_t sent = 0;
                // Copied out rather than cast, since the payload may start at any alignment within
                // the packet.
                std::memcpy(&sent, payload.data(), sizeof sent);
                const auto micros = (NowNs() - sent) / 1000;
                // 1,234 us falls in bucket 123. At 200 ms and above everything lands in the one
                // extra slot at the end: 250 ms would be bucket 25,000 and is held to 20,000.
                histogram_[std::min<std::int64_t>(micros / kBucketMicros, kBuckets)]++;
                ++received_;
                break;
            }
            default: break;
        }
    }
    void SendJoin(Copy& c) {
        Build(c, [&](auto d, auto& q) {
            Code(d, q, OpCodes::JoinServer);
            CRVTools::WriteString(d, q, c.roomCode);
            CRVTools::WriteBool(d, q, false);
        });
    }
    // Waits up to `timeoutMs` for any socket, then services the hosts that have something to
    // read or send, and every host each few milliseconds for ENet's resends and pings (so the
    // load's own cost stays small beside the server's).
    void Service(int timeoutMs) {
        fds_.resize(hosts_.size());
        for (size_t i = 0; i < hosts_.size(); ++i) fds_[i] = {hosts_[i]->socket, POLLIN, 0};
        ::poll(fds_.data(), fds_.size(), timeoutMs);
        const auto now = NowNs();
        // Hosts without traffic are skipped on most calls, but ENet's timers run only inside a
        // service call, so every 5 ms all of them get one.
        const bool all = now >= nextFullService_;
        if (all) nextFullService_ = now + 5'000'000;
        for (size_t i = 0; i < hosts_.size(); ++i) {
            if (!all && !dirty_[i] && !(fds_[i].revents & POLLIN)) continue;
            // Cleared before the events are handled, because replies sent from Handle set it
            // again. Those replies leave with the flush below; the new mark only earns the host
            // one more visit.
            dirty_[i] = false;
            ENetHost* h = hosts_[i];
            ENetEvent e;
            if (enet_host_service(h, &e, 0) > 0) {
                do Handle(e);
                while (enet_host_check_events(h, &e) > 0);
            }
            enet_host_flush(h);
        }
    }
    void Handle(ENetEvent& e) {
        auto* c = static_cast<Copy*>(e.peer->data);
        if (e.type == ENET_EVENT_TYPE_CONNECT && c) OnLinked(*c);
        if (e.type == ENET_EVENT_TYPE_DISCONNECT && c) {
            ++lost_;
            // Must come before Connect, which may be given the same peer slot; clearing it
            // afterwards would wipe out the new link's pointer.
            e.peer->data = nullptr;
            if (!traffic_) Connect(*c);
        }
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            try {
                if (c)
                    OnMessage(*c, {reinterpret_cast<const std::byte*>(e.packet->data),
                                   e.packet->dataLength});
            } catch (const CRVError&) {
            }
            // Outside the try block, so the packet is freed for malformed messages and for peers
            // without a copy as well.
            enet_packet_destroy(e.packet);
        }
    }
    // Every copy sends at its own even pace; a message carries the time it was due, so a late
    // sender shows in the latency rather than hiding it.
    void Traffic(std::int64_t end) {
        // At 30 messages a second this is 33,333,333 ns.
        const auto interval = static_cast<std::int64_t>(1e9 / rate_);
        // Seeded from the first room, so each process has phases of its own and they are the same
        // again in the next run.
        std::mt19937_64 rng(static_cast<std::uint64_t>(firstRoom_) + 1);
        const auto start = NowNs();
        for (auto& c : copies_) c.nextSend = start + static_cast<std::int64_t>(rng() % interval);
        std::vector<std::byte> payload(kPayloadBytes, std::byte{0x5A});
        while (NowNs() < end) {
            const auto now = NowNs();
            // The wait below is aimed at the earliest due time found in this pass, or one
            // millisecond ahead if none is nearer.
            std::int64_t next = now + 1'000'000;
            for (auto& c : copies_) {
                if (c.nextSend <= now && c.nextSend < end) {
                    std::memcpy(payload.data(), &c.nextSend, sizeof c.nextSend);
                    Build(c, [&](auto d, auto& q) {
                        Code(d, q, OpCodes::SendData);
                        CRVTools::WriteBytes(d, q, payload);
                        CRVTools::WriteInt(d, q, c.target);
                    });
                    // Counted from the due time, not from now: a message due at 100 ms but sent at
                    // 105 is followed by one due at 133.3, so delays do not lower the rate. A copy
                    // that is behind sends one message per pass until it has caught up.
                    c.nextSend += interval;
                    ++sent_;
                }
                next = std::min(next, c.nextSend);
            }
            Service(0);
            // Sleeps at most 200 us, because an arrived message waits in the socket meanwhile and
            // that wait counts as latency.
            const auto wait = next - NowNs();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<std::int64_t>(wait, 200'000)));
        }
    }

    std::string kind_;
    int port_;
    int firstRoom_;
    int rooms_;
    double rate_;
    bool idle_;
    int process_;  // which load process: its address
    std::vector<ENetHost*> hosts_;  // kCopiesPerSocket copies each
    std::vector<pollfd> fds_;
    std::vector<bool> dirty_;  // hosts with packets queued since their last service
    std::int64_t nextFullService_ = 0;
    ENetAddress address_{};
    bool traffic_ = false;
    std::vector<Copy> copies_;
    std::vector<std::byte> buffer_ = std::vector<std::byte>(4096);
    std::vector<std::uint64_t> histogram_;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
    int lost_ = 0;
};

// ---- orchestration ----------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;   // its standard input
    FILE* out = nullptr;  // its standard output
};

// Starts this same program again through /proc/self/exe with other arguments, its standard input
// and output joined to the parent by two pipes. Standard error stays shared, so a child's messages
// still reach the terminal.
Child Spawn(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(3);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Reached only if execv failed. Plain exit would run the parent's exit handlers and flush
        // its copied stdio buffers a second time.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    return {pid, fdopen(toChild[1], "w"), fdopen(fromChild[0], "r")};
}

// The flush matters, as the pipe is buffered and the child may be waiting for this line.
void Tell(Child& c, const std::string& line) {
    std::fprintf(c.in, "%s\n", line.c_str());
    std::fflush(c.in);
}

void Finish(Child& c) {
    // Closing the pipe alone might not end the child: children started later inherit copies of its
    // write end, so the end of input may not arrive. The word itself is what stops it.
    Tell(c, "quit");
    std::fclose(c.in);
    std::fclose(c.out);
    waitpid(c.pid, nullptr, 0);
}

// Returns CPU nanoseconds so far and resident KiB. Both stay 0 if the server gives no proper
// answer.
std::pair<std::int64_t, long> Usage(Child& server) {
    Tell(server, "usage");
    const auto line = ReadLine(server.out);
    std::int64_t cpu = 0;
    long rss = 0;
    std::sscanf(line.c_str(), "usage %" SCNd64 " %ld", &cpu, &rss);
    return {cpu, rss};
}

struct Trial {
    bool ok = false;
    double cpuNsPerMessage = 0;
    double messagesPerSecond = 0;
    double delivered = 0;  // fraction of the messages sent
    double p50Ms = 0, p99Ms = 0, p999Ms = 0;
    double idleKiBPerLink = 0;
    // A trial that failed is outside the limits too, so Orchestrate counts such a size as past
    // capacity.
    bool Within() const { return ok && p99Ms <= 10 && delivered >= 0.999; }
};

double Percentile(const std::vector<std::uint64_t>& h, std::uint64_t total, double q) {
    const auto want = static_cast<std::uint64_t>(q * static_cast<double>(total));
    std::uint64_t seen = 0;
    for (size_t b = 0; b < h.size(); ++b) {
        seen += h[b];
        if (seen > want) return (static_cast<double>(b) + 0.5) * kBucketMicros / 1000.0;
    }
    return static_cast<double>(h.size()) * kBucketMicros / 1000.0;
}

Trial RunTrial(const std::string& kind, int rooms, const ServeSettings& serve, double rate,
               double seconds, bool idle) {
    Trial t;
    Child server = Spawn({"relay_bench", "--serve", kind, std::to_string(serve.loops),
                          std::to_string(serve.batchMicros), std::to_string(rooms),
                          std::to_string(serve.bufferBytes), std::to_string(serve.mallocArenas)});
    const auto portLine = ReadLine(server.out);
    int port = 0;
    if (std::sscanf(portLine.c_str(), "port %d", &port) != 1) return t;
    // Taken before any link exists, as the base from which memory per link is counted.
    const auto [cpu0Idle, rss0] = Usage(server);

    std::vector<Child> loads;
    // 1,000 rooms use 8 processes and 3,000 use 10. The cap at the number of rooms makes sure no
    // process is left without one.
    const int processes = std::min(std::max(kLoadProcesses, rooms / 300), rooms);
    for (int i = 0; i < processes; ++i) {
        // Each range starts where the one before it ends, so no room is lost or doubled by
        // rounding: 250 rooms over 8 processes start at 0, 31, 62, 93 and so on.
        const int first = rooms * i / processes;
        const int count = rooms * (i + 1) / processes - first;
        loads.push_back(Spawn({"relay_bench", "--load", kind, std::to_string(port),
                               std::to_string(first), std::to_string(count), std::to_string(rate),
                               idle ? "idle" : "busy", std::to_string(i)}));
    }
    bool ready = true;
    for (auto& l : loads) ready = ready && ReadLine(l.out) == "ready";
    if (ready) {
        // Read once every load is ready, so the CPU time spent on handshakes and set-up stays out
        // of the cost per message.
        const auto [cpu0, rss1] = Usage(server);
        t.idleKiBPerLink = static_cast<double>(rss1 - rss0) / rooms / (idle ? 1 : 2);
        // One absolute end time for all loads, so they stop together even though each gets its
        // line a little later than the last.
        const auto end = NowNs() + static_cast<std::int64_t>(seconds * 1e9);
        for (auto& l : loads) Tell(l, "go " + std::to_string(end));
        std::vector<std::uint64_t> histogram(kBuckets + 1);
        std::uint64_t total = 0, sent = 0;
        for (auto& l : loads) {
            const auto line = ReadLine(l.out);
            if (line.rfind("stats ", 0) != 0) continue;
            // Skips "stats ". The cast is only there because strtoull wants a plain char pointer
            // for its end position; nothing is written through it.
            char* p = const_cast<char*>(line.c_str()) + 6;
            sent += std::strtoull(p, &p, 10);
            total += std::strtoull(p, &p, 10);
            int bucket = 0;
            unsigned long long count = 0;
            int used = 0;
            // %n stores how many characters were read and does not count in the result, so 2 means
            // a full pair and p can move on to the next one.
            while (std::sscanf(p, " %d:%llu%n", &bucket, &count, &used) == 2) {
                histogram[static_cast<size_t>(bucket)] += count;
                p += used;
            }
        }
        // All stats lines are in by now, so the loads have finished draining and the CPU time for
        // late deliveries is included.
        const auto [cpu1, rss2] = Usage(server);
        t.ok = idle || total > 0;
        if (total > 0) {
            // Cost is per message delivered, not per message sent.
            t.cpuNsPerMessage = static_cast<double>(cpu1 - cpu0) / static_cast<double>(total);
            t.messagesPerSecond = static_cast<double>(total) / seconds;
            t.delivered = static_cast<double>(total) / static_cast<double>(std::max<std::uint64_t>(sent, 1));
            t.p50Ms = Percentile(histogram, total, 0.50);
            t.p99Ms = Percentile(histogram, total, 0.99);
            t.p999Ms = Percentile(histogram, total, 0.999);
        }
        (void)rss2;
    }
    for (auto& l : loads) Finish(l);
    Finish(server);
    return t;
}

// Takes the median of each figure on its own, so the result can combine several trials. Failed
// ones are dropped first, and if none is left the result is not ok. An even number gives the upper
// middle: of four values, the third smallest.
Trial Median(std::vector<Trial> runs) {
    std::erase_if(runs, [](const Trial& t) { return !t.ok; });
    if (runs.empty()) return {};
    auto mid = [&](auto field) {
        std::vector<double> v;
        for (const auto& t : runs) v.push_back(t.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Trial m;
    m.ok = true;
    m.cpuNsPerMessage = mid(&Trial::cpuNsPerMessage);
    m.messagesPerSecond = mid(&Trial::messagesPerSecond);
    m.delivered = mid(&Trial::delivered);
    m.p50Ms = mid(&Trial::p50Ms);
    m.p99Ms = mid(&Trial::p99Ms);
    m.p999Ms = mid(&Trial::p999Ms);
    return m;
}

std::vector<int> Numbers(const std::string& list) {
    std::vector<int> out;
    for (size_t at = 0; at < list.size();) {
        // Without a further comma, find returns npos and min turns it into the end of the list, so
        // the last number is cut the same way and the loop then ends.
        const size_t comma = std::min(list.find(',', at), list.size());
        out.push_back(std::stoi(list.substr(at, comma - at)));
        at = comma + 1;
    }
    return out;
}

struct Sweep {
    std::vector<int> sizes = {250, 500, 750, 1000, 1250, 1500};
    std::vector<int> loops = {1};
    std::vector<std::string> kinds = {"baseline", "relay"};
    int repeats = 1;
    double seconds = 4;
    int batchMicros = -1;
    int bufferBytes = -1;
    int mallocArenas = relay::kRelayMallocArenas;
    bool memory = true;
};

// One ENet host (the bare forwarder, or one link loop) cannot hold more than 2,047 rooms.
constexpr int kBaselineMaxRooms = 2047;

// Runs every size on every server line, printing each trial as it ends, then works out capacity
// from the medians and, unless switched off, measures idle memory.
int Orchestrate(const Sweep& sweep) {
    const double rate = 30;
    std::printf("relay_bench: rooms of 2 copies, %g msg/s each way per room, %d-byte payloads, "
                "%d+ load processes, %gs per trial, median of %d\n\n",
                rate, kPayloadBytes, kLoadProcesses, sweep.seconds, sweep.repeats);
    std::printf("%-9s %5s %6s %10s %12s %9s %8s %8s %8s\n", "server", "loops", "rooms", "msg/s",
                "cpu ns/msg", "delivered", "p50 ms", "p99 ms", "p99.9ms");
    struct Line {
        std::string kind;
        int loops;
    };
    std::vector<Line> lines;
    for (const auto& kind : sweep.kinds) {
        // The forwarder has a single thread, so the list of loop counts does not apply to it.
        if (kind == "baseline") lines.push_back({kind, 1});
        else
            for (int l : sweep.loops) lines.push_back({kind, l});
    }
    // The inner map sorts by room count, so the capacity search below goes upwards whatever order
    // the sizes were given in.
    std::map<std::pair<std::string, int>, std::map<int, Trial>> results;
    for (int rooms : sweep.sizes) {
        // Trials alternate between the servers, so a noisy stretch of a shared machine falls on
        // all of them; each figure is the median of the repeats.
        std::map<std::pair<std::string, int>, std::vector<Trial>> runs;
        for (int r = 0; r < sweep.repeats; ++r)
            for (const auto& line : lines) {
                // A size left out here gets no entry in the results, so it is not mistaken for one
                // that failed.
                if (rooms > kBaselineMaxRooms * line.loops) continue;  // one ENet host per loop
                ServeSettings serve{line.loops, sweep.batchMicros, rooms, sweep.bufferBytes,
                                    sweep.mallocArenas};
                const Trial t = RunTrial(line.kind, rooms, serve, rate, sweep.seconds, false);
                // Failed trials are stored as well: a size where all of them fail then has a
                // median that is not ok and ends the capacity search.
                runs[{line.kind, line.loops}].push_back(t);
                if (!t.ok) {
                    std::printf("%-9s %5d %6d  failed to set up\n", line.kind.c_str(), line.loops,
                                rooms);
                    continue;
                }
                std::printf("%-9s %5d %6d %10.0f %12.0f %8.3f%% %8.2f %8.2f %8.2f\n",
                            line.kind.c_str(), line.loops, rooms, t.messagesPerSecond,
                            t.cpuNsPerMessage, 100 * t.delivered, t.p50Ms, t.p99Ms, t.p999Ms);
                std::fflush(stdout);
            }
        for (auto& [key, list] : runs) results[key][rooms] = Median(list);
    }
    std::printf("\ncapacity (first size with p99 over 10 ms or delivery under 99.9 %%, medians):\n");
    for (const auto& line : lines) {
        const auto& byRooms = results[{line.kind, line.loops}];
        // With 250 and 500 rooms within the limits and 750 not, last is 500 and capacity 750. The
        // search stops at the first size outside the limits, even if a larger one passed.
        int last = 0, capacity = -1;
        for (const auto& [rooms, t] : byRooms) {
            if (!t.Within()) {
                capacity = rooms;
                break;
            }
            last = rooms;
        }
        if (capacity < 0)
            std::printf("%-9s %d loop(s): within the limits up to %d rooms (the largest size run)\n",
                        line.kind.c_str(), line.loops, last);
        else
            std::printf("%-9s %d loop(s): within up to %d rooms, past the limits at %d\n",
                        line.kind.c_str(), line.loops, last, capacity);
    }
    if (sweep.memory)
        for (const auto& kind : sweep.kinds) {
            // An idle load makes one link per room index, so 2,000 rooms mean 2,000 links, which
            // still fit on one ENet host. The rate plays no part, as idle loads skip Traffic.
            const Trial idle = RunTrial(kind, 2000, ServeSettings{1, sweep.batchMicros, 2000, sweep.bufferBytes, sweep.mallocArenas},
                                        rate, 0.1, true);
            std::printf("%-9s idle memory: %.2f KiB per authenticated link (2000 links)\n",
                        kind.c_str(), idle.idleKiBPerLink);
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The children come through main as well. The positions read here must match the argument
    // lists that RunTrial passes to Spawn.
    if (args.size() >= 7 && args[0] == "--serve")
        return Serve(args[1], ServeSettings{std::stoi(args[2]), std::stoi(args[3]),
                                            std::stoi(args[4]), std::stoi(args[5]),
                                            std::stoi(args[6])});
    if (args.size() >= 8 && args[0] == "--load") {
        enet_initialize();
        Load load(args[1], std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]),
                  std::stod(args[5]), args[6] == "idle", std::stoi(args[7]));
        return load.Run();
    }
    Sweep sweep;
    // Flags are read in pairs with their values, so a last flag without a value is ignored.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        const auto& flag = args[i];
        const auto& value = args[i + 1];
        // Naming sizes also turns the idle memory measurement off.
        if (flag == "--rooms") sweep.sizes = Numbers(value), sweep.memory = false;
        else if (flag == "--loops") sweep.loops = Numbers(value);
        else if (flag == "--repeats") sweep.repeats = std::stoi(value);
        else if (flag == "--seconds") sweep.seconds = std::stod(value);
        else if (flag == "--batch-us") sweep.batchMicros = std::stoi(value);
        else if (flag == "--socket-buffer") sweep.bufferBytes = std::stoi(value);
        else if (flag == "--malloc-arenas") sweep.mallocArenas = std::stoi(value);
        else if (flag == "--kinds") {
            sweep.kinds.clear();
            for (size_t at = 0; at <= value.size();) {
                const size_t comma = std::min(value.find(',', at), value.size());
                sweep.kinds.push_back(value.substr(at, comma - at));
                at = comma + 1;
            }
        }
    }
    signal(SIGPIPE, SIG_IGN);  // a child that failed must not take the whole run down
    enet_initialize();
    return Orchestrate(sweep);
}
