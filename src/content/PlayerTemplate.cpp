/*
 * Registers the recipe for the networked player object, which carries the lobby's and the match's
 * player components together and takes its health, smoke and sounds from the loaded content.
 */
#include "content/PlayerTemplate.h"

#include "content/AssetIds.h"
#include "content/GameAssets.h"
#include "lobby/InheritedNetworkRoomPlayer.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/Identity.h"

void PlayerTemplate::Register(engine::Engine& engine, const GameAssets& assets) {
    engine.RegisterTemplate(
        {kName, AssetIds::Of(kName), [assets](engine::Node& root) { Build(root, assets); }});
}

void PlayerTemplate::Build(engine::Node& root, const GameAssets& assets) {
    const ContentData& data = *assets.data;
    // The identity carries the same id as the registered template, both derived from kName; they
    // must stay equal for a spawned object to be matched to its template.
    root.AddComponent<net::Identity>().assetId = AssetIds::Of(kName);
    root.AddComponent<InheritedNetworkRoomPlayer>();
    auto& player = root.AddComponent<PlayerController>();
    player.startingHealth = data.match.startingHealth;
    player.poofGO = data.units.smoke.poofGO;
    player.animationPoofName = data.units.smoke.animationPoofName;
    player.win_audioclip = assets.Clip(data.match.win_audioclip);
    player.lose_audioclip = assets.Clip(data.match.lose_audioclip);
}
