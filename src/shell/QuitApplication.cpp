/*
 * Offers QuitApp as a bound operation that passes the request to the engine.
 */
#include "shell/QuitApplication.h"

#include "platform/engine.h"

void QuitApplication::bind(ts::Binder<QuitApplication>& b) { b.operation("QuitApp", &QuitApplication::QuitApp); }
TS_REGISTER_COMPONENT(QuitApplication)

void QuitApplication::QuitApp() { engine().quit(); }
