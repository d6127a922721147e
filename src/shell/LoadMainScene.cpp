#include "shell/LoadMainScene.h"

#include "platform/engine.h"

void LoadMainScene::bind(ts::Binder<LoadMainScene>& b) {
    TS_OPERATION(b, LoadSceneByName);
    TS_OPERATION(b, LoadSceneByIndex);
    TS_OPERATION(b, ReloadCurrentScene);
}
TS_REGISTER_COMPONENT(LoadMainScene)

// A name or index outside the build list is the scene manager's to report.
void LoadMainScene::LoadSceneByName(std::string sceneName) { engine().scenes().load(sceneName); }

void LoadMainScene::LoadSceneByIndex(int sceneIndex) { engine().scenes().load(sceneIndex); }

void LoadMainScene::ReloadCurrentScene() { engine().scenes().load(engine().scenes().active_scene_name()); }
