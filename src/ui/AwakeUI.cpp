/*
 * Creation starts a named sequence, which suspends at its wait and touches UI only after it
 * resumes.
 */
#include "ui/AwakeUI.h"

#include "platform/object.h"

void AwakeUI::bind(ts::Binder<AwakeUI>& b) { TS_FIELD(b, UI); }
TS_REGISTER_COMPONENT(AwakeUI)

void AwakeUI::on_create() { start_sequence("RemoveAfterSeconds", RemoveAfterSeconds(4)); }

ts::Sequence AwakeUI::RemoveAfterSeconds(float seconds) {
    co_await ts::wait_seconds(seconds);
    UI->hide();
}
