/*
 * Keeps one manager per engine across scene loads. The creation hook and Instance share the
 * engine's stored reference: whichever runs first fills it, and a manager created while another
 * one holds it destroys its own object.
 */
#include "shell/GameManager.h"

#include "platform/engine.h"

void GameManager::bind(ts::Binder<GameManager>&) {}
TS_REGISTER_COMPONENT(GameManager)

ts::Ref<GameManager>& GameManager::instance(ts::Engine& engine) { return engine.statics<Statics>().instance; }

void GameManager::on_create() {
    // find gives null once the stored manager has died, so the next one created takes its place.
    if (GameManager* m = instance(engine()).find(); m && m != this) {
        engine().destroy(object());
        return;
    }
    instance(engine()).reset(this);
    engine().keep_across_loads(object());
}

void GameManager::on_start() { engine().set_target_frame_rate(120); }

GameManager& GameManager::Instance(ts::Engine& engine) {
    ts::Ref<GameManager>& stored = instance(engine);
    if (GameManager* m = stored.find()) return *m;
    if (auto* found = engine.find_component<GameManager>()) {
        stored.reset(found);
        return *found;
    }
    ts::Object& o = engine.create_object("GameManager");
    // In a live scene the creation hook stores and keeps it; otherwise do it here.
    auto& made = o.add_component<GameManager>();
    stored.reset(&made);
    engine.keep_across_loads(o);
    return made;
}
