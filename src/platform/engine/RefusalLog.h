// platform/engine/RefusalLog.h — counts what a server refused, and logs it without flooding.
//
// The first refusal of a kind is logged at once with its detail (an address, a link); later ones
// within the interval are only counted, and the next line after the interval (or Flush once it
// has passed) says how many came meanwhile. So an attacker can make the count grow, not the log.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Log.h"

namespace engine {

class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit RefusalLog(Log& log, Clock::duration interval = std::chrono::seconds(10))
        : log_(log), interval_(interval) {}

    // `kind` is a fixed text ("wrong key"); `detail` says which one. Neither may hold a secret.
    void Refuse(std::string_view kind, std::string_view detail) {
        auto it = kinds_.find(kind);
        if (it == kinds_.end()) it = kinds_.emplace(std::string(kind), Kind{}).first;
        Kind& k = it->second;
        ++k.total;
        ++k.unlogged;
        const auto now = Clock::now();
        if (now < k.nextLine) return;
        if (k.unlogged > 1)
            log_.Warning("refused: {0}: {1} ({2} more in the last {3} s, {4} in all)", kind, detail,
                         k.unlogged - 1, Seconds(), k.total);
        else
            log_.Warning("refused: {0}: {1} ({2} in all)", kind, detail, k.total);
        k.unlogged = 0;
        k.nextLine = now + interval_;
    }

    // Logs the counts that waited for their interval to pass; cheap to call every tick.
    void Flush() {
        const auto now = Clock::now();
        for (auto& [kind, k] : kinds_) {
            if (k.unlogged == 0 || now < k.nextLine) continue;
            log_.Warning("refused: {0}: {1} in the last {2} s ({3} in all)", kind, k.unlogged,
                         Seconds(), k.total);
            k.unlogged = 0;
            k.nextLine = now + interval_;
        }
    }

    std::uint64_t Count(std::string_view kind) const {
        const auto it = kinds_.find(kind);
        return it == kinds_.end() ? 0 : it->second.total;
    }

private:
    struct Kind {
        std::uint64_t total = 0;
        std::uint64_t unlogged = 0;
        Clock::time_point nextLine{};
    };

    long long Seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(interval_).count();
    }

    Log& log_;
    Clock::duration interval_;
    std::map<std::string, Kind, std::less<>> kinds_;
};

}  // namespace engine
