// platform/engine/RefusalLog.h — counts what a server turned away and logs it as a summary, at most
// one line per window, so a flood of refusals cannot flood the log. Safe from any thread.
#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/engine/Log.h"

namespace engine {

class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;

    RefusalLog(Log& log, std::string what,
               Clock::duration window = std::chrono::seconds(10));

    // A refusal after a quiet window is logged at once; later ones wait for the next line.
    void Count(std::string_view reason, std::string_view address, Clock::time_point now = Clock::now());
    // Logs what was counted since the last line once the window has passed (call it on a timer).
    void Flush(Clock::time_point now = Clock::now());

private:
    void WriteLocked(Clock::time_point now);

    Log& log_;
    std::string what_;
    Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, long, std::less<>> counts_;  // by reason, since the last line
    long total_ = 0;
    std::string lastAddress_;
    Clock::time_point lastLine_{};
    bool everLogged_ = false;
};

}  // namespace engine
