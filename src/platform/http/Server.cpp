#include "platform/http/Server.h"

#include <httplib.h>

#include <atomic>

namespace http {

struct Server::Impl {
    httplib::Server server;
    std::atomic<bool> finished{false};
};

namespace {

httplib::Server::Handler Wrap(Server::Handler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        ServerRequest request;
        request.path = req.path;
        for (const auto& m : req.matches) request.matches.push_back(m.str());
        request.body = req.body;
        request.remoteAddress = req.remote_addr;
        request.header = [&req](std::string_view name) {
            return req.get_header_value(std::string(name));
        };
        ServerReply reply;
        try {
            reply = handler(request);
        } catch (const std::exception& e) {
            reply = {500, "internal error", "text/plain"};
        }
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);
    };
}

}  // namespace

Server::Server() : impl_(std::make_unique<Impl>()) {
    impl_->server.set_keep_alive_max_count(20);
    impl_->server.set_read_timeout(5, 0);
    impl_->server.set_write_timeout(5, 0);
    impl_->server.set_payload_max_length(1 << 20);
}

Server::~Server() { Stop(); }

void Server::Get(const std::string& pattern, Handler handler) {
    impl_->server.Get(pattern, Wrap(std::move(handler)));
}

void Server::Post(const std::string& pattern, Handler handler) {
    impl_->server.Post(pattern, Wrap(std::move(handler)));
}

void Server::SetMaxBodySize(std::size_t bytes) { impl_->server.set_payload_max_length(bytes); }

int Server::Start(const std::string& host, int port) {
    if (thread_.joinable()) return port_;
    if (port == 0) {
        port_ = impl_->server.bind_to_any_port(host);
    } else {
        port_ = impl_->server.bind_to_port(host, port) ? port : -1;
    }
    if (port_ <= 0) {
        port_ = -1;
        return -1;
    }
    impl_->finished = false;
    thread_ = std::thread([this] {
        impl_->server.listen_after_bind();
        impl_->finished = true;
    });
    // A stop that came before the loop runs would be lost, so wait until it serves.
    while (!impl_->server.is_running() && !impl_->finished) std::this_thread::yield();
    return port_;
}

void Server::Stop() {
    if (!thread_.joinable()) return;
    impl_->server.stop();
    thread_.join();
}

}  // namespace http
