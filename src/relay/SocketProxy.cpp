/*
 * Carries datagrams between one local UDP socket and a callback. Inbound ones arrive on the
 * socket's worker, pass through RecvData, which notes sender and time under the shared lock, and
 * leave through dataReceived. Outbound ones go through RelayData on a connected socket, or through
 * ClientRelayData, which answers the last sender noted. Both directions refresh the time that
 * IdleLongerThan judges.
 */
#include "relay/SocketProxy.h"

#include <stdexcept>
#include <system_error>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

uint16_t CheckedPort(int32_t port) {
    // Checked before the cast, which would otherwise turn 65537 into port 1.
    if (port <= 0 || port > 65535)
        throw std::out_of_range("proxy port " + std::to_string(port) + " out of range");
    return static_cast<uint16_t>(port);
}

}  // namespace

// now() is read before now is moved from, because lastInteractionTime is declared ahead of _now.
SocketProxy::SocketProxy(int32_t port, DataReceived received, std::shared_ptr<std::mutex> lock,
                         Now now)
    : lastInteractionTime(now()),
      dataReceived(std::move(received)),
      _udpClient(std::make_unique<UdpSocket>()),
      _lock(std::move(lock)),
      _now(std::move(now)) {
    if (!_udpClient->Bind({kLoopback, CheckedPort(port)}))
        throw std::system_error(EADDRINUSE, std::generic_category(),
                                "client proxy port " + std::to_string(port));
    // Started last, since the worker may call RecvData at once and needs the members ready.
    StartReceiving();
}

SocketProxy::SocketProxy(const IpEndpoint& server, const IpEndpoint& remoteEndpoint, DataReceived received,
                         std::shared_ptr<std::mutex> lock, Now now)
    : lastInteractionTime(now()),
      dataReceived(std::move(received)),
      _udpClient(std::make_unique<UdpSocket>()),
      _lock(std::move(lock)),
      _now(std::move(now)),
      _remoteEndpoint(remoteEndpoint) {
    _udpClient->Connect({server.address, CheckedPort(server.port)});
    StartReceiving();
}

SocketProxy::~SocketProxy() { Dispose(); }

void SocketProxy::StartReceiving() {
    _udpClient->StartReceiving(
        [this](const IpEndpoint& from, std::span<const std::byte> datagram) { RecvData(from, datagram); });
}

void SocketProxy::RelayData(std::span<const std::byte> data) {
    if (!_udpClient) return;
    _udpClient->Send(data);
    lastInteractionTime = _now();
}

void SocketProxy::ClientRelayData(std::span<const std::byte> data) {
    // Until the local client has sent once there is nowhere to send the peer's datagrams.
    if (!_udpClient || !_clientInitialRecv) return;
    _udpClient->SendTo(_recvEndpoint, data);
    lastInteractionTime = _now();
}

bool SocketProxy::IdleLongerThan(Clock::duration limit) const {
    // A proxy whose receive loop has ended (its direct server answered "port unreachable") can
    // carry nothing back, however often the peer still sends.
    if (!_udpClient || !_udpClient->Receiving()) return true;
    return _now() - lastInteractionTime > limit;
}

// Destroying the socket joins its worker, which may be waiting in RecvData for the lock; holding
// that lock here would deadlock. Later sends find no socket and return.
void SocketProxy::Dispose() { _udpClient.reset(); }

void SocketProxy::RecvData(const IpEndpoint& from, std::span<const std::byte> datagram) {
    {
        // Released before dataReceived runs, so the callback can take this non-recursive mutex
        // itself.
        std::lock_guard hold(*_lock);
        _recvEndpoint = from;
        _clientInitialRecv = true;
        lastInteractionTime = _now();
    }
    if (dataReceived) dataReceived(_remoteEndpoint, datagram);
}
