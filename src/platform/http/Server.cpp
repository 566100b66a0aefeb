/*
 * Runs an HTTP server on one thread that drives libmicrohttpd from outside. Start opens the daemon
 * and launches Loop, which waits on MHD's epoll descriptor, lets MHD_run call back into
 * OnConnection, OnRequest and OnCompleted, then cuts off late requests and runs the tick. A
 * Connection carries the deadline across requests, while a Pending serves one request and collects
 * its body until Handle can call the route's handler. That thread reads routes, limits and
 * handlers without a lock, so they must be set before Start.
 */
#include "platform/http/Server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>
#include <unordered_set>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait between turns of the loop, so the tick, the deadlines and a stop stay timely.
constexpr int kMaxWaitMs = 50;
constexpr unsigned kListenBacklog = 64;
// Room for one request head and MHD's buffers; a longer head is refused by MHD.
constexpr std::size_t kConnectionMemory = 32 * 1024;

struct Route {
    std::string method;
    std::regex pattern;
    Server::Handler handler;
};

// One TCP connection, from MHD's start notice to its close notice.
struct Connection {
    int fd = -1;
    std::string address;
    Clock::time_point deadline = Clock::time_point::max();  // for the request being read
    unsigned requests = 0;
};

// One request while its body arrives.
struct Pending {
    // Points into Impl::routes, so that vector must not grow while requests are in flight; null
    // leads to a 404.
    const Route* route = nullptr;
    std::string body;
    bool tooLarge = false;
};

// Gives "" for anything but IPv4, which callers pass on as an unknown address.
std::string AddressText(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return "";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

struct Server::Impl {
    std::vector<Route> routes;
    ServerLimits limits;
    RefusalHandler onRefusal;
    std::function<void()> tick;
    std::chrono::milliseconds tickInterval{1000};

    MHD_Daemon* daemon = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::unordered_set<Connection*> connections;  // touched on the server thread only

    void Refuse(std::string_view reason, std::string_view address) {
        if (onRefusal) onRefusal(reason, address);
    }

    static Connection* Of(MHD_Connection* connection) {
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    void Loop() {
        const auto* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
        // poll ignores a descriptor of -1, so without epoll info the loop still turns on its
        // time-out alone.
        pollfd wait{info ? info->epoll_fd : -1, POLLIN, 0};
        auto nextTick = Clock::now() + tickInterval;
        while (!stopping) {
            int waitMs = kMaxWaitMs;
            MHD_UNSIGNED_LONG_LONG mhdMs = 0;
            // MHD's own time-out can shorten the wait but not stretch it: 12 ms gives 12, 3000 ms
            // leaves 50.
            if (MHD_get_timeout(daemon, &mhdMs) == MHD_YES && mhdMs < static_cast<unsigned>(waitMs))
                waitMs = static_cast<int>(mhdMs);
            poll(&wait, 1, waitMs);
            MHD_run(daemon);
            const auto now = Clock::now();
            CutOffLateRequests(now);
            if (tick && now >= nextTick) {
                tick();
                // Counted from now, not from the time it was due, so a delayed tick is not
                // followed by a burst: with a 1000 ms interval, a tick run at 1040 puts the next
                // at 2040.
                nextTick = now + tickInterval;
            }
        }
    }

    // A request that has not fully arrived by its deadline loses its connection. MHD has no
    // call for that, so the socket is shut down and MHD closes it on its next turn; this runs
    // between MHD's turns on its own thread, so every connection listed is still open.
    void CutOffLateRequests(Clock::time_point now) {
        for (Connection* c : connections) {
            if (now < c->deadline) continue;
            // Clears the deadline so that the same connection is not shut down and reported again
            // before MHD closes it.
            c->deadline = Clock::time_point::max();
            shutdown(c->fd, SHUT_RDWR);
            Refuse("request not received in time", c->address);
        }
    }

    static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* c = new Connection;
            if (const auto* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                c->fd = fd->connect_fd;
            if (const auto* a = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
                c->address = AddressText(a->client_addr);
            c->deadline = Clock::now() + self->limits.requestDeadline;
            self->connections.insert(c);
            *socketContext = c;
        } else {
            // The close notice: the pointer must leave the set along with the delete, or
            // CutOffLateRequests would walk a dangling one.
            auto* c = static_cast<Connection*>(*socketContext);
            self->connections.erase(c);
            delete c;
            *socketContext = nullptr;
        }
    }

    static void OnCompleted(void* cls, MHD_Connection* connection, void** requestContext,
                            MHD_RequestTerminationCode) {
        auto* self = static_cast<Impl*>(cls);
        delete static_cast<Pending*>(*requestContext);
        *requestContext = nullptr;
        // The next request's head, and an idle keep-alive, have the same time to arrive.
        if (Connection* c = Of(connection)) c->deadline = Clock::now() + self->limits.requestDeadline;
    }

    // MHD's log lines go out through the refusal handler, cut to 255 characters and without an
    // address. Those logged inside MHD_start_daemon arrive on the thread that called Start.
    static void OnLog(void* cls, const char* format, va_list args) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        std::string_view line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '.')) line.remove_suffix(1);
        static_cast<Impl*>(cls)->Refuse(line, "");
    }

    // Returns the first route that fits, so where patterns overlap the order of registration
    // decides.
    const Route* Find(std::string_view method, const std::string& path) const {
        for (const auto& r : routes)
            if (r.method == method && std::regex_match(path, r.pattern)) return &r;
        return nullptr;
    }

    static MHD_Result Answer(MHD_Connection* connection, const ServerReply& reply, bool close) {
        MHD_Response* response;
        if (reply.shared) {
            // A heap copy of the shared_ptr keeps the string alive until MHD has finished with the
            // response, since reply itself may be gone by then; the free callback drops it.
            auto* keep = new std::shared_ptr<const std::string>(reply.shared);
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                reply.shared->size(), const_cast<char*>(reply.shared->data()),
                [](void* p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
            if (!response) delete keep;
        } else {
            response = MHD_create_response_from_buffer(
                reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
        }
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
        if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued =
            MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
        // Gives up our own reference; a queued response holds another until it is sent.
        MHD_destroy_response(response);
        return queued;
    }

    // MHD calls this repeatedly for one request: once with the head, then for each piece of body,
    // and at last with *uploadSize at 0, when the answer is due. MHD_YES without a queued answer
    // asks for more, and MHD_NO closes the connection.
    MHD_Result Handle(MHD_Connection* connection, const char* url, const char* method,
                      const char* upload, size_t* uploadSize, void** requestContext) {
        Connection* c = Of(connection);
        const std::string address = c ? c->address : "";
        auto* pending = static_cast<Pending*>(*requestContext);
        if (!pending) {
            // The head is in: find the route and refuse an announced body over the cap early.
            pending = new Pending;
            *requestContext = pending;
            pending->route = Find(method, url);
            const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            // With the default cap of 1048576, a Content-Length of 2000000 sets tooLarge and falls
            // through to the 413 below before the body is read.
            if (length && std::strtoull(length, nullptr, 10) > limits.maxBodyBytes)
                pending->tooLarge = true;
            if (!pending->tooLarge) return MHD_YES;
        }
        if (*uploadSize > 0) {
            // Catches a body that came with no announced length, such as a chunked one: 1048000
            // bytes held plus 1000 more pass 1048576. An exact fit is accepted.
            if (pending->body.size() + *uploadSize > limits.maxBodyBytes) {
                // MHD cannot answer in the middle of a body: the connection is closed.
                Refuse("body too large", address);
                return MHD_NO;
            }
            pending->body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }

        if (c) c->deadline = Clock::time_point::max();  // the answer is MHD's to send now
        // Counts this request first, so with a limit of 100 the hundredth answer carries
        // Connection: close.
        const bool last = c && ++c->requests >= limits.requestsPerConnection;
        if (pending->tooLarge) {
            Refuse("body too large", address);
            return Answer(connection, {413, "body too large", "text/plain"}, true);
        }
        if (!pending->route) return Answer(connection, {404, "not found", "text/plain"}, last);

        ServerRequest request;
        request.path = url;
        std::smatch m;
        // Matched again to get the groups, which Find does not keep. m refers into request.path,
        // so the path must be stored first and left unchanged until the groups are copied.
        std::regex_match(request.path, m, pending->route->pattern);
        for (const auto& group : m) request.matches.push_back(group.str());
        request.body = std::move(pending->body);
        request.remoteAddress = address;
        // Holds MHD's connection pointer, so a handler must not keep this function beyond its own
        // call.
        request.header = [connection](std::string_view name) {
            const char* v = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        std::string(name).c_str());
            return std::string(v ? v : "");
        };
        ServerReply reply;
        // Keeps a std::exception from unwinding through MHD's C code and ending the server thread.
        try {
            reply = pending->route->handler(request);
        } catch (const std::exception&) {
            reply = {500, "internal error", "text/plain"};
        }
        return Answer(connection, reply, last);
    }

    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url,
                                const char* method, const char*, const char* upload,
                                size_t* uploadSize, void** requestContext) {
        return static_cast<Impl*>(cls)->Handle(connection, url, method, upload, uploadSize,
                                               requestContext);
    }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

// An ill-formed pattern throws std::regex_error here, at set-up, rather than during a request.
void Server::Get(const std::string& pattern, Handler handler) {
    impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void Server::Post(const std::string& pattern, Handler handler) {
    impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}

void Server::SetMaxBodySize(std::size_t bytes) { impl_->limits.maxBodyBytes = bytes; }

// Replaces the body cap as well, so a SetMaxBodySize call must come after this one to last.
void Server::SetLimits(const ServerLimits& limits) { impl_->limits = limits; }

void Server::OnRefusal(RefusalHandler handler) { impl_->onRefusal = std::move(handler); }

void Server::OnTick(std::function<void()> tick, std::chrono::milliseconds interval) {
    impl_->tick = std::move(tick);
    impl_->tickInterval = interval;
}

int Server::Start(const std::string& host, int port) {
    if (impl_->daemon) return port_;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton reads numeric addresses and does no lookup, so the one name accepted is translated
    // here.
    const std::string literal = host == "localhost" ? "127.0.0.1" : host;
    if (port < 0 || port > 65535 || inet_pton(AF_INET, literal.c_str(), &address.sin_addr) != 1)
        return -1;
    const auto& l = impl_->limits;
    // No internal-thread flag is given, so MHD does its work when Loop calls MHD_run. The
    // callbacks get the raw Impl pointer, which stays at one address for the Server's whole life.
    impl_->daemon = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_USE_ERROR_LOG, static_cast<uint16_t>(port), nullptr, nullptr,
        &Impl::OnRequest, impl_.get(),
        MHD_OPTION_EXTERNAL_LOGGER, &Impl::OnLog, impl_.get(),  // first, so MHD uses it throughout
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_CONNECTION_LIMIT, l.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, l.perAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, l.idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_LISTEN_BACKLOG_SIZE, kListenBacklog,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, impl_.get(),
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, impl_.get(),
        MHD_OPTION_END);
    if (!impl_->daemon) return -1;
    // With port 0 the system picks the port, so the real one is asked back from MHD.
    const auto* bound = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
    port_ = bound ? bound->port : port;
    // Reset before the thread starts, or a restart after Stop would leave Loop at once.
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->Loop(); });
    return port_;
}

void Server::Stop() {
    if (!impl_->daemon) return;
    impl_->stopping = true;
    // The loop must be over before the daemon goes, as it calls into it. MHD_stop_daemon then runs
    // the remaining close notices on the caller's thread. Stop must not be called from a handler
    // or the tick, where the thread would join itself.
    impl_->thread.join();
    MHD_stop_daemon(impl_->daemon);
    impl_->daemon = nullptr;
}

}  // namespace http
