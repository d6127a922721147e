/*
 * The one table row for this type starts a sequence that waits 1 s and then hides the object,
 * while ActivateMe shows it at once.
 */
#include "helpers/DestroyObj_1S.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void DestroyObj_1S::bind(ts::Binder<DestroyObj_1S>& b) {
    bind_timed_operations(b, [](DestroyObj_1S& c, float seconds) {
        c.start_sequence("RemoveAfterSeconds", c.RemoveAfterSeconds(seconds));
    });
    TS_OPERATION(b, ActivateMe);
}
TS_REGISTER_COMPONENT(DestroyObj_1S)

void DestroyObj_1S::ActivateMe() { object().show(); }

ts::Sequence DestroyObj_1S::RemoveAfterSeconds(float seconds) {
    co_await ts::wait_seconds(seconds);
    object().hide();
}
