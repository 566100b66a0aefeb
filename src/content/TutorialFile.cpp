#include "content/TutorialFile.h"

#include <fmt/format.h>

#include "content/ContentData.h"
#include "content/DataFields.h"
#include "content/KindRefs.h"

namespace {

// The mirror of the board's own-half test: strictly inside the x bounds, strictly between the
// middle line and max y.
bool InEnemyHalf(const MatchTuning::Board& board, Vector3 p) {
    return board.Xboundary.x < p.x && p.x < board.Xboundary.y &&
           (board.Yboundary.x + board.Yboundary.y) * 0.5f < p.y && p.y < board.Yboundary.y;
}

}  // namespace

void TutorialFile::Read(const nlohmann::json& file, ContentData& data) {
    const DataFields top(file, kName, "");
    TutorialContent& tutorial = data.tutorial;
    for (const DataFields& panel : top.Objects("firstTutorialCanvases"))
        tutorial.firstTutorialCanvases.push_back({panel.Text("text")});
    if (tutorial.firstTutorialCanvases.size() != kPanels)
        top.Fail("firstTutorialCanvases",
                 fmt::format("needs {} panels (c0 to c{})", kPanels, kPanels - 1));
    tutorial.capybara = KindRefs::Require(top, "capybara", data);
    tutorial.sheep = KindRefs::Require(top, "sheep", data);

    const std::vector<Vector3> points = top.Points("enemySpawnPoints");
    if (points.size() != kEnemies)
        top.Fail("enemySpawnPoints", fmt::format("needs {} points", kEnemies));
    for (size_t i = 0; i < points.size(); ++i) {
        // The enemies are spawned on the joining side and must walk towards the player.
        if (!InEnemyHalf(data.match.board, points[i]))
            top.Fail(fmt::format("enemySpawnPoints[{}]", i),
                     fmt::format("{} is not in the enemy half of the board", points[i]));
    }
    tutorial.enemySpawnPoints = points;
}
