// platform/net/OncePerFrame.h — lets a command that makes the host answer every copy run at most
// once a frame for each sending connection, so a flood of requests costs one answer a frame.
#pragma once
#include <map>

#include "platform/engine/Time.h"

namespace net {

class OncePerFrame {
public:
    // True the first time in this frame for the connection, false after.
    bool Take(int connectionId) {
        const unsigned long long frame = engine::Time::frame();
        auto [it, fresh] = lastFrame_.try_emplace(connectionId, frame);
        if (fresh) return true;
        if (it->second == frame) return false;
        it->second = frame;
        return true;
    }

private:
    std::map<int, unsigned long long> lastFrame_;
};

}  // namespace net
