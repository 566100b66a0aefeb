/*
 * Makes one blocking HTTP call and folds whatever happens into a Response. Get and Post differ in
 * the lambda they hand to Perform, which checks host, port and path before it opens a client, then
 * sorts the result into a transport failure, an error status or a 2xx success. A GET collects its
 * body through the receiver, while a POST leaves it in the library's result.
 */
#include "platform/http/Client.h"

#include <httplib.h>

#include "platform/http/HostName.h"

namespace http {

namespace {

// `send` makes the call; a GET streams its body into `body` through the receiver it is given,
// which stops the transfer once the body passes the request's cap.
template <typename Send>
Response Perform(const Request& request, Send send) {
    // Starts out as ConnectionError with status 0, so the early returns set nothing but the
    // reason.
    Response response;
    std::string body;
    bool tooLarge = false;
    auto receive = [&](const char* data, size_t length) {
        // A body of exactly maxBodyBytes passes; returning false makes httplib abandon the
        // transfer.
        if (body.size() + length > request.maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    };
    if (!HostName::IsValid(request.host)) {
        response.error = "invalid host name";
        return response;
    }
    if (request.port <= 0 || request.port > 65535 || request.path.empty() ||
        request.path.front() != '/') {
        response.error = "invalid port or path";
        return response;
    }
    httplib::Client client(request.host, request.port);
    client.set_connection_timeout(request.timeout);
    client.set_read_timeout(request.timeout);
    client.set_write_timeout(request.timeout);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers) headers.emplace(name, value);
    auto result = send(client, headers, receive);
    // Has to come before the !result check: a transfer stopped by the receiver comes back as a
    // failed result, whose own reason would hide the size limit.
    if (tooLarge || (result && result->body.size() > request.maxBodyBytes)) {
        response.error = "response body over " + std::to_string(request.maxBodyBytes) + " bytes";
        return response;
    }
    if (!result) {
        response.error = httplib::to_string(result.error());
        return response;
    }
    response.status = result->status;
    // With a receiver, result->body stays empty and the text is in the local buffer.
    response.body = result->body.empty() ? std::move(body) : std::move(result->body);
    if (result->status >= 200 && result->status < 300) {
        response.outcome = Outcome::Success;
    } else {
        response.outcome = Outcome::ProtocolError;
        response.error = "HTTP status " + std::to_string(result->status);
    }
    return response;
}

}  // namespace

Response Client::Get(const Request& request) {
    return Perform(request, [&](httplib::Client& c, const httplib::Headers& h, auto& receive) {
        return c.Get(request.path, h, receive);
    });
}

Response Client::Post(const Request& request, const std::string& body,
                      const std::string& contentType) {
    return Perform(request, [&](httplib::Client& c, const httplib::Headers& h, auto&) {
        return c.Post(request.path, h, body, contentType);
    });
}

}  // namespace http
