// match/TutorialManager.h — the tutorial offer on the title screen: shown until the tutorial has
// been finished or declined once on this device.
#pragma once
#include <memory>
#include <string_view>

#include "platform/engine/Component.h"

class TutorialManager : public engine::Component {
public:
    // Stored integer: 1 once the tutorial was finished or declined; absent means 0. The tutorial
    // end of the root object writes it too.
    static constexpr std::string_view kTutorialKey = "Tutorial";

    // The offer's decline button: never offer it again.
    void CancelTutorial();

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TutorialManager>(*this);
    }

protected:
    void OnStart() override;
};
