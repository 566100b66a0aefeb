/*
 * Runs one GET on a detached thread that co-owns the result.
 */
#include "relay/HttpFetch.h"

#include <thread>
#include <utility>

std::shared_ptr<const HttpFetch> HttpFetch::Start(http::Request request) {
    auto fetch = std::make_shared<HttpFetch>();
    // Detached: the request's own time-out bounds its life.
    std::thread([fetch, request = std::move(request)] {
        fetch->response_ = http::Client::Get(request);
        // Stored last: a poller that sees true through Done()'s acquire load also sees the
        // finished response_.
        fetch->done_.store(true, std::memory_order_release);
    }).detach();
    return fetch;
}
