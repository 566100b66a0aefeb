/*
 * Checks when nodes and components are created, started, updated and destroyed, and what
 * references, clones and parent changes do to them. Most tests build a few nodes with recorders,
 * step the engine and compare the journal entry by entry, so an extra hook call fails as surely as
 * a missing one. Small local components spawn, destroy or throw from inside a hook, where changes
 * to the node set meet a running pass. The journal is cleared once the setup frames are over.
 */
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "platform/engine/Objects.h"
#include "platform/engine/Ref.h"
#include "platform/engine/World.h"

using ::testing::ElementsAre;

namespace {

struct Lifecycle : EngineFixture {
    // The node and its recorder share one name, so a journal entry points straight to its node. A
    // null parent makes a root node.
    engine::Node& Make(const std::string& name, engine::Node* parent = nullptr) {
        engine::Node& n = engine.CreateNode(name, parent);
        n.AddComponent<Recorder>(journal, name);
        return n;
    }
};

TEST_F(Lifecycle, StartRunsBeforeTheFirstUpdateAndLateNodesStartNextFrame) {
    Make("a");
    // OnCreate runs as the component is added, before any step; the start waits for the next
    // frame.
    EXPECT_THAT(journal, ElementsAre("a.create"));
    engine.Step();
    EXPECT_THAT(journal, ElementsAre("a.create", "a.start", "a.update", "a.late"));

    journal.clear();
    struct Spawner : engine::Component {
        std::function<void()> onUpdate;
        void Update() override {
            // Empties the member before calling what it held, so the spawn happens once and later
            // updates find nothing to run.
            if (onUpdate) std::exchange(onUpdate, nullptr)();
        }
    };
    engine.CreateNode("s").AddComponent<Spawner>().onUpdate = [&] { Make("late"); };
    engine.Step();  // s starts, spawns "late" in its Update: "late" neither starts nor updates yet
    EXPECT_THAT(journal, ElementsAre("a.update", "late.create", "a.late"));
    journal.clear();
    engine.Step();
    // Starts for the whole frame come before the first update, and the newer node follows the
    // older one within each pass.
    EXPECT_THAT(journal,
                ElementsAre("late.start", "a.update", "late.update", "a.late", "late.late"));
}

TEST_F(Lifecycle, CreateRunsOnCreateAfterTheTemplateIsBuiltAndPlaced) {
    Vector3 seenAt;
    struct Probe : engine::Component {
        Vector3* seen;
        explicit Probe(Vector3* s) : seen(s) {}
        // Runs while Create is still under way, so it sees the node just as a component of a
        // template would.
        void OnCreate() override {
            *seen = transform().position();
            EXPECT_NE(node().FindChild("child"), nullptr) << "children exist before OnCreate";
        }
    };
    const auto& t = engine.RegisterTemplate({"unit", 7, [&](engine::Node& root) {
                                                 root.AddComponent<Probe>(&seenAt);
                                                 engine.CreateNode("child", &root);
                                             }});
    engine::Node& parent = engine.CreateNode("board");
    parent.transform.localPosition = {10, 0, 0};
    engine::Node& unit = engine::Create(t, {1.5f, 2.25f, 0}, 0, &parent);
    EXPECT_EQ(seenAt, Vector3(1.5f, 2.25f, 0)) << "world position set before OnCreate";
    // Create takes a world position, and the parent stands at x = 10, so the local x is 1.5 - 10 =
    // -8.5.
    EXPECT_EQ(unit.transform.localPosition, Vector3(-8.5f, 2.25f, 0));
    EXPECT_EQ(parent.transform.GetChild(0), &unit);
    // Compares addresses: registering returns a reference to the stored template, and the lookup
    // by id must find that same object.
    EXPECT_EQ(engine.FindTemplateByAssetId(7), &t);
}

TEST_F(Lifecycle, DestroyedNodesStopAtOnceAndGoAtTheEndOfTheFrame) {
    struct Killer : engine::Component {
        engine::Ref<engine::Node> target;
        // Keeps the killer idle during the first step, which lets every node start before the
        // kill.
        bool armed = false;
        void Update() override {
            if (!armed) return;
            engine::Destroy(target);
            engine::Destroy(target);  // a second Destroy does nothing
            EXPECT_TRUE(target) << "still readable until the end of the frame";
            armed = false;
        }
    };
    // The killer updates first, so its victims get no Update in the frame of their Destroy.
    auto& killer = engine.CreateNode("killer").AddComponent<Killer>();
    engine::Node& parent = Make("parent");
    Make("child", &parent);
    Make("other");
    engine.Step();
    journal.clear();

    engine::Ref<engine::Node> ref(parent);
    // Watches a component on the child, though only the parent is destroyed, to show that the
    // whole subtree goes and that references to components empty as well.
    engine::Ref<Recorder> childRecorder(parent.FindChild("child")->Get<Recorder>());
    killer.target = ref;
    killer.armed = true;
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRecorder);
    // The victims have no update or late entry, and their destroy entries come after the late
    // pass, parent before child.
    EXPECT_THAT(journal,
                ElementsAre("other.update", "other.late", "parent.destroy", "child.destroy"));
    journal.clear();
    engine.Step();
    EXPECT_THAT(journal, ElementsAre("other.update", "other.late"));
}

TEST_F(Lifecycle, TimedDestroyAndInactiveNodes) {
    engine::Node& n = Make("n");
    engine::Ref<engine::Node> ref(n);
    engine.Destroy(n, 0.5f);
    // Half a second is about 30 frames, so the limit of 100 only ends the loop if the node never
    // goes.
    engine.RunUntil([&] { return !ref; }, 100);
    // The node can only go at a frame's end, so the time may be off by up to one frame.
    EXPECT_NEAR(engine.time().now, 0.5, 1.0 / 60.0 + 1e-9);
    journal.clear();

    engine::Node& hidden = engine.CreateNode("hidden");
    // Switched off before the recorder is added; otherwise OnCreate would run at once and the
    // journal would not stay empty.
    hidden.SetActive(false);
    hidden.AddComponent<Recorder>(journal, "hidden");
    engine.Step();
    EXPECT_TRUE(journal.empty());
    // A lookup by name passes over inactive nodes, although this one exists.
    EXPECT_EQ(engine::Find("hidden"), nullptr);
    journal.clear();
    hidden.SetActive(true);  // first activation creates it
    engine.Step();
    EXPECT_THAT(journal,
                ElementsAre("hidden.create", "hidden.start", "hidden.update", "hidden.late"));
}

TEST_F(Lifecycle, IdleAndHiddenNodesUpdateAgainInCreationOrderOnceTheyChange) {
    struct Quiet : engine::Component {};  // base hooks only: the passes stop visiting its node
    engine::Node& first = engine.CreateNode("first");
    first.AddComponent<Quiet>();
    engine::Node& second = Make("second");
    Make("third");
    // Gives the passes a frame in which `first` has no hooks to call, so that it has dropped out
    // before it gets a recorder.
    engine.Step();
    second.SetActive(false);
    engine.Step();
    journal.clear();

    first.AddComponent<Recorder>(journal, "first");
    second.SetActive(true);
    engine.Step();
    // `second` was created and started earlier, so switching it on again brings neither entry
    // back. Both returning nodes take their old places by creation order instead of joining after
    // `third`.
    EXPECT_THAT(journal, ElementsAre("first.create", "first.start", "first.update",
                                     "second.update", "third.update", "first.late", "second.late",
                                     "third.late"));
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    struct Thrower : engine::Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    // Made before `good`, so its exception is thrown earlier in the same pass and would cut off
    // the other node's update if it escaped.
    engine.CreateNode("bad").AddComponent<Thrower>();
    Make("good");
    engine.RunFor(2);
    // The line names the component type, the hook, the node and the exception's text.
    EXPECT_TRUE(
        engine.log().Contains("Thrower.Update on 'bad' threw: boom", engine::LogLevel::Error));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "good.update"), 2);
}

TEST_F(Lifecycle, RefDownCastsAndGetMatchesDerivedTypes) {
    engine::Node& n = Make("n");
    // Asking for the base type returns the recorder through a base reference, which the casts
    // below then narrow.
    engine::Ref<engine::Component> base(n.Get<engine::Component>());
    EXPECT_TRUE(base.As<Recorder>());
    struct Other : engine::Component {};
    EXPECT_FALSE(base.As<Other>());
    EXPECT_EQ(n.Get<Recorder>(), base.As<Recorder>().get());
    EXPECT_EQ(n.FindInChildren<Recorder>(), n.Get<Recorder>());
}

TEST_F(Lifecycle, CloneCopiesFieldValuesAndPointsInnerRefsAtTheCopy) {
    struct Card : engine::Component {
        std::string picture = "none";
        engine::Ref<engine::Node> frame;      // inside the hierarchy
        engine::Ref<engine::Node> hand;       // outside it
        std::vector<engine::Ref<Card>> self;  // inside, in a container
        // The copy constructor copies references as they are, still aimed at the original. Cloning
        // then has to redirect those that point inside the copied hierarchy.
        std::unique_ptr<engine::Component> Clone() const override {
            return std::make_unique<Card>(*this);
        }
    };
    struct Plain : engine::Component {};  // not copyable: the copy goes without it
    engine::Node& hand = engine.CreateNode("hand");
    engine::Node& card = engine.CreateNode("card", &hand);
    card.transform.localPosition = {1, 2, 0};
    engine::Node& frame = engine.CreateNode("frame", &card);
    auto& c = card.AddComponent<Card>();
    card.AddComponent<Plain>();
    c.picture = "cow";
    c.frame = frame;
    c.hand = hand;
    // A component that refers to itself from inside a vector: redirecting has to reach into
    // containers and handle components as well as nodes.
    c.self.emplace_back(c);

    engine::Node& copy = engine::Clone(card, &hand);
    auto* cc = copy.Get<Card>();
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->picture, "cow");
    EXPECT_EQ(cc->frame.get(), copy.FindChild("frame"));
    // The hand is the parent and not part of what was cloned, so this reference must stay on the
    // original.
    EXPECT_EQ(cc->hand.get(), &hand);
    ASSERT_EQ(cc->self.size(), 1u);
    EXPECT_EQ(cc->self[0].get(), cc);
    EXPECT_EQ(copy.Get<Plain>(), nullptr);
    EXPECT_TRUE(engine.log().Contains("Plain", engine::LogLevel::Warning));
    EXPECT_EQ(copy.transform.localPosition, Vector3(1, 2, 0));
    // Counts direct children only: the card and its copy, not the frames below them.
    EXPECT_EQ(hand.transform.childCount(), 2);
}

TEST_F(Lifecycle, SetParentKeepsTheWorldPositionWhenAsked) {
    engine::Node& a = engine.CreateNode("a");
    a.transform.localPosition = {2, 0, 0};
    a.transform.localScale = {2, 2, 1};
    a.transform.localRotation = 90;
    engine::Node& b = engine.CreateNode("b");
    b.transform.localPosition = {2, 2, 0};
    // Keeping the world place means undoing the parent's transform: (2, 2) - (2, 0) = (0, 2),
    // turned back by 90 degrees gives (2, 0), and divided by the scale of 2 gives (1, 0).
    b.transform.SetParent(&a, true);
    const Vector3 p = b.transform.position();
    EXPECT_NEAR(p.x, 2, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(b.transform.localPosition.x, 1, 1e-5);
    EXPECT_NEAR(b.transform.localPosition.y, 0, 1e-5);
    engine::Node& c = engine.CreateNode("c");
    c.transform.localPosition = {1, 0, 0};
    // Here the local position stays (1, 0) and the world one changes: scaled to (2, 0), turned to
    // (0, 2), moved to (2, 2).
    c.transform.SetParent(&a, false);
    EXPECT_NEAR(c.transform.position().y, 2, 1e-5);
    EXPECT_EQ(&c.transform.root(), &a);
    EXPECT_EQ(fmt::format("{}", Vector3(1.5f, 2.25f, 0)), "(1.50, 2.25, 0.00)");
}

}  // namespace
