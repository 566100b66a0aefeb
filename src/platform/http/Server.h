// platform/http/Server.h — a small HTTP server for the relay and the balancer, on libmicrohttpd.
//
// One thread does everything: it waits on the sockets, reads requests, runs the handlers and the
// tick. Sockets wait without holding a thread, so slow or idle peers cost a connection slot and
// nothing else, and the slots are bounded per address and in all; a request whose head and body
// have not arrived in time is cut off. Handlers must be quick and read only shared-safe state.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct ServerRequest {
    std::string path;
    std::vector<std::string> matches;  // capture groups of the route's pattern, whole match first
    std::string body;
    std::string remoteAddress;
    std::function<std::string(std::string_view)> header;  // by name, any case; "" when absent
};

struct ServerReply {
    ServerReply() = default;
    ServerReply(int status, std::string body, std::string contentType = "application/json")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // When set, sent in place of `body` without a copy (a cached answer).
    std::shared_ptr<const std::string> shared;
};

struct ServerLimits {
    unsigned maxConnections = 512;
    unsigned perAddress = 32;  // many players may share one address behind a carrier's NAT
    // From a connection's start, or the end of its last answer, to its request's last body byte.
    std::chrono::milliseconds requestDeadline{5000};
    unsigned idleSeconds = 10;         // an answer whose reader takes nothing for this long
    unsigned requestsPerConnection = 100;
    std::size_t maxBodyBytes = 1 << 20;
};

class Server {
public:
    using Handler = std::function<ServerReply(const ServerRequest&)>;
    // Why a connection or request was turned away, and from where ("" when not known).
    using RefusalHandler = std::function<void(std::string_view reason, std::string_view address)>;

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Routes are regular expressions over the whole path; set everything before Start.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void SetMaxBodySize(std::size_t bytes);
    void SetLimits(const ServerLimits& limits);
    void OnRefusal(RefusalHandler handler);
    // Runs on the server's thread about every `interval` while it serves.
    void OnTick(std::function<void()> tick, std::chrono::milliseconds interval);

    // Binds an IPv4 address or "localhost" (port 0 takes a free one) and serves; the bound
    // port, or -1.
    int Start(const std::string& host, int port);
    void Stop();
    int Port() const { return port_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = -1;
};

}  // namespace http
