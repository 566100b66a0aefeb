// bench/soak/HealthyRooms.h — the rooms whose traffic must arrive whole: pairs of copies on one
// set of links, on a thread of their own. Set-up links again whatever drops; once traffic runs,
// a dropped link is a loss and stays down.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "bench/soak/HealthyCopy.h"
#include "bench/soak/Links.h"

namespace soak {

class HealthyRooms {
public:
    struct Totals {
        std::uint64_t sent = 0, delivered = 0, outOfOrder = 0;
    };

    HealthyRooms(std::unique_ptr<Links> links, size_t rooms, double rate, std::string key)
        : links_(std::move(links)), copies_(rooms * 2), rate_(rate), key_(std::move(key)) {
        for (size_t i = 0; i < copies_.size(); ++i) {
            auto& c = copies_[i];
            c.isHost = i % 2 == 0;
            c.partner = &copies_[c.isHost ? i + 1 : i - 1];
            c.send = [this, i](const Bytes& m) { links_->Send(i, m); };
        }
        links_->onUp = [this](size_t i) { copies_[i].OnLinked(key_); };
        links_->onDown = [this](size_t i) {
            copies_[i].OnLost();
            if (traffic_) lost_.fetch_add(1);
            else links_->Connect(i);
        };
        links_->onMessage = [this](size_t i, std::span<const std::byte> m) {
            try {
                copies_[i].OnMessage(m, key_);
            } catch (const CRVError&) {
                malformed_.fetch_add(1);
            }
        };
    }
    ~HealthyRooms() { Finish(); }

    void Start() { thread_ = std::thread([this] { Run(); }); }
    // Set-up done (every room paired), or given up after 60 s (then Ready stays false).
    bool WaitReady() {
        while (!setUpDone_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ready_;
    }
    void SetSending(bool on) { sending_ = on; }
    void Finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    Totals Sum() const {
        Totals t;
        for (const auto& c : copies_) {
            t.sent += c.sent.load(std::memory_order_relaxed);
            t.delivered += c.received.load(std::memory_order_relaxed);
            t.outOfOrder += c.outOfOrder.load(std::memory_order_relaxed);
        }
        return t;
    }
    // Copies whose partner did not get every message it sent, in order.
    size_t Incomplete() const {
        size_t n = 0;
        for (const auto& c : copies_)
            n += c.partner->received.load() != c.sent.load() || c.partner->outOfOrder.load() != 0;
        return n;
    }
    // Links lost once traffic ran, and copies no longer in their room.
    int Lost() const {
        return lost_.load() + static_cast<int>(copies_.size() - Count(&HealthyCopy::Ready));
    }
    int Malformed() const { return malformed_.load(); }
    size_t Size() const { return copies_.size() / 2; }

private:
    using Clock = std::chrono::steady_clock;

    size_t Count(bool (HealthyCopy::*state)() const) const {
        size_t n = 0;
        for (const auto& c : copies_) n += (c.*state)();
        return n;
    }

    void Run() {
        // Links a few at a time: all come from one address, and the relay admits only a few
        // handshakes of one address at once.
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        size_t started = 0;
        while (!stop_ && Count(&HealthyCopy::Ready) < copies_.size() && Clock::now() < giveUp) {
            while (started < copies_.size() && Count(&HealthyCopy::Linked) + 4 > started)
                links_->Connect(started++);
            Turn();
        }
        ready_ = Count(&HealthyCopy::Ready) == copies_.size();
        traffic_ = true;
        setUpDone_ = true;
        const auto interval = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / rate_));
        std::deque<Clock::time_point> next(copies_.size());
        bool wasSending = false;
        while (!stop_) {
            const auto now = Clock::now();
            if (sending_ && !wasSending)
                for (size_t i = 0; i < next.size(); ++i)
                    next[i] = now + interval * static_cast<std::int64_t>(i) /
                                        static_cast<std::int64_t>(next.size());
            wasSending = sending_;
            if (sending_)
                for (size_t i = 0; i < copies_.size(); ++i)
                    for (; next[i] <= now && copies_[i].Ready(); next[i] += interval)
                        copies_[i].SendNext();
            Turn();
        }
    }

    void Turn() {
        // Like a real copy, each beats every 3 s, so a paired room that waits is not silent.
        if (Clock::now() >= nextBeat_) {
            for (size_t i = 0; i < copies_.size(); ++i)
                if (copies_[i].Linked()) links_->Send(i, Heartbeat());
            nextBeat_ = Clock::now() + std::chrono::seconds(3);
        }
        links_->Service();
        links_->Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::unique_ptr<Links> links_;
    std::deque<HealthyCopy> copies_;
    double rate_;
    std::string key_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, sending_{false}, ready_{false}, setUpDone_{false};
    bool traffic_ = false;
    Clock::time_point nextBeat_;
    std::atomic<int> lost_{0}, malformed_{0};
};

}  // namespace soak
