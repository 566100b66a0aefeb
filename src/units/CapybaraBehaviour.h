// units/CapybaraBehaviour.h — the capybara: a stationary unit that frees its cell when it dies.
#pragma once
#include <memory>

#include "units/EntityBaseBehaviour.h"

class CapybaraBehaviour : public EntityBaseBehaviour {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CapybaraBehaviour>(*this);
    }

    void OnDeath() override;
};
