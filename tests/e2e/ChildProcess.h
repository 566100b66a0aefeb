// A program of ours started by a test: its standard error read line by line with a deadline,
// stopped by SIGTERM when the test is done with it.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace e2e {

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv) {
        int err[2];
        if (pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], 2);
            close(err[0]);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(err[1]);
        fd_ = err[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        Stop();
        if (fd_ >= 0) close(fd_);
    }

    // Reads lines until one matches; the first group of the match, or nullopt at the deadline or
    // at the end of the output. Every line read is kept in output().
    std::optional<std::string> WaitFor(const std::string& pattern, double seconds) {
        const std::regex re(pattern);
        for (size_t i = scanned_; i < lines_.size(); ++i)
            if (auto found = Match(re, i)) return found;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(seconds);
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            partial_.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
                lines_.push_back(partial_.substr(0, end));
                partial_.erase(0, end + 1);
                if (auto found = Match(re, lines_.size() - 1)) return found;
            }
        }
        return std::nullopt;
    }

    // SIGTERM, then the exit status (-1 when it did not end normally).
    int Stop() {
        if (pid_ <= 0) return exitCode_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }

    std::string output() const {
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }

private:
    std::optional<std::string> Match(const std::regex& re, size_t index) {
        std::smatch m;
        if (!std::regex_search(lines_[index], m, re)) return std::nullopt;
        scanned_ = index + 1;
        return m.size() > 1 ? m[1].str() : m[0].str();
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    int exitCode_ = -1;
    std::vector<std::string> lines_;
    size_t scanned_ = 0;  // lines before this one were matched already
    std::string partial_;
};

}  // namespace e2e
