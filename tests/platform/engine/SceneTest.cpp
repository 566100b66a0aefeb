/*
 * Checks when a requested scene replaces the current one, which nodes survive the change, and that
 * two engines in one process keep their state apart. The fixture registers builder functions that
 * create nodes; tests request loads, step the engine and look at what is left through weak
 * references and the shared journal. The last test switches the current engine with Scope objects
 * and interleaves work on both.
 */
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "platform/engine/Objects.h"

using ::testing::ElementsAre;

namespace {

// The newest root replaces every older one and keeps itself across scene loads.
struct RootManager : engine::Component {
    // Filled in by the scene builder after AddComponent returns. Update uses it unchecked, so it
    // must be set before the first frame; OnCreate must not rely on it.
    std::vector<std::string>* journal = nullptr;
    void OnCreate() override {
        for (RootManager* other : engine::FindAll<RootManager>())
            if (other != this) engine::Destroy(other->node());
        // Without this the next load would remove the root together with the rest of its scene.
        engine::KeepAcrossScenes(node());
    }
    void Update() override { journal->push_back("root.update"); }
};

// Looks up a node built after it in the same scene.
struct Finder : engine::Component {
    bool found = false;
    // "Later" is created after this component is added, so the lookup succeeds only if OnCreate
    // waits until the builder has made all its nodes.
    void OnCreate() override { found = engine::Find("Later") != nullptr; }
};

struct Scenes : EngineFixture {
    Scenes() {
        engine.RegisterScene("Title", [this](engine::Engine& e) {
            e.CreateNode("Root").AddComponent<RootManager>().journal = &journal;
            e.CreateNode("Board").AddComponent<Finder>();
            e.CreateNode("Later");
        });
        engine.RegisterScene("Lobby", [](engine::Engine& e) { e.CreateNode("LobbyThing"); });
        engine.RegisterScene("Game", [](engine::Engine& e) { e.CreateNode("GameThing"); });
    }
};

TEST_F(Scenes, ALoadTakesEffectAtTheEndOfTheFrameAndKeepsPersistentNodes) {
    // Takes effect inside the call, unlike LoadScene: the next line inspects the new scene without
    // a step.
    engine.LoadSceneNow("Title");
    EXPECT_TRUE(engine.world().FindFirst<Finder>()->found) << "Find works in OnCreate";
    // A Ref turns false once its node is destroyed, which a plain pointer could not show.
    engine::Ref<engine::Node> root(engine.Find("Root"));
    engine::Ref<engine::Node> board(engine.Find("Board"));

    engine.LoadScene("Lobby");
    engine.LoadScene("Game");  // the last request wins
    EXPECT_EQ(engine.ActiveSceneName(), "Title");
    EXPECT_TRUE(board);
    engine.Step();
    EXPECT_EQ(engine.ActiveSceneName(), "Game");
    EXPECT_FALSE(board);
    EXPECT_TRUE(root);
    EXPECT_NE(engine.Find("GameThing"), nullptr);
    EXPECT_EQ(engine.Find("LobbyThing"), nullptr);

    // An unknown name leaves the active scene in place and is logged as an error.
    engine.LoadScene("Missing");
    engine.Step();
    EXPECT_EQ(engine.ActiveSceneName(), "Game");
    EXPECT_TRUE(engine.log().Contains("Missing", engine::LogLevel::Error));
}

TEST_F(Scenes, TheNewestPersistentRootReplacesTheOldInTheSameFrame) {
    engine.LoadSceneNow("Title");
    engine::Ref<engine::Node> first(engine.Find("Root"));
    engine.Step();
    // The first Root outlives this load, so for a moment there are two. The new one's OnCreate
    // destroys the older, all within the single Step below.
    engine.LoadScene("Title");
    engine.Step();
    EXPECT_FALSE(first);
    EXPECT_EQ(engine.FindAll<RootManager>().size(), 1u);
    // Drops the updates noted during the swap. Two frames then give two entries with one manager,
    // and would give four with two.
    journal.clear();
    engine.RunFor(2);
    EXPECT_THAT(journal, ElementsAre("root.update", "root.update")) << "one manager updates";
}

TEST(Copies, TwoCopiesKeepSeparatePerCopyValuesAndRandomSequences) {
    // One static object holds a separate value for each engine; the engine that is current decides
    // which one is read or written.
    static engine::PerCopy<int> counter{5};
    static engine::PerCopy<engine::Ref<engine::Node>> instance;
    engine::Engine host(std::make_unique<engine::FixedClock>());
    engine::Engine join(std::make_unique<engine::FixedClock>());
    // Equal seeds make the two sequences comparable at the end.
    host.random().InitState(42);
    join.random().InitState(42);

    std::vector<int> hostDraws, joinDraws;
    {
        engine::Engine::Scope s(host);
        counter = 7;
        instance = &host.CreateNode("host thing");
        // The host draws three numbers and later one, the other engine one and later three. With a
        // shared generator the interleaving would give the two lists different numbers.
        for (int i = 0; i < 3; ++i) hostDraws.push_back(host.random().Range(0, 100));
    }
    {
        engine::Engine::Scope s(join);
        EXPECT_EQ(counter, 5) << "a fresh copy starts from the initial value";
        EXPECT_FALSE(instance);
        joinDraws.push_back(join.random().Range(0, 100));
    }
    {
        engine::Engine::Scope s(host);
        EXPECT_EQ(counter, 7);
        EXPECT_EQ(instance->name, "host thing");
        hostDraws.push_back(host.random().Range(0, 100));
    }
    {
        engine::Engine::Scope s(join);
        for (int i = 0; i < 3; ++i) joinDraws.push_back(join.random().Range(0, 100));
    }
    EXPECT_EQ(hostDraws, joinDraws) << "drawing on one copy does not move the other's sequence";
    // Every Scope has closed by now, so there is no engine to pick a value for.
    EXPECT_THROW(counter.Get(), std::logic_error) << "no copy current";

    engine::Random r(1);
    for (int i = 0; i < 1000; ++i) {
        // The upper bound of an integer range is left out, so 3 to 5 yields 3 or 4. Value, in
        // contrast, may reach both 0 and 1.
        const int v = r.Range(3, 5);
        ASSERT_TRUE(v == 3 || v == 4);
        const float f = r.Value();
        ASSERT_TRUE(f >= 0 && f <= 1);
    }
    // An empty range gives back its lower bound.
    EXPECT_EQ(r.Range(4, 4), 4);
}

}  // namespace
