// relay/HttpFetch.h — one HTTP GET on a worker thread, for a waiting routine to poll.
//
// The worker holds the shared state, not the routine's object, so a transport destroyed while
// a request runs leaves nothing dangling: the worker finishes into state that nobody reads.
#pragma once
#include <atomic>
#include <memory>

#include "platform/http/Client.h"

class HttpFetch {
public:
    static std::shared_ptr<const HttpFetch> Start(http::Request request);

    // True once the answer (or the failure) is in; Result() is valid from then on.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    const http::Response& Result() const { return response_; }

private:
    std::atomic<bool> done_ = false;
    http::Response response_;
};
