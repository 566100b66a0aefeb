/*
 * Runs a TCP client and a TCP server on non-blocking sockets, driven by the per-frame hooks. Early
 * hooks accept, complete connection attempts, read and raise events; sends only fill a
 * connection's queue, which the late hooks write out. Handlers may close links or stop the server
 * from inside an event, so the code checks its state again after raising one and finds server
 * links by id. Closed connections are parked in retired_ until the next early hook, so that a
 * Receive still on the stack keeps its object. Client failures wait in clientFailure_ for the
 * client's early hook to report them.
 */
#include "platform/net/transports/TcpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

namespace {

// One buffer serves the client and all server links. Messages handed to handlers can be views into
// it, so they hold only during the call. Four full reads of this size use up a link's budget for a
// hook.
constexpr size_t kScratchBytes = 64 * 1024;
// Per link and hook, so one busy peer cannot starve the others.
constexpr size_t kReadBudget = 256 * 1024;
constexpr int kEpollBatch = 256;

// Turns off Nagle's delay, so a small frame leaves at once instead of waiting for earlier data to
// be acknowledged.
void TuneSocket(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::string Errno() { return std::strerror(errno); }

}  // namespace

TcpTransport::TcpTransport(engine::Log& log) : log_(log), closes_(log, "TCP links"), scratch_(kScratchBytes) {}

TcpTransport::~TcpTransport() { Shutdown(); }

// ---- client ----

bool TcpTransport::ClientConnected() const { return clientState_ == ClientState::Connected; }

void TcpTransport::ClientConnect(std::string address) { StartConnect(address, port); }

void TcpTransport::ClientConnect(const Uri& uri) {
    StartConnect(uri.host, uri.port != 0 ? uri.port : port);
}

// Resolves the name, which blocks the caller, and starts a connection without waiting for it.
// Failures are not returned or raised here: FailClient stores them for the next early hook, so the
// caller hears of every outcome through events.
void TcpTransport::StartConnect(const std::string& host, uint16_t targetPort) {
    if (clientState_ != ClientState::Idle) return;  // an attempt is under way or done: ignored
    clientState_ = ClientState::Connecting;
    clientFailure_.reset();

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(targetPort).c_str(), &hints, &found);
    if (rc != 0 || !found) {
        FailClient(TransportError::DnsResolve,
                   "could not resolve '" + host + "': " + ::gai_strerror(rc));
        return;
    }
    // The hints ask for IPv4 only, so the first result is a sockaddr_in. It is copied because the
    // list is freed before the address is used.
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    ::freeaddrinfo(found);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailClient(TransportError::Unexpected, "socket: " + Errno());
        return;
    }
    TuneSocket(fd);
    client_ = std::make_unique<TcpConnection>(fd, 0);
    // EINPROGRESS is the normal answer of a non-blocking connect. Even when connect succeeds at
    // once the state stays Connecting, and FinishConnecting raises the event from the hook.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
        errno != EINPROGRESS) {
        const auto error = errno == ECONNREFUSED ? TransportError::Refused : TransportError::Unexpected;
        FailClient(error, "connect to " + host + ":" + std::to_string(targetPort) + ": " + Errno());
        return;
    }
    connectDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs);
}

// DropClient sets the state to Idle, so Connecting must be set after it. That keeps a caller that
// repeats ClientConnect every frame from starting a new attempt before the failure has been
// reported.
void TcpTransport::FailClient(TransportError error, const std::string& reason) {
    DropClient();
    clientState_ = ClientState::Connecting;  // until the failure is reported
    clientFailure_ = Failure{error, reason};
}

// Raises no event; callers do that afterwards, when the state is already Idle and a handler can
// connect again.
void TcpTransport::DropClient() {
    if (client_) {
        client_->Close();
        Retire(std::move(client_));
    }
    clientState_ = ClientState::Idle;
}

void TcpTransport::ClientSend(Bytes data, int channel) {
    if (clientState_ != ClientState::Connected || !client_) {
        log_.Warning("TCP transport: client send while not connected, dropped");
        return;
    }
    if (!AcceptSend(0, data, channel)) return;
    client_->Queue(data, channel);
}

void TcpTransport::ClientDisconnect() {
    if (clientState_ == ClientState::Idle) return;
    // Taken before DropClient clears client_. An attempt under way or an unreported failure counts
    // too: the disconnect event still comes, but the stored error is discarded.
    const bool wasLinked = client_ || clientFailure_;
    if (client_ && clientState_ == ClientState::Connected) {
        std::string ignored;
        client_->Flush(ignored);  // what this frame queued still goes out if the socket takes it
    }
    DropClient();
    clientFailure_.reset();
    if (wasLinked) RaiseClientDisconnected();
}

// A connecting socket becomes writable when the attempt ends, whether it succeeded or failed, and
// SO_ERROR tells which. The deadline is looked at only while the socket is not ready, so an
// attempt that has completed is accepted even if this hook runs late.
void TcpTransport::FinishConnecting() {
    pollfd p{client_->Fd(), POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) {
        if (std::chrono::steady_clock::now() > connectDeadline_)
            FailClient(TransportError::Timeout, "no answer to the connection attempt in time");
        return;
    }
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(client_->Fd(), SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        FailClient(error == ECONNREFUSED ? TransportError::Refused : TransportError::Unexpected,
                   std::string("connect: ") + std::strerror(error));
        return;
    }
    clientState_ = ClientState::Connected;
    RaiseClientConnected();
}

void TcpTransport::ClientEarlyUpdate() {
    retired_.clear();
    if (client_ && !clientFailure_ && clientState_ == ClientState::Connecting) FinishConnecting();
    // Comes after FinishConnecting, so a failure found there is reported in the same hook. The
    // failure is copied and all client state reset before the events, because a handler may start
    // a new connection.
    if (clientFailure_) {
        const Failure failure = *clientFailure_;
        clientFailure_.reset();
        DropClient();
        RaiseClientError(failure.error, failure.reason);
        RaiseClientDisconnected();
        return;
    }
    if (!client_ || clientState_ != ClientState::Connected) return;
    TcpConnection* const link = client_.get();
    std::string reason;
    const int limits[2] = {GetMaxPacketSize(kReliable), GetMaxPacketSize(kUnreliable)};
    const auto status = link->Receive(
        scratch_, kReadBudget, limits,
        [this](Bytes message, int channel) { RaiseClientData(message, channel); }, reason);
    // A handler may have disconnected and even connected again. The old object is still in
    // retired_, so its address cannot have been reused and the comparison is reliable; without it
    // the status of the old link would close the new one.
    if (client_.get() != link) return;  // a handler disconnected
    switch (status) {
        case TcpConnection::Status::Open:
            return;
        case TcpConnection::Status::Closed:
            DropClient();
            RaiseClientDisconnected();
            return;
        case TcpConnection::Status::BadFrame:
            DropClient();
            RaiseClientError(TransportError::InvalidReceive, reason);
            RaiseClientDisconnected();
            return;
        case TcpConnection::Status::Failed:
            DropClient();
            RaiseClientError(TransportError::ConnectionClosed, reason);
            RaiseClientDisconnected();
            return;
    }
}

// A failure here closes the socket but raises nothing. The state stays Connected until the next
// early hook finds clientFailure_, drops the client and raises the events.
void TcpTransport::ClientLateUpdate() {
    if (clientState_ != ClientState::Connected || !client_) return;
    std::string reason;
    if (!client_->Flush(reason)) {
        clientFailure_ = Failure{TransportError::ConnectionClosed, reason};
        if (client_) client_->Close();
        return;
    }
    if (client_->QueuedBytes() > maxQueuedBytes) {
        clientFailure_ = Failure{TransportError::Congestion, "the server does not take our data"};
        client_->Close();
    }
}

// ---- server ----

void TcpTransport::ServerStart() {
    if (listenFd_ >= 0) {
        log_.Warning("TCP transport: server already running");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) {
        log_.Error("TCP transport: '{0}' is not an IPv4 address to listen on", bindAddress);
        if (fd >= 0) ::close(fd);
        return;
    }
    // The chain stops at the first call that fails, and its errno is logged before close can
    // change it. Both socket options must be set before bind to have effect. SO_REUSEADDR lets a
    // restarted server bind while connections of the previous run linger in TIME_WAIT.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        (sharePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        log_.Error("TCP transport: server could not listen on port {0}: {1}", port, Errno());
        if (fd >= 0) ::close(fd);
        return;
    }
    // With port 0 the kernel chose the port; this reads back the real one for boundPort_.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event listenEvent{};
    listenEvent.events = EPOLLIN;
    listenEvent.data.u64 = 0;  // id 0 is the listening socket; links start at 1
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &listenEvent);
    listenFd_ = fd;
    boundPort_ = ntohs(address.sin_port);
    log_.Info("TCP transport: server listening on {0} port {1}", bindAddress, boundPort_);
}

// Takes connections until none is waiting. One that the peer aborted before it was accepted is
// skipped and does not end the loop.
void TcpTransport::Accept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                log_.Warning("TCP transport: accept failed: {0}", Errno());
            return;
        }
        // The connection is accepted first and then closed. Left in the backlog, it would keep the
        // listening socket readable, and every epoll_wait would report it again.
        if (links_.size() >= static_cast<size_t>(maxConnections)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            closes_.Count("over the link limit", text);
            ::close(fd);
            continue;
        }
        TuneSocket(fd);
        const int id = nextConnectionId_++;
        epoll_event event{};
        // Level-triggered: a link whose data exceeded its read budget is reported again by the
        // next epoll_wait, so nothing has to remember it. EPOLLRDHUP also wakes for a peer that
        // has finished sending; the read then returns 0 and the link is closed.
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = static_cast<uint64_t>(id);
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            log_.Warning("TCP transport: could not watch a new link: {0}", Errno());
            ::close(fd);
            continue;
        }
        links_.emplace(id, std::make_unique<TcpConnection>(fd, id));
        RaiseServerConnected(id);
        if (listenFd_ < 0) return;  // a handler stopped the server
    }
}

// `link` stays valid even when a handler closes it, since CloseLink moves the object to retired_
// instead of destroying it.
void TcpTransport::ReadFrom(TcpConnection& link) {
    std::string reason;
    const int id = link.Id();
    const int limits[2] = {GetMaxPacketSize(kReliable), GetMaxPacketSize(kUnreliable)};
    const auto status = link.Receive(
        scratch_, kReadBudget, limits,
        [this, id](Bytes message, int channel) { RaiseServerData(id, message, channel); }, reason);
    if (link.IsClosed()) return;  // a handler closed it, and it was reported then
    switch (status) {
        case TcpConnection::Status::Open:
            return;
        case TcpConnection::Status::Closed:
            CloseLink(id, std::nullopt);
            return;
        case TcpConnection::Status::BadFrame:
            CloseLink(id, Failure{TransportError::InvalidReceive, reason});
            return;
        case TcpConnection::Status::Failed:
            CloseLink(id, Failure{TransportError::ConnectionClosed, reason});
            return;
    }
}

void TcpTransport::ServerEarlyUpdate() {
    retired_.clear();
    if (listenFd_ < 0) return;
    closes_.Flush();
    epoll_event events[kEpollBatch];
    // Enough rounds to visit every link once; busy links cannot keep the hook from returning.
    const size_t rounds = links_.size() / kEpollBatch + 2;
    // With 600 links this allows 600 / 256 + 2 = 4 rounds, or 1024 events. A batch that is not
    // full means no more sockets were ready, and ends the loop sooner.
    for (size_t round = 0; round < rounds; ++round) {
        const int n = ::epoll_wait(epollFd_, events, kEpollBatch, 0);
        for (int i = 0; i < n && listenFd_ >= 0; ++i) {
            const auto id = static_cast<int>(events[i].data.u64);
            if (id == 0) {
                Accept();
                continue;
            }
            const auto it = links_.find(id);
            if (it == links_.end()) continue;  // closed earlier in this batch
            ReadFrom(*it->second);
        }
        if (n < kEpollBatch || listenFd_ < 0) break;
    }
}

void TcpTransport::ServerLateUpdate() {
    if (listenFd_ < 0 || toFlush_.empty()) return;
    std::vector<int> pending;
    // Swapped out because handlers run by CloseLink may send, which appends to toFlush_. Such
    // additions, and links that still hold bytes after their flush, wait for the next late hook.
    pending.swap(toFlush_);
    for (const int id : pending) {
        const auto it = links_.find(id);
        if (it == links_.end()) continue;
        TcpConnection& link = *it->second;
        std::string reason;
        if (!link.Flush(reason)) {
            CloseLink(id, Failure{TransportError::ConnectionClosed, reason});
        } else if (link.QueuedBytes() > maxQueuedBytes) {
            CloseLink(id, Failure{TransportError::Congestion, "the client does not take its data"});
        } else if (link.HasQueued()) {
            toFlush_.push_back(id);
        }
    }
}

void TcpTransport::ServerSend(int connectionId, Bytes data, int channel) {
    const auto it = links_.find(connectionId);
    if (it == links_.end()) {
        log_.Warning("TCP transport: send to unknown connection {0}, dropped", connectionId);
        return;
    }
    if (!AcceptSend(connectionId, data, channel)) return;
    TcpConnection& link = *it->second;
    // Only a queue going from empty to non-empty adds the id, so three sends in one frame make one
    // entry and one flush. This must be tested before Queue.
    if (!link.HasQueued()) toFlush_.push_back(connectionId);
    link.Queue(data, channel);
}

void TcpTransport::ServerDisconnect(int connectionId) {
    const auto it = links_.find(connectionId);
    if (it == links_.end()) return;
    std::string ignored;
    it->second->Flush(ignored);  // a last message sent before the kick still goes if it can
    CloseLink(connectionId, std::nullopt);
}

// Takes the link out of the map before any event, so a handler that disconnects the same id finds
// nothing and the disconnect is raised once.
void TcpTransport::CloseLink(int connectionId, std::optional<Failure> failure) {
    const auto it = links_.find(connectionId);
    if (it == links_.end()) return;
    // Counted while the link is still in the map and open, because the address is looked up by id
    // and asked of the socket.
    if (failure)
        closes_.Count(failure->error == TransportError::InvalidReceive ? "closed: a bad frame"
                      : failure->error == TransportError::Congestion
                          ? "closed: the client does not take its data"
                          : "closed: the socket failed",
                      ServerGetClientAddress(connectionId));
    auto link = std::move(it->second);
    links_.erase(it);
    link->Close();  // closing the socket also takes it out of the epoll set
    Retire(std::move(link));
    if (failure) {
        RaiseServerError(connectionId, failure->error, failure->reason);
    }
    RaiseServerDisconnected(connectionId);
}

void TcpTransport::Retire(std::unique_ptr<TcpConnection> connection) {
    retired_.push_back(std::move(connection));
}

std::string TcpTransport::ServerGetClientAddress(int connectionId) const {
    const auto it = links_.find(connectionId);
    if (it == links_.end()) return "";
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(it->second->Fd(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return text;
}

Uri TcpTransport::ServerUri() const {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    // A running server names the port it is bound to, which differs from the setting when that is
    // 0.
    return {"tcp4", name, ServerActive() ? boundPort_ : port};
}

// Raises no disconnect events for the links it closes. Handlers may call it during a hook: the
// objects go to retired_, and the loops see listenFd_ below 0 and stop. Ids are not restarted, so
// a later run does not reuse them.
void TcpTransport::ServerStop() {
    if (listenFd_ < 0) return;
    for (auto& [id, link] : links_) {
        link->Close();
        Retire(std::move(link));
    }
    links_.clear();
    toFlush_.clear();
    ::close(epollFd_);
    ::close(listenFd_);
    epollFd_ = listenFd_ = -1;
    boundPort_ = 0;
}

void TcpTransport::Shutdown() {
    DropClient();
    clientFailure_.reset();
    ServerStop();
}

void TcpTransport::WaitForEvents(int timeoutMs, int wakeFd) {
    // A stored failure is ready to be reported, so the caller goes straight on to its next early
    // hook.
    if (clientFailure_) return;
    pollfd fds[3];
    nfds_t count = 0;
    // An epoll descriptor is itself readable when any socket in its set has an event, so one entry
    // covers the listening socket and every link. With no entries at all, poll simply sleeps for
    // the timeout.
    if (epollFd_ >= 0) fds[count++] = {epollFd_, POLLIN, 0};
    if (client_ && !client_->IsClosed())
        fds[count++] = {client_->Fd(),
                        static_cast<short>(clientState_ == ClientState::Connecting ? POLLOUT : POLLIN), 0};
    if (wakeFd >= 0) fds[count++] = {wakeFd, POLLIN, 0};
    ::poll(fds, count, timeoutMs);
}

}  // namespace net
