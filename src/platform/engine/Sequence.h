// platform/engine/Sequence.h — tweens, waits and callbacks on one timeline, played as one tween.
//
//   auto appear = engine::Sequence::Create();
//   appear->Append(engine::Tween::Scale(card, {0, 0, 1}, 0))
//         ->Append(engine::Tween::Scale(card, {0.85f, 0.85f, 1},
//         1)->SetEase(engine::Ease::OutBounce));
//   appear->SetAutoKill(false);  // kept: appear->Restart() replays it
//
// A tween put in a sequence is moved by the sequence only; it takes its start value when the
// timeline first reaches it. The sequence stops when its linked node is destroyed: the node given
// to SetLink, else the target of the first tween appended.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Tween.h"

namespace engine {

class Sequence : public Tween {
public:
    using Ptr = std::shared_ptr<Sequence>;

    // A new, empty sequence on the copy whose frame runs; it plays at once.
    static Ptr Create();

    Ptr Append(TweenPtr tween);
    // At the start of the last appended tween.
    Ptr Join(TweenPtr tween);
    Ptr Insert(float at, TweenPtr tween);
    Ptr AppendInterval(float seconds);
    Ptr AppendCallback(std::function<void()> callback);
    Ptr SetLink(Node& node);

protected:
    explicit Sequence(Engine& engine);
    void Begin() override {}
    void ApplyAt(float t, bool forward) override;
    void RewindValues() override;

private:
    struct Item {
        float start = 0;
        TweenPtr tween;
        std::function<void()> callback;
        bool fired = false;
    };
    Ptr Self();
    void Place(float at, TweenPtr tween);
    void ApplyItems(float t, bool forward);

    std::vector<Item> items_;
    float lastStart_ = 0;
    int lastLoop_ = 0;
};

}  // namespace engine
