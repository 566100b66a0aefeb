// A copy of the game on a fixed 1/60 s clock with its log captured, and a component that writes
// down what the engine calls on it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"

struct EngineFixture : ::testing::Test {
    // Declared first: components write into it while the engine tears down.
    std::vector<std::string> journal;
    EngineFixture() : engine(std::make_unique<engine::FixedClock>(1.0 / 60.0)), scope(engine) {
        engine.log().SetEcho(false);
        engine.log().StartCapture();
    }
    engine::Engine engine;
    engine::Engine::Scope scope;
};

// Appends "<name>.<hook>" to a shared journal.
class Recorder : public engine::Component {
public:
    Recorder(std::vector<std::string>& journal, std::string name)
        : journal_(journal), name_(std::move(name)) {}
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Recorder>(*this);
    }
    const std::string& name() const { return name_; }

protected:
    void OnCreate() override { Note("create"); }
    void OnStart() override { Note("start"); }
    void Update() override { Note("update"); }
    void LateUpdate() override { Note("late"); }
    void OnDestroy() override { Note("destroy"); }
    void OnContactBegin(engine::Trigger&) override { Note("begin"); }
    void OnContactEnd(engine::Trigger&) override { Note("end"); }

private:
    void Note(const char* hook) { journal_.push_back(name_ + "." + hook); }
    std::vector<std::string>& journal_;
    std::string name_;
};
