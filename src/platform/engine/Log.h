// platform/engine/Log.h — the log of one copy of the game (or of one server), at three levels.
#pragma once
#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

// Lines go to the sink (standard error by default) and, while capturing, into a list that tests
// read. Writes are locked so socket workers may log too.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }

    // `{0}`-style formats, as the game's texts are written.
    template <typename... A>
    void Info(fmt::format_string<A...> f, A&&... args) {
        Write(LogLevel::Info, fmt::format(f, std::forward<A>(args)...));
    }
    template <typename... A>
    void Warning(fmt::format_string<A...> f, A&&... args) {
        Write(LogLevel::Warning, fmt::format(f, std::forward<A>(args)...));
    }
    template <typename... A>
    void Error(fmt::format_string<A...> f, A&&... args) {
        Write(LogLevel::Error, fmt::format(f, std::forward<A>(args)...));
    }

    void Write(LogLevel level, std::string_view text) {
        std::lock_guard lock(mutex_);
        if (capturing_) lines_.push_back({level, std::string(text)});
        if (sink_) {
            sink_(level, text);
        } else if (echo_) {
            static constexpr const char* kNames[] = {"info", "warning", "error"};
            std::fprintf(stderr, "[%s%s%s] %.*s\n", prefix_.c_str(), prefix_.empty() ? "" : " ",
                         kNames[static_cast<int>(level)], static_cast<int>(text.size()),
                         text.data());
        }
    }

    void SetSink(Sink sink) {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }
    // A name shown before every echoed line ("host", "join", "relay").
    void SetPrefix(std::string prefix) {
        std::lock_guard lock(mutex_);
        prefix_ = std::move(prefix);
    }
    // Whether lines without a sink go to standard error (tests turn it off to keep output quiet).
    void SetEcho(bool echo) {
        std::lock_guard lock(mutex_);
        echo_ = echo;
    }

    void StartCapture() {
        std::lock_guard lock(mutex_);
        capturing_ = true;
        lines_.clear();
    }
    std::vector<LogLine> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Contains(std::string_view text, LogLevel level) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.level == level && l.text.find(text) != std::string::npos) return true;
        return false;
    }
    bool Contains(std::string_view text) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }
    void ClearCapture() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    Sink sink_;
    std::string prefix_;
    bool echo_ = true;
    bool capturing_ = false;
    std::vector<LogLine> lines_;
};

}  // namespace engine
