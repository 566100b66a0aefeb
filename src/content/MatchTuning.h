// content/MatchTuning.h — the numbers of a match (match.json): board, hand, health, bases.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

struct MatchTuning {
    // The board's geometry, as GridManager holds it. The loader has checked that the bounds span
    // exactly gridMap cells of gridSize, so the flipped view's row and y formulas agree.
    struct Board {
        Vector2 Xboundary;   // min x, max x
        Vector2 Yboundary;   // min y, max y
        Vector2Int gridMap;  // columns, rows
        float gridSize = 1;  // edge of one cell in world units
    };
    struct Hand {
        int32_t slots = 0;         // cards in the hand
        float firstDealDelay = 0;  // seconds from the match start to the first deal
        float spawn_interval = 0;  // seconds between two deals after the first (above 0)
        // Run length from which a repeated draw may be thrown back.
        int32_t maxConsecutiveRepeats = 0;
        std::string merge_sfx;  // sound names
        std::string error_sfx;
    };
    // The trigger area at one end of the board that reports the other side's units.
    struct Base {
        int32_t direction = 0;  // the owner's unit direction: +1 host (low y), -1 joining (high y)
        Vector2 center;
        Vector2 size;
    };

    Board board;
    Hand hand;
    int32_t startingHealth = 0;       // each player's health at the start of a match
    float timeBeforeLifeLost = 0;     // seconds until both players lose one health a second
    int32_t tutorialEnemyHealth = 0;  // the scripted enemy's health in the tutorial
    std::vector<Base> bases;
    std::string win_audioclip;  // sound names
    std::string lose_audioclip;
};
