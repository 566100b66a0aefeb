/*
 * Reads match.json into the match tuning and rejects values that the match could not work with,
 * naming the field at fault. Read goes through the file section by section; ReadBoard and ReadBase
 * each check a complete struct before handing it back. The kinds must already be in the data, as
 * the hand's list refers to them by name. Values are stored as they are read, so a failure midway
 * can leave the data partly filled.
 */
#include "content/MatchFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "content/ContentData.h"
#include "content/DataFields.h"
#include "content/KindRefs.h"

namespace {

// Float bounds that should span a whole number of cells.
bool Spans(float from, float to, int cells, float cell) {
    const float expected = static_cast<float>(cells) * cell;
    // The tolerance grows with the span but never drops below 1e-4, to absorb float rounding: 7
    // cells of 1 may be off by 0.0007, and 10 cells of 0.02 by 0.0001. A NaN compares false and so
    // does not pass.
    return std::abs((to - from) - expected) <= 1e-4f * std::max(1.0f, std::abs(expected));
}

MatchTuning::Board ReadBoard(const DataFields& fields) {
    MatchTuning::Board board;
    board.Xboundary = fields.Vec2("Xboundary");
    board.Yboundary = fields.Vec2("Yboundary");
    board.gridMap = fields.Cell("gridMap");
    board.gridSize = fields.Positive("gridSize");
    // Each boundary holds a minimum in x and a maximum in y. The negated comparison also turns
    // away equal bounds and NaN.
    if (!(board.Xboundary.x < board.Xboundary.y))
        fields.Fail("Xboundary", "min x must be below max x");
    if (!(board.Yboundary.x < board.Yboundary.y))
        fields.Fail("Yboundary", "min y must be below max y");
    if (board.gridMap.x < 1 || board.gridMap.y < 2)
        fields.Fail("gridMap", "needs at least one column and two rows");
    // The flipped view maps rows and y by the same mirror only when the bounds span the cells.
    if (!Spans(board.Yboundary.x, board.Yboundary.y, board.gridMap.y, board.gridSize))
        fields.Fail("Yboundary", fmt::format("max y - min y is {}, not rows x gridSize = {}",
                                             board.Yboundary.y - board.Yboundary.x,
                                             static_cast<float>(board.gridMap.y) * board.gridSize));
    if (!Spans(board.Xboundary.x, board.Xboundary.y, board.gridMap.x, board.gridSize))
        fields.Fail("Xboundary", fmt::format("max x - min x is {}, not columns x gridSize = {}",
                                             board.Xboundary.y - board.Xboundary.x,
                                             static_cast<float>(board.gridMap.x) * board.gridSize));
    return board;
}

MatchTuning::Base ReadBase(const DataFields& fields) {
    MatchTuning::Base base;
    base.direction = fields.Int("direction");
    if (base.direction != 1 && base.direction != -1) fields.Fail("direction", "must be 1 or -1");
    base.center = fields.Vec2("center");
    base.size = fields.Vec2("size");
    if (!(base.size.x > 0 && base.size.y > 0)) fields.Fail("size", "both sides must be above 0");
    return base;
}

}  // namespace

void MatchFile::Read(const nlohmann::json& file, ContentData& data) {
    const DataFields top(file, kName, "");
    MatchTuning& match = data.match;
    match.board = ReadBoard(top.Object("board"));

    const DataFields hand = top.Object("hand");
    match.hand.slots = hand.IntAtLeast("slots", 1);
    match.hand.firstDealDelay = hand.Float("firstDealDelay");
    // A delay of 0 is allowed here, unlike the interval below, because the first deal happens
    // once.
    if (match.hand.firstDealDelay < 0) hand.Fail("firstDealDelay", "must not be below 0");
    // A repeating deal with no interval would fall due every frame without end.
    match.hand.spawn_interval = hand.Positive("spawn_interval");
    match.hand.maxConsecutiveRepeats = hand.IntAtLeast("maxConsecutiveRepeats", 1);
    // Sounds are kept as names here; the builders turn them into clips later through GameAssets.
    match.hand.merge_sfx = hand.Text("merge_sfx");
    match.hand.error_sfx = hand.Text("error_sfx");
    data.base_animal_types = KindRefs::RequireList(hand, "base_animal_types", data);
    // The tutorial deals positions 0 and 1.
    if (data.base_animal_types.size() < 2)
        hand.Fail("base_animal_types", "needs at least two kinds");

    match.startingHealth = top.IntAtLeast("startingHealth", 1);
    match.timeBeforeLifeLost = top.Positive("timeBeforeLifeLost");
    match.tutorialEnemyHealth = top.IntAtLeast("tutorialEnemyHealth", 1);

    match.win_audioclip = top.Text("win_audioclip");
    match.lose_audioclip = top.Text("lose_audioclip");
    // Bases are appended, so the list must be empty on entry: entries from an earlier read would
    // break the count of two.
    for (const DataFields& base : top.Objects("bases")) match.bases.push_back(ReadBase(base));
    // The size is tested first, so both elements exist when they are compared. ReadBase has
    // limited each direction to 1 or -1, so two that differ are one of each, in either order; 1
    // and 1 fails.
    if (match.bases.size() != 2 || match.bases[0].direction == match.bases[1].direction)
        top.Fail("bases", "needs one base of direction 1 and one of direction -1");
}
