/*
 * Reads the two announced pictures once, at start; in the tutorial it destroys each frame's parent
 * node, so whatever else hangs under that parent goes too.
 */
#include "lobby/ProfilePictureManager.h"

#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Image.h"

void ProfilePictureManager::OnStart() {
    if (myPFP) myPFP->sprite = myPFPSprite.Get();
    if (opponentPFP) opponentPFP->sprite = opponentPFPSprite.Get();
    if (!TransportManager::InTutorial()) return;
    for (ui::Image* frame : {myPFP.get(), opponentPFP.get()})
        if (frame)
            if (engine::Node* parent = frame->transform().parent()) engine().Destroy(*parent);
}
