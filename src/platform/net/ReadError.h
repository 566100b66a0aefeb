// platform/net/ReadError.h — a received message that does not read: past its end, an oversize
// length or a bad value. The library drops the message and disconnects its sender.
#pragma once
#include <stdexcept>
#include <string>

namespace net {

class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace net
