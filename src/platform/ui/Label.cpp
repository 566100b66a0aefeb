#include "platform/ui/Label.h"

namespace ui {

std::string Label::PlainText() const {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            // Only a tag-like run (no space right after '<') is markup; "a < b" stays text.
            if (close != std::string::npos && i + 1 < text.size() && text[i + 1] != ' ') {
                i = close;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace ui
