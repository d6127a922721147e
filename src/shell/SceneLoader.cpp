/*
 * At start, ties the button's click to ReloadCurrentScene, which looks up the active scene's name
 * at that moment and loads it.
 */
#include "shell/SceneLoader.h"

#include "platform/engine.h"

void SceneLoader::bind(ts::Binder<SceneLoader>& b) {
    TS_FIELD(b, LoadSceneButton);
    TS_OPERATION(b, ReloadCurrentScene);
}
TS_REGISTER_COMPONENT(SceneLoader)

void SceneLoader::on_start() {
    LoadSceneButton->onClick.add_listener(*this, "ReloadCurrentScene", [this] { ReloadCurrentScene(); });
}

void SceneLoader::ReloadCurrentScene() { engine().scenes().load(engine().scenes().active_scene_name()); }
