// One copy of the game with small authored scenes: "Title" with its root object (the transport
// driver, a relay transport whose link the test raises and drops, a room manager over an
// in-process transport, the overlay), "Lobby" with the lobby and avatar objects, and "Game" with
// the match display's avatar frames. Every load of "Title" builds a new root object, as the
// authored title does.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobby/InheritedNetworkRoomPlayer.h"
#include "lobby/LobbyAvatarDisplay.h"
#include "lobby/LobbyManager.h"
#include "lobby/ProfilePictureManager.h"
#include "lobby/TransportManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/WorldSprite.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "relay/CorvaneTransport.h"
#include "screens/CrossSceneUIManager.h"
#include "tests/support/CopyStepper.h"
#include "tests/support/TestEngine.h"

namespace lobbytest {

inline constexpr uint32_t kPlayerAsset = 51;
inline const std::vector<std::string> kAvatars = {"cow face", "sheep face", "bull face", "chick face"};
inline constexpr Vector3 kLeftAnimalStart{-2, 1, 0};
inline constexpr Vector3 kRightAnimalStart{2, 1, 0};

// The relay link as the relay transport sees it: up and down when the test says; a connect
// request is only counted.
class ScriptedLink : public net::MemoryTransport {
public:
    using net::MemoryTransport::MemoryTransport;
    using net::MemoryTransport::ClientConnect;
    void ClientConnect(std::string) override { ++connects; }
    void Up() {
        if (OnClientConnected) OnClientConnected();
    }
    void Down() {
        if (OnClientDisconnected) OnClientDisconnected();
    }
    int connects = 0;
};

// The transports come first, so the copy's objects (its base) go before them.
struct TitleTransports {
    engine::Log transportLog;
    // The room traffic; the host listens under its room code, a joining copy dials the typed code.
    net::MemoryTransport roomTransport;
    // The tutorial's host plays alone on a network of its own.
    net::MemoryTransport tutorialTransport{transportLog, std::make_shared<net::MemoryNetwork>()};
    std::vector<std::shared_ptr<ScriptedLink>> links;  // one per root object, newest last

    explicit TitleTransports(std::shared_ptr<net::MemoryNetwork> memory)
        : roomTransport(transportLog, std::move(memory)) {
        transportLog.SetEcho(false);
    }
};

class TitleCopy : public TitleTransports, public testsupport::TestEngine {
public:

    // Settings of a relay transport that links to a real relay and carries the room traffic
    // itself; without them the link is scripted and the rooms go over the in-process transport.
    using RelaySettings = std::function<void(CorvaneTransport&)>;

    TitleCopy(const char* name, std::shared_ptr<net::MemoryNetwork> memory,
              const std::filesystem::path& settingsFile = {}, RelaySettings relaySettings = {})
        : TitleTransports(std::move(memory)), TestEngine(name), relaySettings_(std::move(relaySettings)) {
        engine::Engine::Scope scope(engine);
        if (!settingsFile.empty()) engine.prefs().Open(settingsFile);
        engine.RegisterTemplate({"Player", kPlayerAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<InheritedNetworkRoomPlayer>();
                                     root.AddComponent<PlayerController>();
                                 }});
        engine.RegisterScene("Title", [this](engine::Engine& e) { BuildTitle(e); });
        engine.RegisterScene("Lobby", [](engine::Engine& e) { BuildLobby(e); });
        engine.RegisterScene("Game", [](engine::Engine& e) { BuildGame(e); });
        engine.LoadSceneNow("Title");
    }

    // What the player sees and holds, read with this copy current.
    TransportManager* Root() { return In([] { return TransportManager::instance.Get().get(); }); }
    CorvaneTransport* Relay() { return In([] { return TransportManager::transport.Get().get(); }); }
    ScriptedLink& Link() { return *links.back(); }
    net::RoomManager* Manager() { return Root() ? Root()->node().Get<net::RoomManager>() : nullptr; }
    CrossSceneUIManager* OwnOverlay() { return Root()->node().FindInChildren<CrossSceneUIManager>(true); }
    LobbyManager* Lobby() { return In([] { return LobbyManager::instance.Get().get(); }); }
    LobbyAvatarDisplay* Avatars() { return In([] { return LobbyAvatarDisplay::instance.Get().get(); }); }
    PlayerController* Own() { return In([] { return PlayerController::localPlayer.Get().get(); }); }
    const std::string& Scene() const { return engine.ActiveSceneName(); }
    bool ServerActive() { return In([] { return net::Network::Current().server().active(); }); }

    // The popup's text while it is open, else empty.
    std::string Popup() {
        CrossSceneUIManager* overlay = OwnOverlay();
        if (!overlay->popup->node().activeInHierarchy()) return {};
        return overlay->popupText->text;
    }
    bool LoadingShown() { return OwnOverlay()->loadingScreen->node().activeInHierarchy(); }
    // Lobby labels.
    std::string Text(const engine::Ref<ui::Label>& label) { return label ? label->text : "(none)"; }
    bool OpponentShown() { return Lobby()->opponentDisplay->activeInHierarchy(); }

    // The player's presses, made with this copy current.
    void TapTitle() { In([this] { Root()->HideTitleScreen(); }); }
    void Create() { In([this] { Root()->CreateGame(); }); }
    void Join(const std::string& code) {
        In([&] {
            Root()->joinDialogue->SetText(code);
            Root()->JoinGame();
        });
    }
    void PressReady() { In([this] { Lobby()->StartRound(); }); }
    // The lobby's leave button: stop whichever runs, back to the title.
    void Leave() {
        In([this] {
            Manager()->StopHost();
            engine.LoadScene("Title");
        });
    }

private:
    RelaySettings relaySettings_;

    void BuildTitle(engine::Engine& e) {
        engine::Node& canvas = e.CreateNode("TitleCanvas");
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
        engine::Node& title = e.CreateNode("TitleScreen", &canvas);
        title.AddComponent<ui::Rect>(Vector2{1080, 1920});
        auto& titleImage = title.AddComponent<ui::Image>("title");
        engine::Node& input = e.CreateNode("JoinDialogue", &canvas);
        input.AddComponent<ui::Rect>(Vector2{600, 120});
        auto& joinDialogue = input.AddComponent<ui::InputField>();
        engine::Node& archiveNode = e.CreateNode("Archive", &canvas);
        archiveNode.AddComponent<ui::Rect>(Vector2{1000, 1600});
        auto& archive = archiveNode.AddComponent<ui::Image>("archive");
        archive.SetFillAmount(0);
        auto& archiveGroup = archiveNode.AddComponent<ui::CanvasGroup>();
        archiveGroup.interactable = false;
        archiveGroup.blocksRaycasts = false;
        engine::Node& background = e.CreateNode("Background");
        engine::Node& left = e.CreateNode("LeftAnimal");
        left.transform.localPosition = kLeftAnimalStart;
        auto& leftSprite = left.AddComponent<engine::WorldSprite>();
        engine::Node& right = e.CreateNode("RightAnimal");
        right.transform.localPosition = kRightAnimalStart;
        auto& rightSprite = right.AddComponent<engine::WorldSprite>();

        engine::Node& root = e.CreateNode("Root");
        auto& relay = root.AddComponent<CorvaneTransport>();
        if (relaySettings_) {
            relaySettings_(relay);
        } else {
            relay.connectOnAwake = false;
            links.push_back(std::make_shared<ScriptedLink>(transportLog, std::make_shared<net::MemoryNetwork>()));
            relay.clientToServerTransport = links.back();
        }
        auto& driver = root.AddComponent<TransportManager>();
        driver.joinDialogue = &joinDialogue;
        driver.titleScreen = &titleImage;
        driver.alternativeTransport = &tutorialTransport;
        driver.archive = &archive;
        driver.background = &background;
        driver.leftAnimal = &leftSprite;
        driver.rightAnimal = &rightSprite;
        auto& manager = root.AddComponent<net::RoomManager>();
        manager.roomPlayerTemplate = "Player";
        manager.minPlayers = 2;
        manager.maxConnections = 2;
        manager.transport = relaySettings_ ? static_cast<net::Transport*>(&relay) : &roomTransport;
        BuildOverlay(e, root);
    }

    static void BuildOverlay(engine::Engine& e, engine::Node& root) {
        engine::Node& overlay = e.CreateNode("CrossSceneUI", &root);
        overlay.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, 100);
        auto& ui = overlay.AddComponent<CrossSceneUIManager>();
        engine::Node& popup = e.CreateNode("Popup", &overlay);
        popup.AddComponent<ui::Rect>(Vector2{800, 500});
        ui.popup = &popup.AddComponent<ui::CanvasGroup>();
        ui.popupText = &e.CreateNode("PopupText", &popup).AddComponent<ui::Label>();
        popup.SetActive(false);
        engine::Node& loading = e.CreateNode("LoadingScreen", &overlay);
        loading.AddComponent<ui::Rect>(Vector2{1080, 1920});
        ui.loadingScreen = &loading.AddComponent<ui::Image>("loading");
        ui.loadingScreen->SetFillAmount(0);
        loading.SetActive(false);
    }

    static engine::Ref<ui::Label> AddLabel(engine::Engine& e, engine::Node& parent, const char* name,
                                           const char* text) {
        engine::Node& node = e.CreateNode(name, &parent);
        node.AddComponent<ui::Rect>(Vector2{500, 100});
        return &node.AddComponent<ui::Label>(text);
    }

    static void BuildLobby(engine::Engine& e) {
        engine::Node& canvas = e.CreateNode("LobbyCanvas");
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
        engine::Node& node = e.CreateNode("LobbyManager");
        node.AddComponent<net::Identity>();
        auto& lobby = node.AddComponent<LobbyManager>();
        lobby.serverCode = AddLabel(e, canvas, "ServerCode", "Room Code:");
        lobby.readyButtonText = AddLabel(e, canvas, "ReadyCaption", "FIGHT!");
        engine::Node& opponent = e.CreateNode("OpponentPanel", &canvas);
        opponent.SetActive(false);
        lobby.opponentDisplay = &opponent;
        lobby.localPlayerReadyStatus = AddLabel(e, canvas, "OwnStatus", "-");
        lobby.otherPlayerReadyStatus = AddLabel(e, canvas, "OtherStatus", "-");

        engine::Node& avatarNode = e.CreateNode("Avatars");
        avatarNode.AddComponent<net::Identity>();
        auto& avatars = avatarNode.AddComponent<LobbyAvatarDisplay>();
        avatars.avatar_display_sprites = kAvatars;
        auto image = [&](const char* name, engine::Node& parent) {
            engine::Node& n = e.CreateNode(name, &parent);
            n.AddComponent<ui::Rect>(Vector2{280, 280});
            return engine::Ref<ui::Image>(n.AddComponent<ui::Image>());
        };
        engine::Node& frame = e.CreateNode("OwnFrame", &canvas);
        avatars.local_avatar = image("LocalAvatar", frame);
        avatars.side_avatar = image("SideAvatar", frame);
        avatars.opponent_avatar_image = image("OpponentAvatar", opponent);
    }

    static void BuildGame(engine::Engine& e) {
        engine::Node& canvas = e.CreateNode("Hud");
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
        auto& pictures = canvas.AddComponent<ProfilePictureManager>();
        for (const char* frameName : {"MyFrame", "OpponentFrame"}) {
            engine::Node& frame = e.CreateNode(frameName, &canvas);
            engine::Node& picture = e.CreateNode("Picture", &frame);
            picture.AddComponent<ui::Rect>(Vector2{200, 200});
            (std::string(frameName) == "MyFrame" ? pictures.myPFP : pictures.opponentPFP) =
                &picture.AddComponent<ui::Image>();
        }
    }
};

// Two copies on one in-process network; the host's room code is what its relay gave it.
class TwoCopies : public ::testing::Test, public testsupport::CopyStepper {
protected:
    static constexpr const char* kCode = "QX7PZ";

    std::shared_ptr<net::MemoryNetwork> memory = std::make_shared<net::MemoryNetwork>();
    std::unique_ptr<TitleCopy> host;
    std::unique_ptr<TitleCopy> join;

    void MakeCopies(const std::filesystem::path& hostSettings = {},
                    const std::filesystem::path& joinSettings = {}) {
        host = std::make_unique<TitleCopy>("host", memory, hostSettings);
        join = std::make_unique<TitleCopy>("join", memory, joinSettings);
        host->roomTransport.address = kCode;
        host->Link().Up();
        join->Link().Up();
    }
    ~TwoCopies() override {
        join.reset();
        host.reset();
    }

    std::vector<engine::Engine*> Engines() override {
        std::vector<engine::Engine*> engines;
        for (TitleCopy* c : {host.get(), join.get()})
            if (c) engines.push_back(&c->engine);
        return engines;
    }

    // The host creates its room, as the relay answers room creation; the other copy joins by
    // the code. Both end in the lobby with their own player objects and each other's panel.
    void MeetInLobby() {
        host->Create();
        ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && host->Own(); }));
        host->Relay()->serverId = kCode;
        join->Join(kCode);
        ASSERT_TRUE(StepUntil([&] {
            return join->Scene() == "Lobby" && join->Own() && join->OpponentShown() && host->OpponentShown();
        }));
        // The lobby's loading wipe-out runs its course before anyone presses anything: a wipe
        // still running would hide the next loading screen when it ends.
        ASSERT_TRUE(StepUntil([&] { return !join->LoadingShown() && !host->LoadingShown(); }, 60));
        StepSeconds(0.6);
    }
};

}  // namespace lobbytest
