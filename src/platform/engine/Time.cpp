/*
 * Reads the current engine's clock for game code, narrowing its double seconds to float. Nothing
 * is stored here, so results follow whichever engine is current at the call.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Engine.h"

namespace engine {

float Time::delta() {
    return static_cast<float>(Engine::Current().time().delta);
}
float Time::realDelta() {
    return static_cast<float>(Engine::Current().time().realDelta);
}
float Time::now() {
    return static_cast<float>(Engine::Current().time().now);
}
float Time::realNow() {
    return static_cast<float>(Engine::Current().time().realNow);
}
unsigned long long Time::frame() {
    return Engine::Current().time().frame;
}

}  // namespace engine
