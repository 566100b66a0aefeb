// tests/server/SlowSockets.h — a stranger's sockets against an HTTP port on loopback: idle ones
// that connect and say nothing, and slow ones that send a request head one byte at a time.
// Each socket binds a loopback source address of its own choosing (127.0.0.x), so a test can
// tell an attacker's address from the good client's 127.0.0.1.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace attack {

inline int ConnectFrom(const std::string& source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed `fd`: a read that finds the end (or a reset) within `seconds`.
inline bool ClosedByPeer(int fd, double seconds) {
    timeval tv{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<long>(seconds)) * 1e6)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
    }
    return false;
}

// `idle` sockets that only connect, and `slow` ones that send "GET / HTTP/1.1\r\n..." one byte
// every `byteEvery`, all from `source`; closed when the object goes.
class SlowSockets {
public:
    SlowSockets(int port, const std::string& source, int idle, int slow,
                std::chrono::milliseconds byteEvery = std::chrono::milliseconds(2000)) {
        for (int i = 0; i < idle; ++i) Keep(ConnectFrom(source, port), idle_);
        for (int i = 0; i < slow; ++i) Keep(ConnectFrom(source, port), slow_);
        dripper_ = std::thread([this, byteEvery] {
            const std::string head = "GET /api/join/ HTTP/1.1\r\nHost: x\r\nx-Pad: ";
            for (std::size_t at = 0; !stop_; ++at) {
                const char c = at < head.size() ? head[at] : 'a';
                for (int fd : slow_) send(fd, &c, 1, MSG_NOSIGNAL);
                const auto until = std::chrono::steady_clock::now() + byteEvery;
                while (!stop_ && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~SlowSockets() {
        stop_ = true;
        dripper_.join();
        for (int fd : idle_) close(fd);
        for (int fd : slow_) close(fd);
    }
    SlowSockets(const SlowSockets&) = delete;
    SlowSockets& operator=(const SlowSockets&) = delete;

    const std::vector<int>& Idle() const { return idle_; }
    const std::vector<int>& Slow() const { return slow_; }

private:
    static void Keep(int fd, std::vector<int>& into) {
        if (fd >= 0) into.push_back(fd);
    }
    std::vector<int> idle_;
    std::vector<int> slow_;
    std::atomic<bool> stop_{false};
    std::thread dripper_;
};

}  // namespace attack
