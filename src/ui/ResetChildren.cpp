/*
 * Start records one transform per direct child, and a reset writes the records back. Until start
 * has run there are no records, so a reset changes nothing.
 */
#include "ui/ResetChildren.h"

#include "platform/object.h"

void ResetChildren::bind(ts::Binder<ResetChildren>& b) { TS_OPERATION(b, ResetAllChildren); }
TS_REGISTER_COMPONENT(ResetChildren)

ResetChildren::TransformData::TransformData(ts::Object& t)
    : transform(&t), position(t.world_position()), rotation(t.world_rotation()), scale(t.local_scale()) {}

// Position and rotation are written in world space, so a child returns to its old place even after
// its parent has moved.
void ResetChildren::TransformData::ResetTransform() {
    transform->set_world_position(position);
    transform->set_world_rotation(rotation);
    transform->set_local_scale(scale);
}

void ResetChildren::on_start() {
    for (const auto& child : object().children()) initialTransforms.emplace_back(*child);
}

void ResetChildren::ResetAllChildren() {
    for (auto& record : initialTransforms)
        if (record.transform) record.ResetTransform();  // destroyed children are skipped
}
