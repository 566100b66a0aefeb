// content/TutorialContent.h — what the tutorial match reads from tutorial.json.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

class AnimalType;

struct TutorialContent {
    // Panels c0 to c6, each its text.
    struct Canvas {
        std::string text;
    };

    std::vector<Canvas> firstTutorialCanvases;
    // The two kinds of the final merge test.
    std::shared_ptr<AnimalType> capybara;
    std::shared_ptr<AnimalType> sheep;
    // Board-space points of the two scripted enemies; the loader has checked they lie in the
    // enemy half.
    std::vector<Vector3> enemySpawnPoints;
};
