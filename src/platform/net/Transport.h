// platform/net/Transport.h — what the networking library needs of a way to move bytes: a client
// link, a server with many links, two channels, and frame hooks in which all events are raised.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "platform/net/Uri.h"

namespace net {

// Channel 0 is reliable and ordered; channel 1 is unreliable (a transport may deliver it reliably).
inline constexpr int kReliable = 0;
inline constexpr int kUnreliable = 1;

// The sizes every transport of ours reports: tens of KiB reliable, one datagram unreliable.
inline constexpr int kMaxReliableMessage = 32 * 1024;
inline constexpr int kMaxUnreliableMessage = 1200;

enum class TransportError {
    DnsResolve,        // the host name did not resolve
    Refused,           // the other side refused, or nothing listens there
    Timeout,           // no answer in time
    Congestion,        // more queued than the link can carry
    InvalidReceive,    // the peer sent something we do not accept
    InvalidSend,       // the caller asked to send something we do not accept
    ConnectionClosed,  // the link closed while in use
    Unexpected,        // anything else the socket layer reported
};

inline const char* TransportErrorName(TransportError error) {
    switch (error) {
        case TransportError::DnsResolve: return "DnsResolve";
        case TransportError::Refused: return "Refused";
        case TransportError::Timeout: return "Timeout";
        case TransportError::Congestion: return "Congestion";
        case TransportError::InvalidReceive: return "InvalidReceive";
        case TransportError::InvalidSend: return "InvalidSend";
        case TransportError::ConnectionClosed: return "ConnectionClosed";
        case TransportError::Unexpected: return "Unexpected";
    }
    return "Unexpected";
}

// Every transport behaves alike in these points, so the library above never asks which one runs:
// - Events are raised only from the frame hooks (client events from ClientEarlyUpdate, server
//   events from ServerEarlyUpdate), except that a disconnect asked for locally (ClientDisconnect,
//   ServerDisconnect) is reported from inside that call. ServerStop and Shutdown report nothing.
// - Sends copy the bytes, so the caller may reuse its buffer at once. A send may be held back
//   until the late hook of the same frame.
// - A message is 1 to GetMaxPacketSize(channel) bytes; anything else is refused with an
//   InvalidSend error event, raised inside the send, and not sent.
// - Connection ids are positive and never reused while one server runs.
// - An error event is informative; the link state changes only through the connect and
//   disconnect events. A client whose connection attempt fails gets an error, then a disconnect.
// The events are plain assignable members so that a wrapping transport (the relay transport) can
// take over an inner transport's client events. An event without a listener is skipped.
class Transport {
public:
    using Bytes = std::span<const std::byte>;

    std::function<void()> OnClientConnected;
    std::function<void(Bytes data, int channel)> OnClientDataReceived;
    std::function<void()> OnClientDisconnected;
    std::function<void(TransportError error, const std::string& reason)> OnClientError;

    std::function<void(int connectionId)> OnServerConnected;
    std::function<void(int connectionId, Bytes data, int channel)> OnServerDataReceived;
    std::function<void(int connectionId)> OnServerDisconnected;
    std::function<void(int connectionId, TransportError error, const std::string& reason)>
        OnServerError;

    Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    virtual ~Transport() = default;

    // Whether this transport can run on this platform (or, for a relay, whether its link is up).
    virtual bool Available() const = 0;

    // A derived class that overrides one ClientConnect brings the other in with
    // `using Transport::ClientConnect;`.
    virtual bool ClientConnected() const = 0;
    virtual void ClientConnect(std::string address) = 0;
    virtual void ClientConnect(const Uri& uri) { ClientConnect(uri.host); }
    virtual void ClientSend(Bytes data, int channel) = 0;
    virtual void ClientDisconnect() = 0;

    virtual Uri ServerUri() const = 0;
    virtual bool ServerActive() const = 0;
    virtual void ServerStart() = 0;
    virtual void ServerSend(int connectionId, Bytes data, int channel) = 0;
    virtual void ServerDisconnect(int connectionId) = 0;
    virtual std::string ServerGetClientAddress(int connectionId) const = 0;
    virtual void ServerStop() = 0;

    // The largest message accepted on a channel: modest sizes that every transport can honour,
    // never a library's theoretical limit.
    virtual int GetMaxPacketSize(int channel = kReliable) const = 0;

    // Called by the library every frame, whether or not a client or server runs: early ones
    // before the frame's game code (receive), late ones after it (send).
    virtual void ClientEarlyUpdate() {}
    virtual void ClientLateUpdate() {}
    virtual void ServerEarlyUpdate() {}
    virtual void ServerLateUpdate() {}

    // Stops client and server and releases every socket; the transport may be started again.
    virtual void Shutdown() = 0;

protected:
    static int StandardMaxPacketSize(int channel) {
        return channel == kUnreliable ? kMaxUnreliableMessage : kMaxReliableMessage;
    }

    // The checks every send makes before touching a socket; a refusal is raised as an
    // InvalidSend error (connectionId 0 means the client side).
    bool AcceptSend(int connectionId, Bytes data, int channel) {
        std::string reason;
        if (channel != kReliable && channel != kUnreliable)
            reason = "send on unknown channel " + std::to_string(channel);
        else if (data.empty())
            reason = "send of an empty message";
        else if (data.size() > static_cast<size_t>(GetMaxPacketSize(channel)))
            reason = "message of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                     std::to_string(GetMaxPacketSize(channel)) + " on channel " +
                     std::to_string(channel);
        if (reason.empty()) return true;
        if (connectionId == 0)
            RaiseClientError(TransportError::InvalidSend, reason);
        else
            RaiseServerError(connectionId, TransportError::InvalidSend, reason);
        return false;
    }

    void RaiseClientConnected() {
        if (OnClientConnected) OnClientConnected();
    }
    void RaiseClientData(Bytes data, int channel) {
        if (OnClientDataReceived) OnClientDataReceived(data, channel);
    }
    void RaiseClientDisconnected() {
        if (OnClientDisconnected) OnClientDisconnected();
    }
    void RaiseClientError(TransportError error, const std::string& reason) {
        if (OnClientError) OnClientError(error, reason);
    }
    void RaiseServerConnected(int connectionId) {
        if (OnServerConnected) OnServerConnected(connectionId);
    }
    void RaiseServerData(int connectionId, Bytes data, int channel) {
        if (OnServerDataReceived) OnServerDataReceived(connectionId, data, channel);
    }
    void RaiseServerDisconnected(int connectionId) {
        if (OnServerDisconnected) OnServerDisconnected(connectionId);
    }
    void RaiseServerError(int connectionId, TransportError error, const std::string& reason) {
        if (OnServerError) OnServerError(connectionId, error, reason);
    }
};

}  // namespace net
