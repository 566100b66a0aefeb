#include "platform/engine/RefusalLog.h"

namespace engine {

namespace {

// Distinct reasons kept per line; past that they are counted under one name, so odd texts from
// a library cannot grow the map.
constexpr std::size_t kMaxReasons = 16;

}  // namespace

RefusalLog::RefusalLog(Log& log, std::string what, Clock::duration window)
    : log_(log), what_(std::move(what)), window_(window) {}

void RefusalLog::Count(std::string_view reason, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(reason);
    if (it == counts_.end())
        it = counts_.emplace(counts_.size() < kMaxReasons ? std::string(reason) : "other", 0).first;
    ++it->second;
    ++total_;
    if (!address.empty()) lastAddress_ = std::string(address);
    if (!everLogged_ || now - lastLine_ >= window_) WriteLocked(now);
}

void RefusalLog::Flush(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (total_ > 0 && now - lastLine_ >= window_) WriteLocked(now);
}

void RefusalLog::WriteLocked(Clock::time_point now) {
    std::string reasons;
    for (const auto& [reason, n] : counts_)
        reasons += (reasons.empty() ? "" : ", ") + reason + " " + std::to_string(n);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(window_).count();
    log_.Warning("{0}: refused {1} since the last such line, at most one a {2} s ({3}); last from {4}",
                 what_, total_, seconds, reasons, lastAddress_.empty() ? "?" : lastAddress_);
    counts_.clear();
    total_ = 0;
    lastLine_ = now;
    everLogged_ = true;
}

}  // namespace engine
