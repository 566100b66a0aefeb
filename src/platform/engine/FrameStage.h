// platform/engine/FrameStage.h — the points of the frame where other platform parts hook in.
#pragma once

namespace engine {

enum class FrameStage {
    FixedStep,     // once per due 1/50 s step, right after the time step
    NetworkEarly,  // transports' early hooks, then received messages
    Input,         // queued pointer and keyboard events to the UI
    NetworkLate,   // synchronised state and calls of this frame sent, transports' late hooks
    Present,       // audio mixing and drawing, after the end of the frame
};

}  // namespace engine
