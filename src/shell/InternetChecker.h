#pragma once
// Shows the offline warning while the network is not reachable; polled every frame.
#include "platform/binder.h"

class InternetChecker : public ts::Component {
    TS_COMPONENT(InternetChecker)
public:
    ts::Ref<ts::Object> Check;

    InternetChecker() { request_frames(); }
    void on_frame() override;
};
