/*
 * Turns each CreateObj row of kTimedOperations into an operation that arms a delayed ShowDummy;
 * the string passed to call_later matches the name bound below.
 */
#include "helpers/CreateObj.h"

#include "helpers/timed_operations.h"
#include "platform/object.h"

void CreateObj::bind(ts::Binder<CreateObj>& b) {
    b.field("myFloat", &CreateObj::myFloat);
    bind_timed_operations(b, [](CreateObj& c, float seconds) { c.call_later("ShowDummy", seconds); });
    b.operation("Cre_obj_S", &CreateObj::Cre_obj_S);
    b.operation("ShowDummy", &CreateObj::ShowDummy);
}
TS_REGISTER_COMPONENT(CreateObj)

void CreateObj::Cre_obj_S() { call_later("ShowDummy", myFloat); }

void CreateObj::ShowDummy() { object().show(); }
