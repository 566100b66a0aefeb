// screens/EndScreenManager.h — the end of a match on each copy: the HUD fades while the camera
// closes in on the deciding point, the win or lose screen fades in, a countdown runs, the loading
// screen covers the view and the host takes both players back to the lobby.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/ui/CanvasGroup.h"

class EndScreenManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<EndScreenManager>> instance;

    engine::Ref<ui::CanvasGroup> HUD;         // faded out by the sequence
    engine::Ref<ui::CanvasGroup> loseScreen;  // inactive until chosen; child "returntobase"
    engine::Ref<ui::CanvasGroup> winScreen;   // inactive until chosen; child "returntobase"

    // Starts one run of the sequence on this object; its first step runs within the call.
    void ShowEndScreen(bool won, Vector3 cameraPosition);

protected:
    void OnStart() override;

private:
    engine::Routine EndSequence(bool won, Vector3 cameraPosition);
    engine::Routine FadeHudAndApproach(Vector3 cameraPosition);
    static engine::Routine FadeIn(engine::Ref<ui::CanvasGroup> screen);
};
