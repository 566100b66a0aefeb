// platform/http/Response.h — what one HTTP request came to.
#pragma once
#include <string>

namespace http {

enum class Outcome {
    Success,          // a 2xx answer; `body` holds its text
    ConnectionError,  // no answer: refused, timed out, bad host
    ProtocolError,    // an answer with an error status (`status`)
};

struct Response {
    Outcome outcome = Outcome::ConnectionError;
    int status = 0;
    std::string body;
    std::string error;  // a readable reason when not a success

    bool Ok() const { return outcome == Outcome::Success; }
};

}  // namespace http
