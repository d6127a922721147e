/*
 * The one table row for this type starts a sequence that waits 0.25 s and then hides the object,
 * while ActivateMe shows it at once.
 */
#include "helpers/DestroyObj_025S.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void DestroyObj_025S::bind(ts::Binder<DestroyObj_025S>& b) {
    bind_timed_operations(b, [](DestroyObj_025S& c, float seconds) {
        c.start_sequence("RemoveAfterSeconds", c.RemoveAfterSeconds(seconds));
    });
    TS_OPERATION(b, ActivateMe);
}
TS_REGISTER_COMPONENT(DestroyObj_025S)

void DestroyObj_025S::ActivateMe() { object().show(); }

ts::Sequence DestroyObj_025S::RemoveAfterSeconds(float seconds) {
    co_await ts::wait_seconds(seconds);
    object().hide();
}
