// tests/support/TestEngine.h — one copy of the game as the multi-copy tests make it: an engine
// on a fixed clock whose log is captured under the copy's name (echoed when the variable named
// by the fixture is set), with the copy made current for a piece of test code.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"

namespace testsupport {

class TestEngine {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit TestEngine(const char* name, const char* echoVariable = nullptr, double frame = kFrame)
        : engine(std::make_unique<engine::FixedClock>(frame)) {
        engine.log().SetEcho(echoVariable && std::getenv(echoVariable) != nullptr);
        engine.log().SetPrefix(name);
        engine.log().StartCapture();
    }

    engine::Engine engine;

    engine::Engine::Scope Enter() { return engine::Engine::Scope(engine); }
    // Runs f with this copy current and hands back what it returns.
    template <typename F>
    decltype(auto) In(F&& f) {
        engine::Engine::Scope scope(engine);
        return std::forward<F>(f)();
    }
    engine::FixedClock& clock() { return static_cast<engine::FixedClock&>(engine.clock()); }

    bool Logged(const std::string& text, engine::LogLevel level) { return engine.log().Contains(text, level); }
    bool HasLine(const std::string& text) { return engine.log().Contains(text); }
    size_t LinesWith(const std::string& text) {
        size_t n = 0;
        for (const auto& line : engine.log().Lines())
            if (line.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // The whole log, for a failure message.
    std::string LogText() {
        std::string text;
        for (const auto& line : engine.log().Lines()) text += line.text + "\n";
        return text;
    }
};

}  // namespace testsupport
