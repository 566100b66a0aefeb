// server/relay/RelayOptions.h — every setting of the relay, with where each comes from:
// built-in defaults, then config/relay.json, then CORVANE_* environment, then flags.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace relay {

struct RelayOptions {
    std::string link = "enet";         // "enet" (reliable UDP) or "tcp"
    int port = 7777;                   // relay link; 0 takes a free port (tests)
    int httpPort = 8080;               // room list; 0 takes a free port, -1 serves none
    std::string bindAddress = "0.0.0.0";
    std::string publicAddress = "127.0.0.1";  // how clients reach us, named in relayInfo
    int region = 1;                           // a CRVRegions value; 1 is NorthAmerica
    std::string authenticationKey;            // the shared key clients answer with; required
    double timeoutSeconds = 10;               // a link silent longer than this is closed
    int maxLinks = 4000;
    int maxRooms = 2048;
    int maxPlayersPerRoom = 16;               // caps the capacity a CreateRoom asks for
    int maxMessageSize = 0;                   // 0: the link transport's own limit
    double authDeadlineSeconds = 5.0;         // a link not authenticated by then is closed
    int maxPendingMessages = 32;              // kept per link before authentication, in order
    int maxPendingBytes = 64 * 1024;          // ...in bytes, per link
    int maxPendingBytesTotal = 4 * 1024 * 1024;  // ...over all links together
    double refusedCloseDelaySeconds = 1.0;    // a wrong key closes the link after this...
    double refusedDelayMaxSeconds = 30.0;     // ...doubled per recent failure from one address
    int failedJoinsPerWindow = 5;             // joins that may fail per link...
    double failedJoinWindowSeconds = 10.0;    // ...in this window before joins are refused
    std::string balancerUrl;                  // "http://host:port"; empty: not registered
    std::string balancerKey;                  // the balancer's own key, never given to clients
    double announceIntervalSeconds = 3.0;
    bool allowShippedKey = false;             // announce with the repository's key beyond loopback
    // Direct paths between a room's host and a joiner, both off unless asked for: then the relay
    // relays everything, as it always did. directConnect offers the host's local address to a
    // joiner on the same public address; natPunch opens the punch port, asks every copy to punch
    // and offers punched paths to rooms that want them.
    bool directConnect = false;
    bool natPunch = false;
    int punchPort = 7776;                     // UDP; 0 takes a free port (tests)
    // Kernel buffers asked for each way on the ENet and punch sockets (0: the system's own); the
    // kernel grants at most net.core.rmem_max / wmem_max.
    int socketBufferBytes = 4 * 1024 * 1024;
    // Link loops, each its own thread and socket on the link port; 0: one per core. Never more
    // than the machine has cores.
    int linkLoops = 0;
    // Unless a turn left datagrams waiting, a loop starts its next this long after the last
    // began (0: at once). A quarter less CPU per message at light load than 250, for p99
    // ~1.5 ms instead of ~0.8.
    int batchWindowMicros = 1000;

    int LinkLoopCount() const;

    // Reads the layers in order; throws std::runtime_error with a readable message (naming the
    // file or the setting) on a bad file, variable or flag. `--help` prints and returns nullopt.
    static std::optional<RelayOptions> FromCommandLine(int argc, char** argv);
    void Validate() const;
};

}  // namespace relay
