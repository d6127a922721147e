#pragma once
// The news panel: shown until the user closes it, then once more for each new version.
// Its state lives in the settings store, so it is remembered across launches.
#include <string>

#include "platform/binder.h"

class NewsManager : public ts::Component {
    TS_COMPONENT(NewsManager)
public:
    ts::Ref<ts::Object> targetObject;
    std::string gameVersion = "1.0";

    void CloseObject();
    void on_start() override;

private:
    void warn_if_unsaved(bool saved);
};
