/*
 * Sets the object's visibility from the current reachability alone, calling show or hide on each
 * frame, not just on changes.
 */
#include "shell/InternetChecker.h"

#include "platform/engine.h"

void InternetChecker::bind(ts::Binder<InternetChecker>& b) { TS_FIELD(b, Check); }
TS_REGISTER_COMPONENT(InternetChecker)

void InternetChecker::on_frame() {
    if (engine().app().reachability() == ts::Reachability::NotReachable) {
        Check->show();
    } else {
        Check->hide();
    }
}
