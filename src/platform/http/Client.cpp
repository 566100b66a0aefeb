#include "platform/http/Client.h"

#include <httplib.h>

#include "platform/http/HostName.h"

namespace http {

namespace {

template <typename Send>
Response Perform(const Request& request, Send send) {
    Response response;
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
    auto result = send(client, headers);
    if (!result) {
        response.error = httplib::to_string(result.error());
        return response;
    }
    response.status = result->status;
    response.body = std::move(result->body);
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
    return Perform(request, [&](httplib::Client& c, const httplib::Headers& h) {
        return c.Get(request.path, h);
    });
}

Response Client::Post(const Request& request, const std::string& body,
                      const std::string& contentType) {
    return Perform(request, [&](httplib::Client& c, const httplib::Headers& h) {
        return c.Post(request.path, h, body, contentType);
    });
}

}  // namespace http
