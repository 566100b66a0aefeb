// lobby/TransportManager.h — the driver of the root object that outlives scene loads; publishes
// itself and the relay transport to the rest of the game.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

class CorvaneTransport;

class TransportManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<TransportManager>> instance;
    static inline engine::PerCopy<engine::Ref<CorvaneTransport>> transport;  // on the root object

    bool tutorialMode = false;  // set by the tutorial start, never cleared

    // Whether the running match is the tutorial (false when no root object exists).
    static bool InTutorial();

protected:
    void OnCreate() override;
};
