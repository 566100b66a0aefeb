// server/relay/LinkLoop.h — one link loop of the relay: a server transport of its own on the
// relay's shared port, run on a thread of its own.
//
// The kernel spreads clients among the loops that share the port (by address), so a room's host
// and a joiner may sit on different loops. What a turn takes in is kept in order and handed to the
// relay's rules at once (LinkEvents, which hold the one lock: taken once a turn, not once a
// message); whatever the rules send or close is posted to the outbox of the loop that holds that
// link, and each loop sends its outbox itself, outside the lock: the hand-off between loops. A
// loop that waits for its sockets is woken by a post.
//
// Wake-ups are batched: unless a turn left datagrams waiting, a loop starts its next one batch
// window (batchWindowMicros) after the last began, so the fixed cost of a turn (the transport
// visits every link, and each turn costs a few system calls) is shared by more messages. A lone
// message to an idle loop is taken at once; a loop that is behind turns back to back.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/Transport.h"
#include "server/relay/LinkIo.h"
#include "server/relay/RelayOptions.h"

namespace relay {

class LinkLoop;

// One thing a turn took in. Its bytes (a message, or the address of a link that came up) lie in
// the turn's byte buffer at `offset`.
struct LinkEvent {
    enum class Kind : std::uint8_t { Up, Message, Down };
    Kind kind;
    int channel;
    LinkId link;
    std::size_t offset;
    std::size_t size;
};

// What a loop reports; every call comes from that loop's thread.
class LinkEvents {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~LinkEvents() = default;
    // Everything one turn took in, in the order it came.
    virtual void OnEvents(std::span<const LinkEvent> events, std::span<const std::byte> bytes,
                          Clock::time_point now) = 0;
    // Once a turn, after its events: timers and anything else that runs on some loop.
    virtual void OnTurn(LinkLoop& loop, Clock::time_point now) = 0;
};

class LinkLoop {
public:
    using Clock = std::chrono::steady_clock;

    // `slots`: the most links this loop holds at once.
    LinkLoop(int index, const RelayOptions& options, int slots, LinkEvents& events,
             engine::Log& log);
    ~LinkLoop();
    LinkLoop(const LinkLoop&) = delete;
    LinkLoop& operator=(const LinkLoop&) = delete;

    // Binds `port` (shared with the other loops; 0 takes a free one); false when it cannot.
    bool Listen(int port);
    int Port() const { return port_; }
    int Index() const { return index_; }
    int MaxMessageSize() const;
    std::string Address(int connectionId) const { return transport_->ServerGetClientAddress(connectionId); }

    void Start();
    // Ends the thread; what is still posted stays for Finish.
    void Stop();
    // After every loop has stopped: sends what is posted, then closes the transport.
    void Finish();

    // From any thread (the rules' lock held): queue a message for, or the closing of, one of
    // this loop's links. Sends keep their order, and a close goes after the sends before it.
    void Post(int connectionId, std::span<const std::byte> message, int channel);
    void PostClose(int connectionId);

    // When this loop last took in every datagram waiting for it: links are silent only in time
    // the loop was not behind.
    Clock::time_point CaughtUpAt() const { return Clock::time_point(Clock::duration(caughtUpAt_.load())); }

private:
    struct Out {
        int connectionId;
        int channel;  // -1: close the link
        std::size_t offset;
        std::size_t size;
    };

    void Run();
    void Turn(Clock::time_point start);
    void Take(LinkEvent::Kind kind, int connectionId, std::span<const std::byte> bytes,
              int channel);
    void SendPosted();
    void Wake();

    const int index_;
    const RelayOptions& options_;
    LinkEvents& events_;
    engine::Log& log_;
    std::unique_ptr<net::Transport> transport_;
    std::function<void(int, int)> waitForEvents_;  // (milliseconds, wake fd)
    std::function<std::uint32_t()> datagrams_;     // taken in by the socket; UDP only
    int port_ = 0;
    int wakeFd_ = -1;

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> woken_{false};     // the wake fd has been written since the last read
    std::atomic<bool> sleeping_{false};  // waiting for the transport or a wake
    std::atomic<std::size_t> posted_{0};  // outbox entries not yet taken
    std::atomic<Clock::rep> caughtUpAt_{0};
    bool behind_ = false;       // the current turn left datagrams waiting
    Clock::time_point now_;     // of the current turn, for every event it raises
    std::vector<LinkEvent> taken_;  // what the current turn took in
    std::vector<std::byte> takenBytes_;

    std::mutex outMutex_;
    std::vector<Out> outbox_;
    std::vector<std::byte> outBytes_;
    std::vector<Out> sending_;  // the outbox being sent, swapped out under the lock
    std::vector<std::byte> sendingBytes_;
};

}  // namespace relay
