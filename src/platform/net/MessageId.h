// platform/net/MessageId.h — the library's own messages and the limits it holds every peer to.
//
// Payloads (types as in Writer.h; "var" is a variable-length unsigned integer):
//   Scene      string scene name                     host -> client: load this scene
//   Ready      string scene name                     client -> host: scene loaded, send objects
//   AddPlayer  string scene name                     client -> host: make my player object
//   Spawn      var netId, bool owned, bool localPlayer, uint64 sceneId, uint32 assetId,
//              Vector3 position, float rotation, Vector3 scale, var parts, then per behaviour a
//              blob of its full state
//   Unspawn    var netId
//   State      var netId, then until the end: var behaviour index, blob of its delta
//   Command    var netId, var behaviour index, uint32 call id, the call's parameters
//   ClientCall as Command
//   Ping       double client time                    client -> host
//   Pong       double client time, double host time  host -> client
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/Reader.h"

namespace net {

enum class MessageId : uint16_t {
    Scene = 1,
    Ready = 2,
    AddPlayer = 3,
    Spawn = 4,
    Unspawn = 5,
    State = 6,
    Command = 7,
    ClientCall = 8,
    Ping = 9,
    Pong = 10,
};

constexpr uint16_t Id(MessageId id) { return static_cast<uint16_t>(id); }

// Ids from here up are free for game messages.
inline constexpr uint16_t kFirstUserMessage = 256;

// A scene name longer than this is not a scene name.
inline constexpr size_t kMaxSceneName = 256;
// An object has at most this many behaviours on the wire.
inline constexpr size_t kMaxBehaviours = 64;

// A scene name as the Scene, Ready and AddPlayer messages carry it.
inline std::string ReadSceneName(Reader& r) {
    std::string name = r.ReadString();
    if (name.size() > kMaxSceneName) throw ReadError("scene name longer than " + std::to_string(kMaxSceneName));
    return name;
}

}  // namespace net
