/*
 * Each table row for this type starts the same sequence with its own delay, which waits and then
 * hides the object; ActivateMe shows it at once.
 */
#include "helpers/DestroyObj.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void DestroyObj::bind(ts::Binder<DestroyObj>& b) {
    bind_timed_operations(b, [](DestroyObj& c, float seconds) {
        c.start_sequence("RemoveAfterSeconds", c.RemoveAfterSeconds(seconds));
    });
    TS_OPERATION(b, ActivateMe);
}
TS_REGISTER_COMPONENT(DestroyObj)

void DestroyObj::ActivateMe() { object().show(); }

ts::Sequence DestroyObj::RemoveAfterSeconds(float seconds) {
    co_await ts::wait_seconds(seconds);
    object().hide();
}
