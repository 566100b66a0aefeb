// bench/soak/RelayProcess.h — one corvane-relay started as a child process for the soak: its
// own working folder (so no config file is read), keys through the environment (never on the
// command line), its log in a file, its ports read from its start-up line.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class RelayProcess {
public:
    // The child runs in `folder`, so a relative path to the binary is made absolute first.
    RelayProcess(const std::string& binary, std::string folder, std::string name)
        : binary_(std::filesystem::absolute(binary).string()),
          folder_(std::move(folder)),
          name_(std::move(name)) {}
    ~RelayProcess() { Stop(); }

    // False when it does not start or announce its ports within 20 s.
    bool Start(const std::vector<std::string>& flags, const std::string& key,
               const std::string& balancerKey) {
        logPath_ = folder_ + "/" + name_ + ".log";
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the soak
            if (chdir(folder_.c_str()) != 0) _exit(126);
            const int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("CORVANE_AUTH_KEY", key.c_str(), 1);
            setenv("CORVANE_BALANCER_KEY", balancerKey.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(binary_.c_str())};
            for (const auto& f : flags) argv.push_back(const_cast<char*>(f.c_str()));
            argv.push_back(nullptr);
            execv(binary_.c_str(), argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && Alive()) {
            const std::string log = Log();
            const auto at = log.find("relay listening on ");
            if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
                char link[16] = {};
                if (std::sscanf(log.c_str() + at, "relay listening on %15s port %d, room list on port %d",
                                link, &port_, &httpPort_) == 3)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool Alive() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        }
        return !exited_;
    }

    // SIGTERM, then SIGKILL after 15 s; true when it stopped cleanly (exit status 0).
    bool Stop() {
        if (pid_ <= 0) return false;
        if (Alive()) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 300 && Alive(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (Alive()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                exited_ = true;
                status_ = -1;
            }
        }
        pid_ = -1;
        return status_ == 0;
    }

    // Resident memory in KiB (0 once it is gone).
    long RssKiB() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }

    std::string Log() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int ExitStatus() const { return status_; }
    int Port() const { return port_; }
    int HttpPort() const { return httpPort_; }
    const std::string& Name() const { return name_; }

private:
    std::string binary_, folder_, name_, logPath_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    int port_ = 0, httpPort_ = 0;
};
