// content/SettingsPanel.h — the overlay's settings: the panel (three volume sliders, the hit-point
// switch, the leave or forfeit button), its manager on a node that stays active while the panel
// is hidden, and the button that opens and closes the panel.
#pragma once

namespace engine {
class Engine;
class Node;
}  // namespace engine

class SettingsPanel {
public:
    // Hands back the panel node, hidden.
    static engine::Node& Build(engine::Engine& engine, engine::Node& overlay);
};
