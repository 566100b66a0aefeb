// platform/ui/InputField.h — a one-line text entry.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Ref.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Label.h"
#include "platform/ui/Selectable.h"

namespace ui {

// A click gives the field the keyboard focus; typed text then arrives through the event system.
// Text is UTF-8; the character limit counts UTF-16 units, as the relay counts a room code.
class InputField : public Selectable, public IPointerClickHandler {
public:
    // Raised with the whole text after every change.
    Event<const std::string&> onValueChanged;
    // Raised when editing ends: Enter, or focus lost.
    Event<const std::string&> onEndEdit;

    int characterLimit = 0;  // 0: no limit
    // Typed letters become capitals (the room code, which the relay compares exactly).
    bool upperCase = false;
    // Shows the text; kept in step with every change.
    engine::Ref<Label> textComponent;
    // The hint shown in the empty field; its node is hidden while there is text.
    engine::Ref<Label> placeholder;

    const std::string& text() const { return text_; }
    // Cut to the limit (whole characters only); raises onValueChanged when the text changes.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);

    // Typed input, as the keyboard gives it while the field has focus. Control characters are
    // dropped; characters beyond the limit are refused.
    void Type(std::string_view utf8);
    void Backspace();
    void Submit();

    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& eventData) override;

    std::unique_ptr<engine::Component> Clone() const override;

protected:
    void OnDisable() override;

private:
    void Changed();
    void ShowText();

    std::string text_;
    bool focused_ = false;
};

}  // namespace ui
