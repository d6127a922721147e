/*
 * Shows its own object 0.25 s after its one table operation, through a delayed call by name to
 * ShowDummy.
 */
#include "helpers/CreateObj_025S.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void CreateObj_025S::bind(ts::Binder<CreateObj_025S>& b) {
    bind_timed_operations(b, [](CreateObj_025S& c, float seconds) { c.call_later("ShowDummy", seconds); });
    TS_OPERATION(b, ShowDummy);
}
TS_REGISTER_COMPONENT(CreateObj_025S)

void CreateObj_025S::ShowDummy() { object().show(); }
