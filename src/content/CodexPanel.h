// content/CodexPanel.h — the title's codex: the panel the codex button wipes in, a list of the
// families, the recipe view with its stage and recipe slots, and the two text tabs; each kind's
// clickable element kept as a live template under an inactive holder.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace engine {
class Engine;
class Node;
}  // namespace engine
namespace ui {
class Image;
}
class ArchiveElementDisplay;
struct ArchiveEntry;
struct ContentData;

class CodexPanel {
public:
    // Hands back the panel's image (fill 0: the codex starts closed); its node has a canvas group.
    static ui::Image& Build(engine::Engine& engine, engine::Node& canvas, const ContentData& data);

private:
    using Templates = std::map<std::string, ArchiveElementDisplay*, std::less<>>;

    static void BuildRecipeView(engine::Engine& engine, engine::Node& panel);
    // One template per kind the codex shows, each opening its own family at its own stage.
    static Templates BuildTemplates(engine::Engine& engine, engine::Node& panel,
                                    const ContentData& data);
    static ArchiveElementDisplay& BuildTemplate(engine::Engine& engine, engine::Node& holder,
                                                const std::string& kind, const std::string& icon,
                                                std::shared_ptr<ArchiveEntry> entry, int index);
};
