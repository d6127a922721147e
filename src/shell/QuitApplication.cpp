/*
 * Binds one operation, which passes the quit request straight to the engine.
 */
#include "shell/QuitApplication.h"

#include "platform/engine.h"

void QuitApplication::bind(ts::Binder<QuitApplication>& b) { TS_OPERATION(b, QuitApp); }
TS_REGISTER_COMPONENT(QuitApplication)

void QuitApplication::QuitApp() { engine().quit(); }
