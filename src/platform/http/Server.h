// platform/http/Server.h — a small HTTP server on its own threads, for the relay and balancer.
// Handlers run on the server's worker threads: they must only read state that is safe to share.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

class Server {
public:
    using Handler = std::function<ServerReply(const ServerRequest&)>;

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Routes are regular expressions over the whole path; add them before Start.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void SetMaxBodySize(std::size_t bytes);

    // Binds (port 0 takes a free one) and serves on a thread of its own; the bound port, or -1.
    int Start(const std::string& host, int port);
    void Stop();
    int Port() const { return port_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace http
