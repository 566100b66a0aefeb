/*
 * Drives the contact system through whole frames and checks which begin and end events reach the
 * components on both nodes of a pair. The small scenes use named boxes whose recorders append to
 * the fixture's journal, so the checks are on text and its order. The two large scenes scatter
 * shapes from fixed seeds and compare the engine's pairs with a plain loop over
 * ContactSystem::Overlap. Tests move nodes, step, then read, and clear the journal between phases
 * so that each check sees one phase.
 */
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/CircleTrigger.h"
#include "platform/engine/ContactSystem.h"
#include "platform/engine/Objects.h"
#include "platform/engine/Random.h"

using ::testing::ElementsAre;

namespace {

struct Contacts : EngineFixture {
    // The size is the full width and height: unit boxes at x = 0 and x = 0.5 overlap, while at x =
    // 1 they only share an edge. The engine owns the node, so the reference is good until that
    // node is destroyed.
    engine::Node& Box(const std::string& name, Vector3 at, Vector2 size = {1, 1}) {
        engine::Node& n = engine.CreateNode(name);
        n.transform.localPosition = at;
        n.AddComponent<engine::BoxTrigger>().size = size;
        n.AddComponent<Recorder>(journal, name);
        return n;
    }
};

TEST_F(Contacts, APairBeginsOnceAndEndsOnceOnBothNodes) {
    engine::Node& a = Box("a", {0, 0, 0});
    engine::Node& b = Box("b", {5, 0, 0});
    // The centres are 5 apart and the half widths add up to 1, so this step starts both shapes
    // without a contact.
    engine.Step();
    EXPECT_THAT(journal, ::testing::Not(::testing::Contains("a.begin")));
    journal.clear();

    b.transform.localPosition = {0.5f, 0, 0};
    engine.RunFor(3);  // overlapping for three frames: one begin each
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a.begin"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.begin"), 1);
    // The journal was cleared before the move, so finding a begin at index 0 also shows that
    // contacts are delivered ahead of the frame's updates.
    EXPECT_EQ(journal[0], "a.begin") << "the older shape's node hears first";
    EXPECT_EQ(journal[1], "b.begin");

    journal.clear();
    b.transform.localPosition = {1.0f, 0, 0};  // edges touch: no longer overlapping
    engine.RunFor(3);
    // Three frames apart still give one end: it marks the change, not the state.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a.end"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.end"), 1);
    (void)a;
}

TEST_F(Contacts, ShapesFollowTheirNodesScaleAndOnlyStartedShapesTakePart) {
    // Each case sets one shape at the origin against an unturned unit box at `other`. Taking the
    // default box as one unit wide, half widths of 0.5 + 0.5 miss at 1.2, while scale 2 gives 1 +
    // 0.5. Turned 45 degrees, the corner reaches 0.707, and 1.207 passes 1.15. For the circle at
    // (0.9, 0.9) the nearest box corner is (0.4, 0.4), 0.566 away and beyond 0.5. Scale (1, 3)
    // makes the radius 1.5, enough for 1.6 only because the larger axis counts.
    struct Case {
        const char* why;
        Vector3 scale;
        float rotation;
        bool circle;
        Vector3 other;
        bool touching;
    };
    const Case cases[] = {
        {"unscaled box misses at 1.2", {1, 1, 1}, 0, false, {1.2f, 0, 0}, false},
        {"box scaled twice reaches 1.2", {2, 2, 1}, 0, false, {1.2f, 0, 0}, true},
        {"box turned 45 degrees reaches its corner", {1, 1, 1}, 45, false, {1.15f, 0, 0}, true},
        {"circle of radius 0.5 misses the corner region",
         {1, 1, 1},
         0,
         true,
         {0.9f, 0.9f, 0},
         false},
        {"circle scaled by its larger axis", {1, 3, 1}, 0, true, {1.6f, 0, 0}, true},
    };
    for (const auto& c : cases) {
        journal.clear();
        engine::Node& shape = engine.CreateNode("shape");
        shape.transform.localScale = c.scale;
        shape.transform.localRotation = c.rotation;
        if (c.circle)
            shape.AddComponent<engine::CircleTrigger>();
        else
            shape.AddComponent<engine::BoxTrigger>();
        shape.AddComponent<Recorder>(journal, "shape");
        engine::Node& probe = Box("probe", c.other, {1, 1});
        engine.RunFor(2);
        // Two frames were run, so a begin repeated in the second would count as 2 and fail a
        // touching case.
        const bool began = std::count(journal.begin(), journal.end(), "shape.begin") == 1;
        EXPECT_EQ(began, c.touching) << c.why;
        engine.Destroy(shape);
        engine.Destroy(probe);
        // Destroyed nodes go at the end of a frame, so this step clears both before the next case
        // uses the same place and names.
        engine.Step();
    }
    // Made this frame, not started: no contact until it starts.
    Box("x", {0, 0, 0});
    Box("y", {0, 0, 0});
    // Drops the create entries that adding the recorders wrote, leaving room only for contact
    // events.
    journal.clear();
    // Runs the contact pass alone, without the start pass that comes before it in a whole frame,
    // so two boxes in the same place must stay silent.
    engine.contacts().Step();
    EXPECT_TRUE(journal.empty());
}

TEST_F(Contacts, ADestroyedNodeTakesNoFurtherContactsAndItsPairsEndSilently) {
    engine::Node& a = Box("a", {0, 0, 0});
    engine::Node& b = Box("b", {0.5f, 0, 0});
    engine.Step();
    engine.Step();
    ASSERT_THAT(journal, ::testing::Contains("a.begin"));
    journal.clear();
    engine.Destroy(b);
    engine.RunFor(2);
    // In the first frame b gets no update because Destroy stops its hooks at once, and its destroy
    // entry follows the late updates. Neither a.end nor b.end appears in either frame.
    EXPECT_THAT(journal, ElementsAre("a.update", "a.late", "b.destroy", "a.update", "a.late"));
    EXPECT_EQ(engine.contacts().PairCount(), 0u);

    journal.clear();
    engine::Node& c = Box("c", {0.5f, 0, 0});
    engine.RunFor(2);
    EXPECT_THAT(journal, ::testing::Contains("c.begin"));
    journal.clear();
    c.SetActive(false);  // deactivated, not destroyed: the pair ends with an end event
    engine.Step();
    EXPECT_THAT(journal, ::testing::Contains("a.end"));
    (void)a;
}

TEST_F(Contacts, TheBroadPhaseFindsExactlyThePairsThatOverlap) {
    // Crowded in one corner and spread elsewhere, boxes and circles, some turned: every
    // overlapping pair, no other, whatever the sweep axis and bands make of it.
    engine::Random random(11);
    std::vector<engine::Trigger*> shapes;
    for (int i = 0; i < 300; ++i) {
        engine::Node& n = engine.CreateNode("s");
        const bool crowd = i % 3 == 0;
        // Every third shape lands in a 3 by 3 corner, the rest over 60 by 16. Braced initialisers
        // are evaluated left to right, so x is drawn before y and the seed gives the same layout
        // with any compiler.
        n.transform.localPosition = {random.Range(crowd ? 0.0f : -30.0f, crowd ? 3.0f : 30.0f),
                                     random.Range(crowd ? 0.0f : -8.0f, crowd ? 3.0f : 8.0f), 0};
        n.transform.localRotation = i % 5 == 0 ? random.Range(0.0f, 90.0f) : 0;
        if (i % 2 == 0)
            n.AddComponent<engine::CircleTrigger>().radius = random.Range(0.1f, 1.5f);
        else
            n.AddComponent<engine::BoxTrigger>().size = {random.Range(0.1f, 3.0f),
                                                         random.Range(0.1f, 3.0f)};
        // Asking for the base type finds the box or the circle, so one list holds both kinds.
        shapes.push_back(n.Get<engine::Trigger>());
    }
    for (int frame = 0; frame < 3; ++frame) {
        engine.Step();
        size_t expected = 0;
        // Tests each unordered pair once, 300 * 299 / 2 = 44850 of them, adding 1 for each
        // overlap. This is the slow answer that the broad phase must match in number.
        for (size_t a = 0; a < shapes.size(); ++a)
            for (size_t b = a + 1; b < shapes.size(); ++b)
                expected += engine::ContactSystem::Overlap(shapes[a]->Shape(), shapes[b]->Shape());
        EXPECT_EQ(engine.contacts().PairCount(), expected) << "frame " << frame;
        // Moving after the comparison keeps the step and the expected count on the same positions.
        // All shapes shift alike, so their places relative to each other hold, apart from
        // rounding, while their absolute positions change.
        for (auto* s : shapes) s->transform().localPosition.x += 0.7f;
    }
}

TEST_F(Contacts, ManyPairsEndThenBeginInTheOrderOfTheirContactIds) {
    // Writes "self other" by contact id; a component with the base's hooks sits before it.
    struct Pairs : engine::Component {
        explicit Pairs(std::vector<std::pair<uint32_t, uint32_t>>& out) : out_(out) {}
        void OnContactBegin(engine::Trigger& other) override { Note(other, 1); }
        void OnContactEnd(engine::Trigger& other) override { Note(other, 0); }
        // Packs listener and event kind into one number: id 7 hearing a begin from id 9 writes
        // (15, 9), and an end writes (14, 9).
        void Note(engine::Trigger& other, uint32_t begin) {
            out_.emplace_back(node().Get<engine::Trigger>()->contactId() * 2 + begin,
                              other.contactId());
        }
        std::vector<std::pair<uint32_t, uint32_t>>& out_;
    };
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    engine::Random random(5);
    std::vector<engine::Trigger*> shapes;
    for (int i = 0; i < 60; ++i) {
        engine::Node& n = engine.CreateNode("s");
        n.AddComponent<engine::BoxTrigger>().size = {1, 1};
        n.AddComponent<engine::Component>();
        n.AddComponent<Pairs>(heard);
        shapes.push_back(n.Get<engine::Trigger>());
    }
    // Sixty unit boxes in a 6 by 6 square crowd enough for many pairs to change with each scatter.
    auto scatter = [&] {
        for (auto* s : shapes)
            s->transform().localPosition = {random.Range(0.0f, 6.0f), random.Range(0.0f, 6.0f), 0};
    };
    auto overlapping = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // by contact id, lower first
        for (auto* a : shapes)
            for (auto* b : shapes)
                if (a->contactId() < b->contactId() &&
                    engine::ContactSystem::Overlap(a->Shape(), b->Shape()))
                    pairs.emplace_back(a->contactId(), b->contactId());
        // The binary searches below need sorted pairs, and the expected events are built in this
        // same order: lower id first, then higher.
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    scatter();
    engine.Step();  // the shapes start and their first pairs begin
    // Must be taken before the next scatter, while the nodes still stand where the step saw them.
    auto before = overlapping();
    scatter();
    for (int frame = 0; frame < 4; ++frame) {
        heard.clear();
        engine.Step();
        const auto now = overlapping();
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        // Both sides hear a pair in turn, the lower id first: a begin of (3, 8) expects (7, 8) and
        // then (17, 3).
        auto hear = [&](std::pair<uint32_t, uint32_t> p, uint32_t begin) {
            expected.emplace_back(p.first * 2 + begin, p.second);
            expected.emplace_back(p.second * 2 + begin, p.first);
        };
        // All ends are expected before the first begin, so the two loops can't be merged or
        // swapped.
        for (auto p : before)
            if (!std::binary_search(now.begin(), now.end(), p)) hear(p, 0);
        for (auto p : now)
            if (!std::binary_search(before.begin(), before.end(), p)) hear(p, 1);
        // Guards against a comparison that passes on too little: each changed pair adds two
        // entries, so more than ten pairs must have changed.
        ASSERT_GT(expected.size(), 20u) << "frame " << frame;
        EXPECT_EQ(heard, expected) << "frame " << frame;
        EXPECT_EQ(engine.contacts().PairCount(), now.size());
        before = now;
        scatter();
    }
}

}  // namespace
