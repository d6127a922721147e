/*
 * Table rows and Cre_obj_S both arm a delayed call by the name ShowDummy; they differ only in
 * where the delay comes from.
 */
#include "helpers/CreateObj.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void CreateObj::bind(ts::Binder<CreateObj>& b) {
    TS_FIELD(b, myFloat);
    bind_timed_operations(b, [](CreateObj& c, float seconds) { c.call_later("ShowDummy", seconds); });
    TS_OPERATION(b, Cre_obj_S);
    TS_OPERATION(b, ShowDummy);
}
TS_REGISTER_COMPONENT(CreateObj)

void CreateObj::Cre_obj_S() { call_later("ShowDummy", myFloat); }

void CreateObj::ShowDummy() { object().show(); }
