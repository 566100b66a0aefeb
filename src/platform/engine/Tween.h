// platform/engine/Tween.h — a value moved from where it stands to an end value over time.
//
//   auto t = engine::Tween::Scale(node, {0.85f, 0.85f, 1}, 1)->SetEase(engine::Ease::OutBounce);
//
// A new tween plays at once: it takes its start value in its first tween step and moves from the
// frame after the one it was made in. A finishing tween writes its end value, then runs its
// completion callback. A tween whose target node is destroyed stops without its callback. Tweens
// are not kept once complete unless SetAutoKill(false) is asked; a kept one can Restart.
#pragma once
#include <functional>
#include <limits>
#include <memory>

#include "platform/engine/Ease.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace engine {

class Engine;
class Node;
class Sequence;
class Tween;
class TweenRunner;
using TweenPtr = std::shared_ptr<Tween>;

enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Getter = std::function<Vector3()>;
    using Setter = std::function<void(Vector3)>;

    // World position.
    static TweenPtr Move(Node& target, Vector3 to, float duration);
    static TweenPtr LocalMoveX(Node& target, float to, float duration);
    static TweenPtr Scale(Node& target, Vector3 to, float duration);
    static TweenPtr Scale(Node& target, float to, float duration);
    // Local z rotation, degrees.
    static TweenPtr RotateZ(Node& target, float to, float duration);
    // Any value, linked to a node: the tween stops when that node is destroyed.
    static TweenPtr Float(Node& link, std::function<float()> get, std::function<void(float)> set,
                          float to, float duration);
    static TweenPtr Vector(Node& link, Getter get, Setter set, Vector3 to, float duration);

    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;
    virtual ~Tween() = default;

    TweenPtr SetEase(Ease ease);
    // loops < 0 runs without end.
    TweenPtr SetLoops(int loops, LoopType type = LoopType::Restart);
    // Values rounded to whole units.
    TweenPtr SetSnapping(bool snapping);
    TweenPtr OnComplete(std::function<void()> callback);
    TweenPtr SetAutoKill(bool autoKill);

    // Back to the start values at once, and playing again.
    void Restart();
    void Pause() { playing_ = false; }
    void Play() { playing_ = !killed_ && !completed_; }
    void Kill() { killed_ = true; }
    // Jumps to the end (end value, then the callback).
    void Complete();

    bool IsPlaying() const { return playing_ && !killed_; }
    bool IsComplete() const { return completed_; }
    bool IsKilled() const { return killed_; }
    float Duration() const { return duration_; }
    // Duration of all loops (infinity for endless loops).
    float FullDuration() const;
    float Elapsed() const { return static_cast<float>(elapsed_); }

protected:
    Tween(Engine& engine, float duration);

    // Takes the start values; runs once, when the tween first plays.
    virtual void Begin();
    // Writes the value at time `t` into the current loop (t in [0, duration]).
    virtual void ApplyAt(float t, bool forward);
    // Puts the start values back.
    virtual void RewindValues();
    virtual bool LinkAlive() const;

    // The position of the whole tween at `time` (loops included).
    void Goto(double time);
    void Register();

    Engine& engine_;
    Ref<Node> link_;
    bool hasLink_ = false;
    int currentLoop_ = 0;  // the loop Goto is in, for sequences
    float duration_;
    Ease ease_ = Ease::OutQuad;

private:
    friend class TweenRunner;
    friend class Sequence;

    // One frame of `dt`; false once it has finished or stopped.
    void Advance(double dt);
    // Inside a sequence: the position at `time` of the sequence's current loop.
    void Seek(double time, bool forward);
    void Finish();

    Getter get_;
    Setter set_;
    Vector3 start_;
    Vector3 end_;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    bool snapping_ = false;
    bool autoKill_ = true;
    bool begun_ = false;
    bool playing_ = true;
    bool completed_ = false;
    bool killed_ = false;
    bool nested_ = false;  // part of a sequence; the sequence moves it
    unsigned long long createdFrame_ = 0;
    double elapsed_ = 0;
    std::function<void()> onComplete_;
};

}  // namespace engine
