// tests/relay/ScriptedBalancer.h — a load balancer on loopback whose answers (relay to join,
// master list) the test writes and whose requests it reads.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/Server.h"

class ScriptedBalancer {
public:
    explicit ScriptedBalancer(std::string answer) : answer_(std::move(answer)) {
        server_.Get("/api/join/", [this](const http::ServerRequest& r) {
            Record("join", r);
            std::lock_guard lock(mutex_);
            answers_.push_back(answer_);
            return http::ServerReply{200, answer_, "application/json"};
        });
        server_.Get(R"(/api/masterlist/([^/]+))", [this](const http::ServerRequest& r) {
            Record("masterlist " + r.matches.at(1), r);
            std::unique_lock lock(mutex_);
            const std::string body = masterList_;
            released_.wait(lock, [this] { return !holding_; });
            return http::ServerReply{200, body, "application/json"};
        });
        port_ = server_.Start("127.0.0.1", 0);
    }
    ~ScriptedBalancer() { ReleaseMasterLists(); }

    int Port() const { return port_; }
    void Answer(std::string answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    void MasterList(std::string body) {
        std::lock_guard lock(mutex_);
        masterList_ = std::move(body);
    }
    // Until released, a master-list request waits in the balancer (which serves one request at
    // a time, so later ones queue behind it) and then answers the list as it was when it came:
    // an answer that lands late.
    void HoldMasterLists() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void ReleaseMasterLists() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    int Served(const std::string& answer) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& a : answers_) n += a == answer;
        return n;
    }
    int Count(const std::string& what) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& r : requests_) n += r.first == what;
        return n;
    }
    // The headers of the first request of a kind that matter here.
    std::map<std::string, std::string> Headers(const std::string& what) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : requests_)
            if (r.first == what) return r.second;
        return {};
    }

private:
    void Record(const std::string& what, const http::ServerRequest& r) {
        std::map<std::string, std::string> headers;
        for (const char* name : {"x-Region", "Access-Control-Allow-Credentials", "Access-Control-Allow-Headers",
                                 "Access-Control-Allow-Methods", "Access-Control-Allow-Origin"})
            if (auto value = r.header(name); !value.empty()) headers[name] = value;
        std::lock_guard lock(mutex_);
        requests_.emplace_back(what, std::move(headers));
    }

    mutable std::mutex mutex_;
    std::string answer_;
    std::string masterList_ = "[]";
    bool holding_ = false;
    std::condition_variable released_;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> requests_;
    std::vector<std::string> answers_;
    http::Server server_;
    int port_ = -1;
};
