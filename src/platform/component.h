#pragma once
// The base of every component, engine or game.
//
// Lifecycle, driven by the engine:
//   on_create  - once, when the scene loads (object active) or when the object first
//                becomes active in the hierarchy, inside the call that shows it;
//   on_start   - once, in the frame after creation (or after the inputs of the frame
//                that created it), before its first on_frame and before inputs reach it;
//   on_frame   - every frame while active, only for components that asked for frames;
//   on_disable - when the object leaves the active hierarchy, or the component goes.
// Pointer handlers receive touches routed to the component's object.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/handle.h"
#include "platform/sequence.h"

namespace ts {

class Engine;
class Object;
struct ComponentType;

class Component : public Tracked {
public:
    Component() = default;
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    Engine& engine() const { return *engine_; }
    const ComponentType& type() const { return *type_; }
    std::string_view type_name() const;
    // "TypeName on Path/To/Object"
    std::string describe() const;
    bool active() const;  // its object is active in the hierarchy

    // Runs the first step now; see Sequence. On an inactive object no run starts and a
    // warning names the component and the sequence.
    void start_sequence(std::string_view name, Sequence sequence);
    // Calls one of this component's bound operations once after `seconds` of game
    // time; delivered even while the object is hidden, lost when the component goes.
    void call_later(std::string_view operation, Delay seconds);

    void log_info(std::string_view message) const;
    void log_warn(std::string_view message) const;
    void log_error(std::string_view message) const;

    // Moves on each time the object leaves the active hierarchy; runs started under an
    // older epoch are not resumed.
    std::uint32_t epoch() const { return epoch_; }
    bool started() const { return started_; }

    virtual void on_create() {}
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_disable() {}
    virtual void on_pointer_down() {}
    virtual void on_pointer_up() {}
    virtual void on_click() {}

protected:
    // Call from the constructor of components with per-frame behaviour.
    void request_frames() { per_frame_ = true; }

private:
    friend class Engine;
    friend class Object;
    friend FramePool* frame_pool_of(const Component& owner);

    Object* object_ = nullptr;
    Engine* engine_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool created_ = false;
    bool started_ = false;
    bool start_pending_ = false;
    bool enabled_ = false;  // inside the active hierarchy as far as hooks are concerned
    bool per_frame_ = false;
    std::uint32_t epoch_ = 1;
};

}  // namespace ts
