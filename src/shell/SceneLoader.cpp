#include "shell/SceneLoader.h"

#include "platform/engine.h"

void SceneLoader::bind(ts::Binder<SceneLoader>& b) {
    b.field("LoadSceneButton", &SceneLoader::LoadSceneButton);
    b.operation("ReloadCurrentScene", &SceneLoader::ReloadCurrentScene);
}
TS_REGISTER_COMPONENT(SceneLoader)

void SceneLoader::on_start() {
    // The button may outlive this component: the listener checks it is still there, and
    // runs as its own entry point so a fault stays inside it.
    ts::WeakHandle self_handle = handle();
    SceneLoader* self = this;
    LoadSceneButton->onClick.add_listener([self_handle, self] {
        if (!self_handle.alive()) return;
        self->engine().guard(self, "ReloadCurrentScene", [self] { self->ReloadCurrentScene(); });
    });
}

void SceneLoader::ReloadCurrentScene() { engine().scenes().load(engine().scenes().active_scene_name()); }
