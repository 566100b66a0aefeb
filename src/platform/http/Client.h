// platform/http/Client.h — plain-HTTP requests with time-outs.
//
// The host is given apart from the port and the path and is checked first (HostName), so a
// host name from a peer can never smuggle in a scheme, a port or a path. Calls block: run
// them off the main thread.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/Response.h"

namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string host;
    int port = 80;
    std::string path = "/";
    Headers headers;  // sent in this order
    std::chrono::milliseconds timeout{5000};
    // A longer answer is refused as it arrives, so a peer cannot make us hold without bound.
    size_t maxBodyBytes = 8 * 1024 * 1024;
};

class Client {
public:
    static Response Get(const Request& request);
    static Response Post(const Request& request, const std::string& body,
                         const std::string& contentType);
};

}  // namespace http
