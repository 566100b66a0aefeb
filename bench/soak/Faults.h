// bench/soak/Faults.h — everything a public relay meets besides its healthy rooms, at bounded
// rates and for a bounded time, all to 127.0.0.1: copies that link, churn through rooms and
// vanish (from 127.0.0.3), and from 127.0.0.2 random and truncated messages over ENet and TCP,
// wrong keys, key-less links that fill their pre-key queue and stay alive by heartbeats, half-open TCP sockets and HTTP requests
// sent one byte every 2 s. Runs on a thread of its own until Stop, then closes what it holds.
#pragma once
#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/soak/SoakWire.h"

namespace soak {

class Faults {
public:
    struct Targets {
        int enetPort = 0;             // the ENet relay's link
        int tcpPort = 0;              // the TCP relay's link
        std::vector<int> httpPorts;   // both room lists
    };
    // How many of each were made, and how many of those the relay closed before we did.
    struct Tally {
        int made = 0, closedByRelay = 0;
    };

    static constexpr const char* kTcpWrongKey = "soak-tcp-wrong-key";

    Faults(Targets targets, std::string key) : targets_(std::move(targets)), key_(std::move(key)) {
        wrongKeys_.push_back(kTcpWrongKey);
    }
    ~Faults() { Stop(); }

    void Start() { thread_ = std::thread([this] { Run(); }); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::map<std::string, Tally> Tallies() {
        std::lock_guard lock(mutex_);
        return tallies_;
    }
    std::vector<std::string> WrongKeys() {
        std::lock_guard lock(mutex_);
        return wrongKeys_;
    }
    std::uint64_t GarbageSent() const { return garbage_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Churn, Garbage, WrongKey, Keyless, TcpGarbage, HalfOpen, SlowHttp };
    static const char* Name(Kind k) {
        switch (k) {
            case Kind::Churn: return "churn";
            case Kind::Garbage: return "enet-garbage";
            case Kind::WrongKey: return "wrong-key";
            case Kind::Keyless: return "keyless";
            case Kind::TcpGarbage: return "tcp-garbage";
            case Kind::HalfOpen: return "half-open";
            default: return "slow-http";
        }
    }
    // New ones a second, at most this many at once, and how long each lives.
    struct Rate {
        Kind kind;
        double perSecond;
        int atOnce;
        double lifeSeconds;
    };
    static constexpr Rate kRates[] = {
        {Kind::Churn, 4, 60, 3},        {Kind::Garbage, 4, 40, 2},  {Kind::WrongKey, 1, 10, 5},
        {Kind::Keyless, 2, 40, 20},     {Kind::TcpGarbage, 4, 40, 1}, {Kind::HalfOpen, 2, 40, 20},
        {Kind::SlowHttp, 1, 20, 30},
    };

    struct Fault {
        Kind kind = Kind::Churn;
        Clock::time_point end, nextStep;
        ENetPeer* peer = nullptr;
        int fd = -1;
        bool authenticated = false;
        std::string pending;  // bytes a socket still has to write
        size_t slowAt = 0;    // how much of the slow request went out
    };

    void Run() {
        attack_ = Host("127.0.0.2", 256);
        churn_ = Host("127.0.0.3", 128);
        enet_address_set_host(&relay_, "127.0.0.1");
        relay_.port = static_cast<enet_uint16>(targets_.enetPort);
        std::map<Kind, double> credit;
        auto last = Clock::now();
        while (!stop_) {
            const auto now = Clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            for (const auto& r : kRates) {
                credit[r.kind] += r.perSecond * dt;
                for (; credit[r.kind] >= 1; credit[r.kind] -= 1)
                    if (Live(r.kind) < r.atOnce) Open(r, now);
            }
            Service(attack_);
            Service(churn_);
            Step(now);
            enet_host_flush(attack_);
            enet_host_flush(churn_);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (auto& f : faults_) Close(f);
        faults_.clear();
        enet_host_flush(attack_);
        enet_host_flush(churn_);
        enet_host_destroy(attack_);
        enet_host_destroy(churn_);
    }

    static ENetHost* Host(const char* address, size_t peers) {
        ENetAddress local{};
        enet_address_set_host(&local, address);
        return enet_host_create(&local, peers, 2, 0, 0);
    }

    int Live(Kind k) const {
        int n = 0;
        for (const auto& f : faults_) n += f.kind == k;
        return n;
    }

    void Count(Kind k, bool byRelay) {
        std::lock_guard lock(mutex_);
        auto& t = tallies_[Name(k)];
        (byRelay ? t.closedByRelay : t.made)++;
    }

    void Open(const Rate& r, Clock::time_point now) {
        Fault f;
        f.kind = r.kind;
        f.end = now + std::chrono::milliseconds(static_cast<int>(r.lifeSeconds * 1000));
        f.nextStep = now;
        switch (r.kind) {
            case Kind::Churn:
            case Kind::Garbage:
            case Kind::WrongKey:
            case Kind::Keyless:
                f.peer = enet_host_connect(r.kind == Kind::Churn ? churn_ : attack_, &relay_, 2, 0);
                if (!f.peer) return;
                break;
            case Kind::TcpGarbage: f.fd = Dial(targets_.tcpPort); break;
            case Kind::HalfOpen:
                f.fd = Dial(rng_() % 2 ? targets_.tcpPort : HttpPort());
                break;
            case Kind::SlowHttp: f.fd = Dial(HttpPort()); break;
        }
        if (f.peer == nullptr && f.fd < 0) return;
        if (r.kind == Kind::TcpGarbage) f.pending = TcpGarbage();
        faults_.push_back(f);
        if (faults_.back().peer) faults_.back().peer->data = &faults_.back();
        Count(r.kind, false);
    }

    int HttpPort() { return targets_.httpPorts[rng_() % targets_.httpPorts.size()]; }

    // A non-blocking connect from 127.0.0.2; the socket is written once it is up.
    static int Dial(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 &&
             errno != EINPROGRESS)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void Service(ENetHost* host) {
        ENetEvent e;
        int got = enet_host_service(host, &e, 0);
        while (got > 0) {
            auto* f = static_cast<Fault*>(e.peer->data);
            if (f && e.type == ENET_EVENT_TYPE_CONNECT) OnLinked(*f);
            if (f && e.type == ENET_EVENT_TYPE_DISCONNECT) {
                Count(f->kind, true);
                f->peer = nullptr;
                f->end = Clock::now();
            }
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (f)
                    OnMessage(*f, {reinterpret_cast<const std::byte*>(e.packet->data),
                                   e.packet->dataLength});
                enet_packet_destroy(e.packet);
            }
            got = enet_host_check_events(host, &e);
        }
    }

    void Send(Fault& f, const Bytes& m) {
        if (f.peer)
            enet_peer_send(f.peer, rng_() % 2,
                           enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
    }

    void OnLinked(Fault& f) {
        // Half of the garbage comes before any key, into the relay's pre-key queue.
        if (f.kind == Kind::Garbage && rng_() % 2)
            for (int i = 0; i < 40; ++i) Send(f, Garbage());
        // A key-less link fills what the relay keeps for it before the key (just under 64 KiB).
        if (f.kind == Kind::Keyless) {
            const std::vector<std::byte> payload(32000);
            for (int i = 0; i < 2; ++i) Send(f, SendData(payload, 0));
        }
    }

    void OnMessage(Fault& f, std::span<const std::byte> m) {
        if (m.empty()) return;
        switch (static_cast<OpCodes>(m[0])) {
            case OpCodes::AuthenticationRequest:
                if (f.kind == Kind::Churn || f.kind == Kind::Garbage) Send(f, KeyAnswer(key_));
                if (f.kind == Kind::WrongKey) {
                    const std::string wrong = "soak-wrong-" + std::to_string(rng_());
                    {
                        std::lock_guard lock(mutex_);
                        wrongKeys_.push_back(wrong);
                    }
                    Send(f, KeyAnswer(wrong));
                }
                break;
            case OpCodes::Authenticated:
                f.authenticated = true;
                if (f.kind == Kind::Churn) {
                    // Every other churner joins the room the one before it made (or a code that
                    // is no room); the rest make rooms.
                    if (!churnCode_.empty() && rng_() % 2) {
                        Send(f, Join(rng_() % 4 ? churnCode_ : std::string("ZZZZZ")));
                        churnCode_.clear();
                    } else {
                        Send(f, CreateRoom("churn"));
                    }
                }
                if (f.kind == Kind::Garbage)
                    for (int i = 0; i < 40; ++i) Send(f, Garbage());
                break;
            case OpCodes::RoomCreated: {
                std::int32_t p = 1;
                try {
                    churnCode_ = CRVTools::ReadString(m, p).value_or("");
                } catch (const CRVError&) {
                }
                break;
            }
            default: break;
        }
    }

    // Per fault, every 100 ms: churners send data, key-less links beat, slow requests trickle,
    // sockets write what they hold; whatever has lived its time is closed.
    void Step(Clock::time_point now) {
        for (auto it = faults_.begin(); it != faults_.end();) {
            Fault& f = *it;
            if (now >= f.end) {
                Close(f);
                it = faults_.erase(it);
                continue;
            }
            if (f.fd >= 0 && !f.pending.empty()) {
                const ssize_t n = ::send(f.fd, f.pending.data(), f.pending.size(), MSG_NOSIGNAL);
                if (n > 0) f.pending.erase(0, static_cast<size_t>(n));
            }
            if (now >= f.nextStep) {
                f.nextStep = now + std::chrono::milliseconds(100);
                if (f.kind == Kind::Churn && f.authenticated) {
                    std::byte payload[16] = {};
                    Send(f, SendData(payload, 0));
                }
                if (f.kind == Kind::Keyless) {
                    Send(f, Heartbeat());
                    f.nextStep = now + std::chrono::seconds(2);
                }
                if (f.kind == Kind::SlowHttp) {
                    static const std::string request =
                        "GET /api/compressed/servers/-1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "User-Agent: soak\r\nAccept: */*\r\n\r\n";
                    if (f.slowAt < request.size() &&
                        ::send(f.fd, request.data() + f.slowAt, 1, MSG_NOSIGNAL) == 1)
                        ++f.slowAt;
                    f.nextStep = now + std::chrono::seconds(2);
                }
            }
            ++it;
        }
    }

    void Close(Fault& f) {
        if (f.peer) {
            f.peer->data = nullptr;
            // Half of the churners vanish without a word, as a killed copy does.
            if (f.kind == Kind::Churn && rng_() % 2) enet_peer_reset(f.peer);
            else enet_peer_disconnect_now(f.peer, 0);
        }
        if (f.fd >= 0) ::close(f.fd);
    }

    // One bad relay message: random bytes, a valid message cut short, or a valid one with a
    // length field that claims more than there is.
    Bytes Garbage() {
        garbage_.fetch_add(1);
        Bytes m;
        std::byte payload[24] = {};
        switch (rng_() % 4) {
            case 0: {
                m.resize(1 + rng_() % 300);
                for (auto& b : m) b = static_cast<std::byte>(rng_());
                return m;
            }
            case 1: m = CreateRoom("garbage"); break;
            case 2: m = SendData(payload, static_cast<std::int32_t>(rng_() % 8)); break;
            default: m = Join("ABCDE"); break;
        }
        if (rng_() % 2) {
            m.resize(1 + rng_() % (m.size() - 1));
        } else if (m.size() >= 5) {
            const std::uint32_t claim = 0x7fff0000u + static_cast<std::uint32_t>(rng_() % 0xffff);
            std::memcpy(m.data() + 1, &claim, 4);
        }
        return m;
    }

    // What a TCP garbage socket writes: random bytes, a frame cut short (its header claims more
    // than follows), or whole frames carrying bad messages and a wrong key.
    std::string TcpGarbage() {
        std::string out;
        const auto frame = [&](const Bytes& m, std::uint8_t channel) {
            const auto size = static_cast<std::uint32_t>(m.size());
            out.append(reinterpret_cast<const char*>(&size), 4);
            out.push_back(static_cast<char>(channel));
            out.append(reinterpret_cast<const char*>(m.data()), m.size());
        };
        switch (rng_() % 3) {
            case 0:
                for (int i = 0, n = 1 + static_cast<int>(rng_() % 2000); i < n; ++i)
                    out.push_back(static_cast<char>(rng_()));
                break;
            case 1: {
                frame(Garbage(), 0);
                out.resize(1 + rng_() % out.size());
                break;
            }
            default:
                frame(KeyAnswer(kTcpWrongKey), 0);
                for (int i = 0; i < 20; ++i) frame(Garbage(), static_cast<std::uint8_t>(rng_() % 3));
                break;
        }
        return out;
    }

    Targets targets_;
    std::string key_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mt19937_64 rng_{20261227};
    ENetHost* attack_ = nullptr;
    ENetHost* churn_ = nullptr;
    ENetAddress relay_{};
    std::list<Fault> faults_;
    std::string churnCode_;
    std::atomic<std::uint64_t> garbage_{0};
    std::mutex mutex_;
    std::map<std::string, Tally> tallies_;
    std::vector<std::string> wrongKeys_;
};

}  // namespace soak
