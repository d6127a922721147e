#pragma once
// Scene loading for controls: by name, by build index, or the active scene again. The
// load replaces the current scene at the end of the frame.
#include <string>

#include "platform/binder.h"

class LoadMainScene : public ts::Component {
    TS_COMPONENT(LoadMainScene)
public:
    void LoadSceneByName(std::string sceneName);
    void LoadSceneByIndex(int sceneIndex);
    void ReloadCurrentScene();
};
