// platform/net/transports/MemoryNetwork.h — an in-process address space for MemoryTransports:
// servers listen under a name, clients find them by it. Shared by std::shared_ptr between the
// transports of one test (two copies of the game in one process), never global.
#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net {

// One thing that happened to a link, waiting in the receiver's inbox for its next early hook.
struct MemoryEvent {
    enum class Kind { Connected, Data, Disconnected, Refused };
    Kind kind;
    int connectionId = 0;
    int channel = 0;
    std::vector<std::byte> bytes;
};

using MemoryInbox = std::deque<MemoryEvent>;

// A running in-process server. Clients hold it weakly, so a stopped server simply vanishes.
struct MemoryListener {
    MemoryInbox inbox;
    int nextConnectionId = 1;
    std::map<int, std::weak_ptr<MemoryInbox>> clients;  // connection id -> that client's inbox
};

class MemoryNetwork {
public:
    // False when a live server already listens under that name.
    bool Listen(const std::string& address, const std::shared_ptr<MemoryListener>& listener) {
        auto& slot = listeners_[address];
        if (!slot.expired()) return false;
        slot = listener;
        return true;
    }
    std::shared_ptr<MemoryListener> Find(const std::string& address) const {
        const auto it = listeners_.find(address);
        return it == listeners_.end() ? nullptr : it->second.lock();
    }
    void Close(const std::string& address) { listeners_.erase(address); }

private:
    std::map<std::string, std::weak_ptr<MemoryListener>> listeners_;
};

}  // namespace net
