/*
 * Builds the nodes of the scene tree, finds them by name, and converts between local and world
 * transforms. Only local values are stored, so world values are worked out through the parents on
 * each call. Setters change the state before they record it, so an effect carries the new values.
 */
#include "platform/object.h"

#include "platform/engine.h"

namespace ts {

Object::Object(Engine& engine, Scene* scene, std::string name, Object* parent)
    : engine_(&engine), scene_(scene), name_(std::move(name)), path_(parent ? parent->path_ + "/" + name_ : name_), parent_(parent) {
    track(engine.handles());
}

// Components go first, children after: a component's destructor may still look at
// its object, never at another object's.
Object::~Object() {
    components_.clear();
    children_.clear();
}

Object* Object::child(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name_ == name && !c->destroyed_) return c.get();
    return nullptr;
}

// An empty path gives this object. A trailing slash is ignored, but "A//B" looks for a child of A
// with an empty name.
Object* Object::find(std::string_view relative_path) const {
    const Object* cur = this;
    while (!relative_path.empty()) {
        auto slash = relative_path.find('/');
        auto part = relative_path.substr(0, slash);
        cur = cur->child(part);
        if (!cur) return nullptr;
        if (slash == std::string_view::npos) break;
        relative_path.remove_prefix(slash + 1);
    }
    return const_cast<Object*>(cur);
}

bool Object::active_in_hierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->shown_) return false;
    return !destroyed_;
}

void Object::set_shown(bool shown) {
    // Read before the flag changes, because the old state cannot be told afterwards and the engine
    // is handed it.
    const bool was_active = active_in_hierarchy();
    shown_ = shown;
    engine_->record(shown ? EffectKind::Show : EffectKind::Hide, *this);
    engine_->object_shown_changed(*this, was_active);
}

Component& Object::add_component(const ComponentType& type) {
    auto c = type.create();
    c->track(engine_->handles());
    c->object_ = this;
    c->engine_ = engine_;
    c->type_ = &type;
    // Taken before the move, which leaves c null; the component itself stays where it is.
    Component& ref = *c;
    components_.push_back(std::move(c));
    engine_->component_added(ref);
    return ref;
}

Vec3 Object::world_scale() const {
    Vec3 s = local_scale_;
    for (const Object* p = parent_; p; p = p->parent_) s = s * p->local_scale_;
    return s;
}

Quat Object::world_rotation() const {
    Quat q = local_rotation_;
    // Ancestors multiply on the left, so the root's turn applies last; swapping the operands would
    // give wrong results for turns about different axes.
    for (const Object* p = parent_; p; p = p->parent_) q = p->local_rotation_ * q;
    return q;
}

Vec3 Object::world_position() const {
    if (!parent_) return local_position_;
    // Scale, then rotate, then offset: with the parent at (10, 0, 0), scaled by 2 and turned 90
    // degrees about z, local (1, 0, 0) becomes (2, 0, 0), (0, 2, 0), then (10, 2, 0).
    return parent_->world_position() + parent_->world_rotation().rotate(local_position_ * parent_->world_scale());
}

void Object::set_local_position(Vec3 p) {
    local_position_ = p;
    record_transform();
}

void Object::set_local_rotation(Quat q) {
    local_rotation_ = q;
    record_transform();
}

void Object::set_world_position(Vec3 p) {
    if (!parent_) {
        local_position_ = p;
    } else {
        // Undoes world_position in reverse order: offset, rotation, then scale.
        Vec3 rel = parent_->world_rotation().inverse().rotate(p - parent_->world_position());
        Vec3 s = parent_->world_scale();
        // A zero parent scale collapses the child; keep the old local value on that axis.
        local_position_ = {s.x != 0 ? rel.x / s.x : local_position_.x, s.y != 0 ? rel.y / s.y : local_position_.y,
                           s.z != 0 ? rel.z / s.z : local_position_.z};
    }
    record_transform();
}

void Object::set_world_rotation(Quat q) {
    local_rotation_ = parent_ ? parent_->world_rotation().inverse() * q : q;
    record_transform();
}

void Object::set_local_scale(Vec3 s) {
    local_scale_ = s;
    engine_->record<EffectKind::Scale>(*this, std::optional<Vec3>(s));
}

void Object::record_transform() {
    engine_->record<EffectKind::Transform>(*this, local_position_, local_rotation_);
}

}  // namespace ts
