// platform/engine/Objects.h — the object operations of the copy whose frame runs, as game code
// calls them (`engine::Destroy(node)`, `engine::Create(template, position, rotation)`).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"

namespace engine {

inline Node& Create(const Template& t, Vector3 position, float rotation = 0,
                    Node* parent = nullptr) {
    return Engine::Current().Create(t, position, rotation, parent);
}
inline Node& Clone(const Node& node, Node* parent = nullptr) {
    return Engine::Current().Clone(node, parent);
}
// Null is a no-op, as is a second Destroy.
inline void Destroy(Node* node) {
    if (node) Engine::Current().Destroy(*node);
}
inline void Destroy(Node& node) {
    Engine::Current().Destroy(node);
}
inline void Destroy(const Ref<Node>& node) {
    Destroy(node.get());
}
inline void Destroy(Node& node, float seconds) {
    Engine::Current().Destroy(node, seconds);
}
inline void KeepAcrossScenes(Node& node) {
    Engine::Current().KeepAcrossScenes(node);
}
inline void LoadScene(std::string name) {
    Engine::Current().LoadScene(std::move(name));
}
inline const std::string& ActiveSceneName() {
    return Engine::Current().ActiveSceneName();
}
inline Node* Find(std::string_view name) {
    return Engine::Current().Find(name);
}
template <typename T>
std::vector<T*> FindAll(bool includeInactive = false) {
    return Engine::Current().FindAll<T>(includeInactive);
}
inline int64_t LocalTicks() {
    return Engine::Current().LocalTicks();
}

}  // namespace engine
