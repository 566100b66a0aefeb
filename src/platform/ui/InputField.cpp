/*
 * Edits the text of an entry and tracks whether it is being edited. Typed input and SetText both
 * measure the limit in UTF-16 units, and the labels are refreshed before onValueChanged is raised,
 * so a handler finds them in step. Focus runs from ActivateInputField to Submit, which
 * deactivating and disabling also go through.
 */
#include "platform/ui/InputField.h"

#include "platform/engine/Node.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Utf16.h"

namespace ui {

std::unique_ptr<engine::Component> InputField::Clone() const {
    auto copy = std::make_unique<InputField>(*this);
    // The member-wise copy would otherwise claim a focus that was given to the original.
    copy->focused_ = false;
    return copy;
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    // Unlimited text still passes through Truncate, which turns malformed UTF-8 into U+FFFD.
    text_ = characterLimit > 0 ? Utf16::Truncate(text, static_cast<size_t>(characterLimit))
                               : Utf16::Truncate(text, std::string::npos);
    ShowText();
}

void InputField::SetText(std::string_view text) {
    const std::string before = text_;
    SetTextWithoutNotify(text);
    // Compared after the cut, so text that differs only beyond the limit raises nothing.
    if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::Type(std::string_view utf8) {
    size_t units = Utf16::Count(text_);
    bool changed = false;
    for (char32_t cp : Utf16::Decode(utf8)) {
        if (cp < 0x20 || cp == 0x7F) continue;
        if (upperCase && cp >= U'a' && cp <= U'z') cp = cp - U'a' + U'A';
        // Skips rather than stops: with limit 5 and 4 units held, an emoji (2 units) is refused
        // but a following "a" still fits.
        if (characterLimit > 0 && units + Utf16::Units(cp) > static_cast<size_t>(characterLimit))
            continue;
        units += Utf16::Units(cp);
        Utf16::Append(text_, cp);
        changed = true;
    }
    if (changed) Changed();
}

void InputField::Backspace() {
    if (text_.empty()) return;
    auto points = Utf16::Decode(text_);
    // Removes a whole code point, never a single byte of a multi-byte character.
    points.pop_back();
    text_.clear();
    for (char32_t cp : points) Utf16::Append(text_, cp);
    Changed();
}

void InputField::ShowText() {
    if (textComponent) textComponent->text = text_;
    if (placeholder) placeholder->node().SetActive(text_.empty());
}

void InputField::Changed() {
    ShowText();
    onValueChanged.Invoke(text_);
}

void InputField::Submit() {
    if (!focused_) return;
    // Cleared before the event, so a handler that submits or disables the field cannot raise
    // onEndEdit twice.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::ActivateInputField() {
    if (focused_) return;
    focused_ = true;
    EventSystem::Of(engine()).SetFocus(this);
}

void InputField::DeactivateInputField() {
    Submit();
}

void InputField::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) ActivateInputField();
}

void InputField::OnDisable() {
    DeactivateInputField();
}

}  // namespace ui
