// platform/net/WriterPool.h — writers kept for reuse, so a busy frame allocates no buffers.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "platform/net/Writer.h"

namespace net {

// One pool per copy of the game (it is not thread-safe). A writer goes back to the pool when its
// handle ends; the pool keeps at most kKeep writers and drops buffers grown past kMaxKeptBytes,
// so one huge message does not pin its memory for ever.
class WriterPool {
public:
    static constexpr size_t kKeep = 64;
    static constexpr size_t kMaxKeptBytes = 64 * 1024;

    class Handle {
    public:
        Handle(Handle&& other) noexcept
            : pool_(std::exchange(other.pool_, nullptr)), writer_(std::move(other.writer_)) {}
        Handle& operator=(Handle&& other) noexcept {
            if (this != &other) {
                Release();
                pool_ = std::exchange(other.pool_, nullptr);
                writer_ = std::move(other.writer_);
            }
            return *this;
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() { Release(); }

        Writer& operator*() const { return *writer_; }
        Writer* operator->() const { return writer_.get(); }

    private:
        friend class WriterPool;
        Handle(WriterPool* pool, std::unique_ptr<Writer> writer)
            : pool_(pool), writer_(std::move(writer)) {}
        void Release() {
            if (pool_ && writer_) pool_->Return(std::move(writer_));
            pool_ = nullptr;
        }

        WriterPool* pool_;
        std::unique_ptr<Writer> writer_;
    };

    // An empty writer; the pool must outlive the handle.
    Handle Get() {
        if (free_.empty()) return Handle(this, std::make_unique<Writer>());
        auto writer = std::move(free_.back());
        free_.pop_back();
        return Handle(this, std::move(writer));
    }

    size_t Available() const { return free_.size(); }

private:
    void Return(std::unique_ptr<Writer> writer) {
        if (free_.size() >= kKeep || writer->Capacity() > kMaxKeptBytes) return;
        writer->Reset();
        free_.push_back(std::move(writer));
    }

    std::vector<std::unique_ptr<Writer>> free_;
};

}  // namespace net
