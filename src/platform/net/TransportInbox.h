// platform/net/TransportInbox.h — what a transport reported, kept in order until the library's
// dispatch. Transports raise events inside their hooks (and a local disconnect inside the call);
// the library handles them all at one point of the frame, after every hook has run.
#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/Transport.h"

namespace net {

struct TransportEvent {
    enum class Kind { Connected, Data, Disconnected, Error };
    Kind kind;
    int connectionId = 0;  // server side only
    int channel = 0;
    std::vector<std::byte> data;
    TransportError error = TransportError::Unexpected;
    std::string reason;
};

// Shared with the transport's event functions, so a transport that outlives the library's server
// or client writes into an inbox that nobody reads rather than into freed memory.
class TransportInbox {
public:
    // Makes the server-side or client-side event functions of the transport write here.
    static void AttachServer(Transport& transport, const std::shared_ptr<TransportInbox>& inbox);
    static void AttachClient(Transport& transport, const std::shared_ptr<TransportInbox>& inbox);
    static void DetachServer(Transport& transport);
    static void DetachClient(Transport& transport);

    void Push(TransportEvent event) { events_.push_back(std::move(event)); }
    void PushData(int connectionId, std::span<const std::byte> data, int channel);

    // The events so far; events raised while they are handled wait for the next Take.
    std::vector<TransportEvent> Take();
    bool Empty() const { return events_.empty(); }
    void Recycle(std::vector<TransportEvent>&& handled);

private:
    std::vector<TransportEvent> events_;
    std::vector<std::vector<std::byte>> spare_;  // buffers of handled data events, reused
};

}  // namespace net
