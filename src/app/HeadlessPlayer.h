// app/HeadlessPlayer.h — plays the title and the lobby as a player would, for the headless game
// and the tests: on the title it creates a room or types a code and joins (once per title), in
// the lobby it presses ready once its wipe has run; the host logs the room code for the other.
// With a card interval it also plays the match: every so many seconds it merges two cards of its
// hand where a recipe allows, or else deploys one on a free cell of its own half, and it logs
// what it did and the health the host's referee keeps, so a log shows that the match was played.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

class TransportManager;

class HeadlessPlayer : public engine::Component {
public:
    enum class Plan { Wait, Create, Join };

    static inline engine::PerCopy<engine::Ref<HeadlessPlayer>> instance;

    Plan plan = Plan::Wait;
    std::string roomCode;    // typed into the title's code field for Join
    int matchesToStart = 1;  // ready presses left; a match's return to the lobby then stays there
    float cardInterval = 0;  // seconds between two plays of a card in a match; 0: plays none

    void Create() { plan = Plan::Create; }
    void Join(std::string code) {
        plan = Plan::Join;
        roomCode = std::move(code);
    }

protected:
    void OnCreate() override;
    void Update() override;

private:
    void PlayTitle();
    void PlayLobby();
    void PlayMatch();
    bool MergeTwoCards();
    bool DeployACard();
    void LogHealth();

    engine::Ref<TransportManager> playedTitle_;  // the root whose title has had its press
    bool readied_ = false;                       // pressed ready in the current lobby
    bool announced_ = false;                     // the room code has been logged
    std::string scene_;  // the scene of the last frame
    float sinceCard_ = 0;
    int32_t loggedHealth_[2] = {-1, -1};  // host's and joiner's, as last logged
    std::mt19937 random_{std::random_device{}()};  // not the game's own generator
};
