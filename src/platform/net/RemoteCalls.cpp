/*
 * Keeps the process-wide table of remote calls, keyed by a hash of their signature text. Add
 * stores a call and returns a reference that stays valid, and Find looks up ids that arrive in
 * messages; both hold the table's mutex.
 */
#include "platform/net/RemoteCalls.h"

#include <deque>
#include <stdexcept>

namespace net {

namespace {
struct Table {
    std::mutex mutex;
    std::deque<RemoteCall> calls;  // a deque keeps the addresses that CallSlot holds
    std::unordered_map<uint32_t, const RemoteCall*> byId;
};
// Built on first use, since registrations run from static initialisers of other source files,
// whose order is not fixed.
Table& TheTable() {
    static Table table;
    return table;
}
}  // namespace

uint32_t RemoteCalls::Hash(std::string_view signature) {
    uint32_t hash = 2166136261u;
    for (char c : signature) {
        // Without the cast a negative char would sign-extend and flip the upper 24 bits too.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

const RemoteCall* RemoteCalls::Find(uint32_t id) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    auto it = table.byId.find(id);
    return it == table.byId.end() ? nullptr : it->second;
}

const RemoteCall& RemoteCalls::Add(RemoteCall call) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    if (auto it = table.byId.find(call.id); it != table.byId.end()) {
        // Registering the same method twice is harmless; two signatures on one id are not.
        if (it->second->signature == call.signature && it->second->kind == call.kind)
            return *it->second;
        throw std::logic_error("remote calls " + it->second->signature + " and " +
                               call.signature + " hash to the same id");
    }
    table.calls.push_back(std::move(call));
    // The address is taken from the stored element, since the parameter dies on return.
    const RemoteCall& added = table.calls.back();
    table.byId[added.id] = &added;
    return added;
}

}  // namespace net
