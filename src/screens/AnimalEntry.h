// screens/AnimalEntry.h — the codex texts of one merge stage of an animal family.
#pragma once
#include <string>

struct AnimalEntry {
    std::string description;  // what the animal is, in a player's words
    std::string effect;       // what it does on the board
};
