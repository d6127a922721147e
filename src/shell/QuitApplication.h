#pragma once
// Ends the application when a control asks.
#include "platform/binder.h"

class QuitApplication : public ts::Component {
    TS_COMPONENT(QuitApplication)
public:
    void QuitApp();
};
