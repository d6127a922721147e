/*
 * The single table row for this type supplies the 1 s delay, and ShowDummy is then called by name.
 */
#include "helpers/CreateObj_1S.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void CreateObj_1S::bind(ts::Binder<CreateObj_1S>& b) {
    bind_timed_operations(b, [](CreateObj_1S& c, float seconds) { c.call_later("ShowDummy", seconds); });
    TS_OPERATION(b, ShowDummy);
}
TS_REGISTER_COMPONENT(CreateObj_1S)

void CreateObj_1S::ShowDummy() { object().show(); }
