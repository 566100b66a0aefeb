// screens/CrossSceneUIManager.h — the overlay that outlives scene loads: the loading screen that
// wipes in and out by its fill, the message popup, the settings panel, and the fill routine that
// other screens use for their own wipes.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Node.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

#include <string>

namespace ui {
class CanvasGroup;
class Image;
class Label;
}  // namespace ui

// Every operation starts its own waiting routine on the overlay's node (so a wipe begun before a
// scene change goes on after it); none is queued or cancelled, and nothing records what is shown.
class CrossSceneUIManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<CrossSceneUIManager>> instance;  // set when it starts

    engine::Ref<ui::Image> loadingScreen;  // fill 1 covers the screen; active only while shown
    engine::Ref<ui::CanvasGroup> popup;    // shown and hidden by activating its node
    engine::Ref<ui::Label> popupText;
    engine::Ref<engine::Node> settings;    // the settings panel

    // Wipes the loading image in (true) or out and hides it (false); about 0.33 s.
    void LoadingScreen(bool open);
    // Wipes in, then out `time` seconds after the call.
    void LoadingScreenDuration(int time);
    void OpenPopup(const std::string& text);
    void ClosePopup();

    // Drives the image's fill towards targetValue (0 or 1), slow near empty and fast near full:
    // a full wipe takes about 0.66 / multiplier s. Handed back unstarted, for the caller to start
    // on a node of its own or to await.
    static engine::Routine GradualFillGraphic(engine::Ref<ui::Image> image, float targetValue, float multiplier);

protected:
    void OnStart() override;

private:
    engine::Routine LoadingWipe(bool open);
    engine::Routine TimedLoading(int time);
};
