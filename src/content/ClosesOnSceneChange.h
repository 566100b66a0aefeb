// content/ClosesOnSceneChange.h — closes a panel of the persistent overlay when another scene
// becomes active, so a panel opened over one scene never stands over the next.
#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace engine {
class Node;
}

class ClosesOnSceneChange : public engine::Component {
public:
    engine::Ref<engine::Node> panel;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ClosesOnSceneChange>(*this);
    }

protected:
    void Update() override;

private:
    std::string scene_;  // the scene of the last frame
};
