/*
 * Adds ReloadCurrentScene to the button's click list at start; the reload asks the scene manager
 * for the active scene's name and loads that.
 */
#include "shell/SceneLoader.h"

#include "platform/engine.h"

void SceneLoader::bind(ts::Binder<SceneLoader>& b) {
    b.field("LoadSceneButton", &SceneLoader::LoadSceneButton);
    b.operation("ReloadCurrentScene", &SceneLoader::ReloadCurrentScene);
}
TS_REGISTER_COMPONENT(SceneLoader)

void SceneLoader::on_start() {
    LoadSceneButton->onClick.add_listener(*this, "ReloadCurrentScene", [this] { ReloadCurrentScene(); });
}

void SceneLoader::ReloadCurrentScene() { engine().scenes().load(engine().scenes().active_scene_name()); }
