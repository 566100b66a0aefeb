/*
 * Hands the same engine and assets to each builder in turn, templates before the scenes; only the
 * title scene also receives addTransport, from which its root object is built.
 */
#include "content/GameContent.h"

#include "content/EffectTemplates.h"
#include "content/GameAssets.h"
#include "content/GameScene.h"
#include "content/LobbyScene.h"
#include "content/PlayerTemplate.h"
#include "content/TitleScene.h"
#include "content/UnitTemplates.h"
#include "platform/engine/Engine.h"

void GameContent::Register(engine::Engine& engine, const GameAssets& assets,
                           const RootObject::AddTransport& addTransport) {
    UnitTemplates::Register(engine, assets);
    EffectTemplates::Register(engine, assets);
    PlayerTemplate::Register(engine, assets);
    TitleScene::Register(engine, assets, addTransport);
    LobbyScene::Register(engine, assets);
    GameScene::Register(engine, assets);
}
