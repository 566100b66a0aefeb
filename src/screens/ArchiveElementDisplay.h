// screens/ArchiveElementDisplay.h — a clickable animal of the codex: in the family list, and in
// every stage and recipe template of the recipe view.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"

struct ArchiveEntry;

class ArchiveElementDisplay : public engine::Component {
public:
    std::shared_ptr<ArchiveEntry> entry;  // the family a click opens
    int32_t index = 0;                    // the stage a click selects (0, 1 or 2)

    // Bound to the element's button: opens this family at this stage in the codex in use.
    void OnClick();

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ArchiveElementDisplay>(*this);
    }
};
