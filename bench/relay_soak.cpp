// relay_soak — a real corvane-relay (and a second one on TCP links) under a long mixed load:
// healthy rooms sending numbered messages both ways while faults come and go (see
// soak/Faults.h). Every 30 s it prints each relay's resident memory, its link count (from the
// relay's own announcements to a stand-in balancer), delivered/sent of the healthy rooms and how
// long one room-list request took (5 s at most).
//
// Passes when no relay crashed, every healthy message arrived in order, each relay's memory is
// back within 10% of its start once the faults have stopped (start: after 30 s of healthy load;
// both figures the median of 10 samples), and no log line holds a key.
// Everything goes to 127.0.0.0/8; the run stops by itself.
//
//   relay_soak [--seconds 600] [--rooms 200] [--tcp-rooms 20] [--rate 30] [--relay PATH]
//              [--faults off]   (the healthy rooms alone, to compare memory against)
#include <enet/enet.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/soak/EnetLinks.h"
#include "bench/soak/Faults.h"
#include "bench/soak/HealthyRooms.h"
#include "bench/soak/RelayProcess.h"
#include "bench/soak/TcpLinks.h"
#include "platform/http/Client.h"
#include "platform/http/Server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "soak client key 7f3a9c";
constexpr const char* kBalancerKey = "soak balancer key 52be11";
constexpr double kReportSeconds = 30;
constexpr double kRssSlack = 1.10;
constexpr int kWarmUpSeconds = 30;
constexpr int kRssSampleSeconds = 10;  // start and end memory: the median of one sample a second

// Stands in for the balancer: takes the relays' announcements and keeps their link counts.
class LinkCounts {
public:
    bool Start() {
        server_.SetMaxBodySize(16 << 20);
        server_.Post("/api/relays/?", [this](const http::ServerRequest& r) {
            if (r.header("x-Balancer-Key") != kBalancerKey) return http::ServerReply{403, "", "text/plain"};
            try {
                const auto doc = nlohmann::json::parse(r.body);
                std::lock_guard lock(mutex_);
                links_[doc.at("relayInfo").at("port").get<int>()] = doc.value("links", -1);
            } catch (const std::exception&) {
            }
            return http::ServerReply{200, "{}", "application/json"};
        });
        return server_.Start("127.0.0.1", 0) > 0;
    }
    int Port() const { return server_.Port(); }
    int Links(int relayPort) {
        std::lock_guard lock(mutex_);
        auto it = links_.find(relayPort);
        return it == links_.end() ? -1 : it->second;
    }
    void Stop() { server_.Stop(); }

private:
    http::Server server_;
    std::mutex mutex_;
    std::map<int, int> links_;
};

struct Relay {
    std::unique_ptr<RelayProcess> process;
    std::vector<std::unique_ptr<soak::HealthyRooms>> rooms;
    long startRss = 0;

    soak::HealthyRooms::Totals Sum() const {
        soak::HealthyRooms::Totals t;
        for (const auto& r : rooms) {
            const auto s = r->Sum();
            t.sent += s.sent;
            t.delivered += s.delivered;
            t.outOfOrder += s.outOfOrder;
        }
        return t;
    }
};

// Milliseconds one room-list request took, or -1 when it failed or timed out.
double ListMs(int port) {
    http::Request request;
    request.host = "127.0.0.1";
    request.port = port;
    request.path = "/api/compressed/servers/-1";
    const auto start = Clock::now();
    if (!http::Client::Get(request).Ok()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::map<std::string, long> MedianRss(std::map<std::string, Relay>& relays) {
    std::map<std::string, std::vector<long>> samples;
    for (int i = 0; i < kRssSampleSeconds; ++i) {
        for (auto& [name, r] : relays) samples[name].push_back(r.process->RssKiB());
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::map<std::string, long> median;
    for (auto& [name, v] : samples) {
        std::sort(v.begin(), v.end());
        median[name] = v[v.size() / 2];
    }
    return median;
}

std::string Arg(const std::vector<std::string>& args, const std::string& name, std::string fallback) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const double seconds = std::stod(Arg(args, "--seconds", "600"));
    const int rooms = std::stoi(Arg(args, "--rooms", "200"));
    const int tcpRooms = std::stoi(Arg(args, "--tcp-rooms", "20"));
    const double rate = std::stod(Arg(args, "--rate", "30"));
    const std::string binary = Arg(args, "--relay", PD_BINARY_DIR "/corvane-relay");
    const bool withFaults = Arg(args, "--faults", "on") != "off";
    // Faults for the first part; the rest is quiet, so memory has time to come back.
    const double quiet = std::max(40.0, seconds / 5);
    const double faultSeconds = std::max(0.0, seconds - quiet);
    signal(SIGPIPE, SIG_IGN);
    alarm(static_cast<unsigned>(seconds) + 300);  // the run ends whatever happens
    enet_initialize();

    std::string pattern = (std::filesystem::temp_directory_path() / "relay-soak-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    LinkCounts counts;
    if (!counts.Start()) return 3;
    const std::string balancer = "http://127.0.0.1:" + std::to_string(counts.Port());

    std::vector<std::string> failures;
    std::map<std::string, Relay> relays;
    for (const std::string link : {"enet", "tcp"}) {
        auto& r = relays[link];
        r.process = std::make_unique<RelayProcess>(binary, folder, "relay-" + link);
        if (!r.process->Start({"--link", link, "--port", "0", "--http-port", "0", "--bind-address",
                               "127.0.0.1", "--balancer", balancer},
                              kKey, kBalancerKey)) {
            std::fprintf(stderr, "relay_soak: the %s relay did not start; its log:\n%s\n",
                         link.c_str(), r.process->Log().c_str());
            return 3;
        }
    }
    const int port = relays["enet"].process->Port();
    const int tcpPort = relays["tcp"].process->Port();
    // Two threads carry the ENet rooms, so the load is never what limits them.
    for (int half : {0, 1}) {
        const int n = rooms / 2 + (half ? rooms % 2 : 0);
        relays["enet"].rooms.push_back(std::make_unique<soak::HealthyRooms>(
            std::make_unique<soak::EnetLinks>(static_cast<size_t>(n) * 2, port), n, rate, kKey));
    }
    relays["tcp"].rooms.push_back(std::make_unique<soak::HealthyRooms>(
        std::make_unique<soak::TcpLinks>(static_cast<size_t>(tcpRooms) * 2, tcpPort), tcpRooms,
        rate, kKey));
    for (auto& [name, r] : relays)
        for (auto& h : r.rooms) h->Start();
    for (auto& [name, r] : relays)
        for (auto& h : r.rooms)
            if (!h->WaitReady()) {
                std::fprintf(stderr, "relay_soak: the %s rooms did not all pair up\n", name.c_str());
                return 3;
            }
    for (auto& [name, r] : relays)
        for (auto& h : r.rooms) h->SetSending(true);
    std::printf("relay_soak: %d ENet rooms and %d TCP rooms at %g msg/s each way; faults for %.0f s, "
                "then %.0f s quiet\n",
                rooms, tcpRooms, rate, faultSeconds, quiet);
    // The relay's memory under the healthy load alone levels off within half a minute; the
    // start figure is taken then.
    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds - kRssSampleSeconds));
    for (const auto& [name, rss] : MedianRss(relays)) relays[name].startRss = rss;

    soak::Faults faults({port, tcpPort,
                         {relays["enet"].process->HttpPort(), relays["tcp"].process->HttpPort()}},
                        kKey);
    if (withFaults) faults.Start();
    bool faulting = withFaults;
    std::printf("%6s %-7s %9s %6s %22s %8s %9s %6s %22s %8s\n", "t s", "phase", "enet MiB",
                "links", "enet delivered/sent", "list ms", "tcp MiB", "links", "tcp delivered/sent",
                "list ms");
    const auto start = Clock::now();
    for (double t = 0;; t += kReportSeconds) {
        t = std::min(t, seconds);
        while (Clock::now() < start + std::chrono::duration<double>(t)) {
            if (faulting && Clock::now() >= start + std::chrono::duration<double>(faultSeconds)) {
                faults.Stop();
                faulting = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::printf("%6.0f %-7s", t, faulting ? "faults" : "quiet");
        for (auto& [name, r] : relays) {
            const auto sum = r.Sum();
            const long rss = r.process->RssKiB();
            const double ms = ListMs(r.process->HttpPort());
            std::printf(" %9.1f %6d %22s %8s", rss / 1024.0,
                        counts.Links(r.process->Port()),
                        (std::to_string(sum.delivered) + "/" + std::to_string(sum.sent)).c_str(),
                        ms < 0 ? "failed" : std::to_string(static_cast<int>(ms)).c_str());
            if (!r.process->Alive()) failures.push_back("the " + name + " relay died");
        }
        std::printf("\n");
        std::fflush(stdout);
        if (t >= seconds || !failures.empty()) break;
    }
    faults.Stop();

    std::map<std::string, long> endRss = MedianRss(relays);
    for (auto& [name, r] : relays)
        for (auto& h : r.rooms) h->SetSending(false);
    std::this_thread::sleep_for(std::chrono::seconds(5));  // what is under way arrives
    for (auto& [name, r] : relays) {
        for (auto& h : r.rooms) {
            h->Finish();
            if (h->Incomplete() || h->Lost())
                failures.push_back(name + " rooms: " + std::to_string(h->Incomplete()) +
                                   " copies missed messages, " + std::to_string(h->Lost()) +
                                   " links or places lost");
        }
        const auto sum = r.Sum();
        std::printf("%s: delivered %llu of %llu sent, %llu out of order; RSS %.1f MiB at the start, "
                    "%.1f MiB at the end\n",
                    name.c_str(), static_cast<unsigned long long>(sum.delivered),
                    static_cast<unsigned long long>(sum.sent),
                    static_cast<unsigned long long>(sum.outOfOrder), r.startRss / 1024.0,
                    endRss[name] / 1024.0);
        if (endRss[name] > r.startRss * kRssSlack)
            failures.push_back(name + " relay memory did not come back within 10% of its start");
    }
    std::printf("faults (made / closed by the relay first):");
    for (const auto& [kind, tally] : faults.Tallies())
        std::printf(" %s %d/%d", kind.c_str(), tally.made, tally.closedByRelay);
    std::printf("; %llu bad messages\n", static_cast<unsigned long long>(faults.GarbageSent()));

    std::vector<std::string> keys = faults.WrongKeys();
    keys.push_back(kKey);
    keys.push_back(kBalancerKey);
    for (auto& [name, r] : relays) {
        if (!r.process->Stop())
            failures.push_back("the " + name + " relay did not stop cleanly (status " +
                               std::to_string(r.process->ExitStatus()) + ")");
        const std::string log = r.process->Log();
        size_t lines = 0;
        for (char c : log) lines += c == '\n';
        std::printf("%s relay log: %zu lines\n", name.c_str(), lines);
        for (const auto& key : keys)
            if (log.find(key) != std::string::npos)
                failures.push_back("the " + name + " relay logged a key");
    }
    counts.Stop();

    if (failures.empty()) {
        std::filesystem::remove_all(folder);
        std::printf("relay_soak: PASS\n");
        return 0;
    }
    for (const auto& f : failures) std::printf("relay_soak: FAIL: %s\n", f.c_str());
    std::printf("relay_soak: logs kept in %s\n", folder.c_str());
    return 1;
}
