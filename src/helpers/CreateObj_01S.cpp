/*
 * Shows its own object 0.1 s after its one table operation, through a delayed call by name to
 * ShowDummy.
 */
#include "helpers/CreateObj_01S.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void CreateObj_01S::bind(ts::Binder<CreateObj_01S>& b) {
    bind_timed_operations(b, [](CreateObj_01S& c, float seconds) { c.call_later("ShowDummy", seconds); });
    TS_OPERATION(b, ShowDummy);
}
TS_REGISTER_COMPONENT(CreateObj_01S)

void CreateObj_01S::ShowDummy() { object().show(); }
