// relay_http_bench — the relay's HTTP room list under load, measured on a real corvane-relay
// process: CPU per GET of the full list, resident memory after bursts of concurrent GETs, and the
// latency of a good GET while slow and idle sockets from other addresses hold connections.
//
//   relay_http_bench [--relay PATH] [--rooms 1000] [--bursts 5] [--clients 64] [--gets 1000]
//
// PATH defaults to the corvane-relay of this build, so an older build can be measured the same
// way. Rooms are made over TCP links by this process; the relay's figures (/proc) are its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/Client.h"
#include "tests/server/SlowSockets.h"
#include "tests/server/relay/RelayTestClient.h"

namespace {

// Spawn hands this key to the relay and MakeRooms answers every link's key request with it, so
// both ends must use the same one.
constexpr const char* kKey = "bench hay key";
using Clock = std::chrono::steady_clock;

// Both ports stay 0 until Spawn has read them from the relay's log; main takes port 0 to mean that
// the relay did not start.
struct Relay {
    pid_t pid = -1;
    int port = 0;
    int httpPort = 0;
};

// Starts the relay as a child with its stderr on a pipe, then blocks until the log line naming
// both ports arrives or the pipe ends. The ports are asked for as 0, so that line is how the bench
// learns the real ones.
Relay Spawn(const std::string& program, int rooms) {
    int err[2];
    if (pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        // 100 more than the rooms to be made, used for both limits: 1000 rooms give 1100 links and
        // 1100 rooms.
        const std::string links = std::to_string(rooms + 100);
        execl(program.c_str(), program.c_str(), "--link", "tcp", "--port", "0", "--http-port", "0",
              "--bind-address", "127.0.0.1", "--auth-key", kKey, "--max-links", links.c_str(),
              "--max-rooms", links.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit leaves the parent's copied stdio buffers
        // unflushed, and the closing pipe ends the parent's read loop with port still 0.
        _exit(127);
    }
    // While the parent held this write end, fgets would never see the end of the log, and a relay
    // that died early would hang the bench.
    close(err[1]);
    FILE* log = fdopen(err[0], "r");
    Relay r{pid, 0, 0};
    char line[512];
    const std::regex listening(R"(listening on tcp port (\d+), room list on port (\d+))");
    while (r.port == 0 && std::fgets(line, sizeof line, log)) {
        std::cmatch m;
        if (std::regex_search(line, m, listening)) {
            r.port = std::stoi(m[1]);
            r.httpPort = std::stoi(m[2]);
        }
    }
    // Keep draining the relay's log so it never blocks on a full pipe.
    std::thread([log] {
        char rest[512];
        while (std::fgets(rest, sizeof rest, log)) {
        }
    }).detach();
    return r;
}

// A number field of /proc/PID/status ("VmRSS:" in KiB, "Threads:").
double StatusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        // The key is the first word of a line, colon included, so the field must be passed with
        // its colon. Other lines are skipped whole. A missing field or a process that is gone
        // gives 0.
        if (key == field) {
            double value = 0;
            in >> value;
            return value;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

double RssMiB(pid_t pid) { return StatusField(pid, "VmRSS:") / 1024.0; }
int Threads(pid_t pid) { return static_cast<int>(StatusField(pid, "Threads:")); }

// User plus system CPU seconds of the process so far.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The second field is the command name in parentheses and may itself hold spaces or a ')', so
    // the text is cut after the last one. The first word left is field 3, which is why the count
    // below starts at 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    // Fields 14 and 15 are in clock ticks: at 100 ticks a second, 150 user and 50 system ticks
    // make 2.0 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

http::Response GetList(int port, std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
    return http::Client::Get({"127.0.0.1", port, "/api/compressed/servers/-1", {}, timeout});
}

// Texts of 256 random letters, so the list compresses as real names would not help it to.
std::string RandomText(std::mt19937& rng) {
    std::string text(256, ' ');
    // The 58 codes run from 'A' (65) to 'z' (122), one byte each.
    for (auto& c : text) c = static_cast<char>('A' + rng() % 58);
    return text;
}

// The clients are left in the caller's vector, which must outlive the measurements because it
// holds the rooms' links open. False means that some link got no key request or no room before
// PumpUntil gave up.
bool MakeRooms(int port, int count, std::vector<std::unique_ptr<relaytest::RelayTestClient>>& hosts) {
    // A fixed seed gives the same texts on every run, so list sizes can be compared between relay
    // builds.
    std::mt19937 rng(5);
    for (int i = 0; i < count; ++i)
        hosts.push_back(std::make_unique<relaytest::RelayTestClient>("tcp", port));
    std::vector<relaytest::RelayTestClient*> all;
    for (auto& h : hosts) all.push_back(h.get());
    if (!relaytest::PumpUntil(all, [&] {
            for (auto* h : all)
                if (!h->Has(OpCodes::AuthenticationRequest)) return false;
            return true;
        }, 60))
        return false;
    for (auto* h : all) {
        h->Authenticate(kKey);
        // Three texts of 256 make 768 characters a room, or 768,000 for 1000 rooms before
        // compression.
        const std::string name = RandomText(rng), data = RandomText(rng), version = RandomText(rng);
        h->Send([&](auto d, auto& p) {
            relaytest::RelayTestClient::Code(d, p, OpCodes::CreateRoom);
            CRVTools::WriteInt(d, p, 4);
            CRVTools::WriteString(d, p, name);
            CRVTools::WriteBool(d, p, true);
            CRVTools::WriteString(d, p, data);
            CRVTools::WriteBool(d, p, false);
            CRVTools::WriteString(d, p, "0.0.0.0");
            CRVTools::WriteBool(d, p, false);
            CRVTools::WriteInt(d, p, 1);
            CRVTools::WriteInt(d, p, -1);
            CRVTools::WriteString(d, p, version);
        });
    }
    // One missing room would shorten the list and skew each figure taken from it, so all of them
    // must be confirmed.
    return relaytest::PumpUntil(all, [&] {
        for (auto* h : all)
            if (!h->Has(OpCodes::RoomCreated)) return false;
        return true;
    }, 60);
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = std::string(PD_BINARY_DIR) + "/corvane-relay";
    int rooms = 1000, bursts = 5, clients = 64, gets = 1000;
    // Options are read in pairs of name and value. An unknown name is passed over with its value,
    // and a last name without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--relay") program = argv[i + 1];
        if (a == "--rooms") rooms = std::stoi(argv[i + 1]);
        if (a == "--bursts") bursts = std::stoi(argv[i + 1]);
        if (a == "--clients") clients = std::stoi(argv[i + 1]);
        if (a == "--gets") gets = std::stoi(argv[i + 1]);
    }
    // Without this, writing to a connection the other end has closed could kill the bench. An
    // ignored signal stays ignored across exec, so the relay starts with it too.
    signal(SIGPIPE, SIG_IGN);
    const Relay relay = Spawn(program, rooms);
    if (relay.port == 0) {
        std::fprintf(stderr, "the relay did not start: %s\n", program.c_str());
        return 1;
    }
    std::printf("relay %s, %d rooms\n", program.c_str(), rooms);
    std::printf("rss at start: %.1f MiB\n", RssMiB(relay.pid));

    std::vector<std::unique_ptr<relaytest::RelayTestClient>> hosts;
    if (!MakeRooms(relay.port, rooms, hosts)) {
        std::fprintf(stderr, "rooms were not made\n");
        kill(relay.pid, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the list is republished
    const auto probe = GetList(relay.httpPort);
    std::printf("rss with rooms: %.1f MiB; list body %zu bytes\n", RssMiB(relay.pid),
                probe.body.size());

    const int sequential = 200;
    // Read after the probe, so that GET is not counted. Only CPU time is compared, not waiting:
    // 0.5 s over 200 GETs prints as 2.50 ms.
    const double cpu0 = CpuSeconds(relay.pid);
    for (int i = 0; i < sequential; ++i) GetList(relay.httpPort);
    std::printf("relay CPU per GET of the full list: %.2f ms (%d sequential GETs)\n",
                (CpuSeconds(relay.pid) - cpu0) * 1000.0 / sequential, sequential);

    for (int b = 0; b < bursts; ++b) {
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                for (int i = 0; i < gets / clients; ++i)
                    if (!GetList(relay.httpPort, std::chrono::milliseconds(10000)).Ok()) ++failed;
            });
        // All clients must finish before the figures are read; the threads also hold references to
        // this burst's locals.
        for (auto& t : threads) t.join();
        std::printf("after burst %d (%d clients, %d GETs, %d failed): rss %.1f MiB, %d threads\n",
                    b + 1, clients, gets, failed.load(), RssMiB(relay.pid), Threads(relay.pid));
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::printf("5 s after the bursts: rss %.1f MiB\n", RssMiB(relay.pid));

    {
        // Both groups stay in scope until the timed GET is done, and use other loopback addresses
        // than the relay's own 127.0.0.1.
        attack::SlowSockets slow(relay.httpPort, "127.0.0.2", 0, 20);
        attack::SlowSockets idle(relay.httpPort, "127.0.0.3", 100, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = Clock::now();
        const auto r = GetList(relay.httpPort);
        std::printf("first good GET with 20 slow + 100 idle sockets: %s after %.0f ms\n",
                    r.Ok() ? "answered" : "failed",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    hosts.clear();
    kill(relay.pid, SIGTERM);
    // Reaps the child, so the relay is gone before the bench returns; its exit status is not
    // looked at.
    waitpid(relay.pid, nullptr, 0);
    return 0;
}
