/*
 * Gives a component its printable names and passes its timed work and log lines on to the engine.
 * Sequences and delayed calls go to the engine's scheduler, log lines to its log under the
 * object's path. Names fall back to fixed text while type or object is unset, but scheduling and
 * logging need the engine pointer set first.
 */
#include "platform/component.h"

#include "platform/engine.h"

namespace ts {

std::string describe_owner(const Component* owner) { return owner ? owner->describe() : std::string("(no component)"); }

std::string_view Component::type_name() const { return type_ ? std::string_view(type_->name) : std::string_view("Component"); }

std::string Component::describe() const {
    return std::string(type_name()) + " on " + (object_ ? object_->path() : std::string("(no object)"));
}

bool Component::active() const { return object_ && object_->active_in_hierarchy(); }

void Component::start_sequence(std::string_view name, Sequence sequence) {
    if (!active()) {
        log_warn("sequence " + std::string(name) + " of " + describe() + " not started: the object is inactive");
        return;  // the never-started frame dies with `sequence`
    }
    // release() gives up ownership, so `sequence` does not destroy the frame when this function
    // returns.
    engine_->scheduler().start(*this, name, sequence.release());
}

void Component::call_later(std::string_view operation, Delay seconds) {
    // Looked up now, not on delivery, so a wrong name is reported at the call that made it.
    const OperationInfo* op = type_ ? type_->find_operation(operation) : nullptr;
    if (!op) {
        log_error("delayed call of " + std::string(operation) + " on " + describe() + ": no such operation");
        return;
    }
    engine_->scheduler().call_later(*this, *op, seconds.seconds);
}

// The object's path, not a copy of it: a component may log on every frame.
void Component::log_info(std::string_view m) const { engine_->log().info(object_ ? std::string_view(object_->path()) : std::string_view(), m); }
void Component::log_warn(std::string_view m) const { engine_->log().warn(object_ ? std::string_view(object_->path()) : std::string_view(), m); }
void Component::log_error(std::string_view m) const { engine_->log().error(object_ ? std::string_view(object_->path()) : std::string_view(), m); }

}  // namespace ts
