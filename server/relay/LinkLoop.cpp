#include "server/relay/LinkLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"

namespace relay {

namespace {

// Short enough that ENet's resends and pings, which run in the hooks, stay timely.
constexpr int kMaxWaitMs = 10;
// ENet reads at most this many datagrams a service: a turn that read them all left more waiting,
// and the loop is behind. A TCP turn of this many events is taken as behind too.
constexpr std::uint32_t kFullTurn = 256;
// What a turn's intake buffer keeps between turns: a busy turn of small messages fits.
constexpr std::size_t kKeptTurnBytes = 1 << 20;

// The shared port is bound with SO_REUSEPORT, which would let this relay join the sockets of
// another relay of the same user quietly, and the kernel would then spread the clients of both
// among all of them: on a taken port, and for UDP even on port 0, where the kernel may hand out a
// port that other sockets share already. A plain bind first gets only a port no one holds: the
// port it was given (port 0: the free one the kernel picked), or 0 when it was refused.
int PlainBind(const std::string& bindAddress, int port, int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Closed links of a relay that just stopped linger in TIME_WAIT; they must not keep its
    // successor off the port (a live TCP listener still refuses the bind).
    const int reuse = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof address;
    const bool bound =
        ::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) == 1 &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

template <typename T>
int StartServer(net::Transport& transport, int port) {
    auto& server = static_cast<T&>(transport);
    server.port = static_cast<std::uint16_t>(port);
    server.ServerStart();
    return server.ServerPort();
}

}  // namespace

LinkLoop::LinkLoop(int index, const RelayOptions& options, int slots, LinkEvents& events,
                   engine::Log& log)
    : index_(index), options_(options), events_(events), log_(log) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (options_.link == "tcp") {
        auto tcp = std::make_unique<net::TcpTransport>(log_);
        tcp->bindAddress = options_.bindAddress;
        tcp->maxConnections = slots;
        tcp->sharePort = true;
        waitForEvents_ = [t = tcp.get()](int ms, int fd) { t->WaitForEvents(ms, fd); };
        transport_ = std::move(tcp);
    } else {
        auto udp = std::make_unique<net::ReliableUdpTransport>(log_);
        udp->bindAddress = options_.bindAddress;
        udp->maxConnections = slots;
        udp->socketBufferBytes = options_.socketBufferBytes;
        udp->sharePort = true;
        waitForEvents_ = [t = udp.get()](int ms, int fd) { t->WaitForEvents(ms, fd); };
        datagrams_ = [t = udp.get()] { return t->ServerDatagramsReceived(); };
        transport_ = std::move(udp);
    }
    transport_->OnServerConnected = [this](int id) {
        const std::string address = transport_->ServerGetClientAddress(id);
        Take(LinkEvent::Kind::Up, id, std::as_bytes(std::span(address)), 0);
    };
    transport_->OnServerDataReceived = [this](int id, net::Transport::Bytes data, int channel) {
        Take(LinkEvent::Kind::Message, id, data, channel);
    };
    transport_->OnServerDisconnected = [this](int id) { Take(LinkEvent::Kind::Down, id, {}, 0); };
}

void LinkLoop::Take(LinkEvent::Kind kind, int connectionId, std::span<const std::byte> bytes,
                    int channel) {
    taken_.push_back(
        {kind, channel, MakeLinkId(index_, connectionId), takenBytes_.size(), bytes.size()});
    takenBytes_.insert(takenBytes_.end(), bytes.begin(), bytes.end());
}

LinkLoop::~LinkLoop() {
    Stop();
    transport_->Shutdown();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool LinkLoop::Listen(int port) {
    const bool tcp = options_.link == "tcp";
    // A TCP bind of port 0 never gets a port other listeners share, so only a UDP one asks first.
    if (index_ == 0 && (port != 0 || !tcp)) {
        port = PlainBind(options_.bindAddress, port, tcp ? SOCK_STREAM : SOCK_DGRAM);
        if (port == 0) return false;
    }
    port_ = tcp ? StartServer<net::TcpTransport>(*transport_, port)
                : StartServer<net::ReliableUdpTransport>(*transport_, port);
    return transport_->ServerActive() && port_ != 0 && wakeFd_ >= 0;
}

int LinkLoop::MaxMessageSize() const {
    return std::max(transport_->GetMaxPacketSize(net::kReliable),
                    transport_->GetMaxPacketSize(net::kUnreliable));
}

void LinkLoop::Start() {
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
}

void LinkLoop::Stop() {
    stopping_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
}

void LinkLoop::Finish() {
    // The transport's stop tells every link at once; a close one by one would wait for each
    // link's acknowledgements, which a stopped loop never reads.
    {
        std::lock_guard lock(outMutex_);
        std::erase_if(outbox_, [](const Out& out) { return out.channel < 0; });
    }
    SendPosted();
    transport_->ServerLateUpdate();
    transport_->ServerStop();
}

void LinkLoop::Run() {
    const auto window = std::chrono::microseconds(options_.batchWindowMicros);
    while (!stopping_) {
        const auto start = Clock::now();
        Turn(start);
        // Unless this turn is behind, the next waits out the batch window, so its messages (and
        // what other loops hand over meanwhile) share one visit of every link.
        if (!behind_ && window.count() > 0) std::this_thread::sleep_until(start + window);
        // Other loops wake this one only while it waits here; the check after the flag is set
        // pairs with theirs after posting, so no hand-off waits out the whole wait.
        sleeping_ = true;
        if (posted_ == 0 && !stopping_) waitForEvents_(kMaxWaitMs, wakeFd_);
        sleeping_ = false;
    }
}

void LinkLoop::Turn(Clock::time_point start) {
    now_ = start;
    const std::uint32_t before = datagrams_ ? datagrams_() : 0;
    transport_->ServerEarlyUpdate();
    const std::uint32_t taken =
        datagrams_ ? datagrams_() - before : static_cast<std::uint32_t>(taken_.size());
    behind_ = taken >= kFullTurn;
    if (!behind_) caughtUpAt_ = start.time_since_epoch().count();
    if (!taken_.empty()) {
        events_.OnEvents(taken_, takenBytes_, now_);
        taken_.clear();
        takenBytes_.clear();
        // A rare turn of many large messages does not keep its buffer for the light ones after.
        if (takenBytes_.capacity() > kKeptTurnBytes) takenBytes_.shrink_to_fit();
    }
    events_.OnTurn(*this, Clock::now());
    SendPosted();
    transport_->ServerLateUpdate();
}

void LinkLoop::Post(int connectionId, std::span<const std::byte> message, int channel) {
    {
        std::lock_guard lock(outMutex_);
        outbox_.push_back({connectionId, channel, outBytes_.size(), message.size()});
        outBytes_.insert(outBytes_.end(), message.begin(), message.end());
        ++posted_;
    }
    if (sleeping_) Wake();
}

void LinkLoop::PostClose(int connectionId) { Post(connectionId, {}, -1); }

void LinkLoop::Wake() {
    if (woken_.exchange(true)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void LinkLoop::SendPosted() {
    if (woken_) {  // read before the flag drops, so a wake is never lost between the two
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
        woken_ = false;
    }
    {
        std::lock_guard lock(outMutex_);
        std::swap(outbox_, sending_);
        std::swap(outBytes_, sendingBytes_);
        posted_ = 0;
    }
    for (const Out& out : sending_) {
        if (out.channel < 0)
            transport_->ServerDisconnect(out.connectionId);
        else
            transport_->ServerSend(out.connectionId,
                                   std::span(sendingBytes_).subspan(out.offset, out.size),
                                   out.channel);
    }
    sending_.clear();
    sendingBytes_.clear();
}

}  // namespace relay
