#include "shell/GameManager.h"

#include "platform/engine.h"

ts::Ref<GameManager> GameManager::instance;

void GameManager::bind(ts::Binder<GameManager>&) {}
TS_REGISTER_COMPONENT(GameManager)

GameManager* GameManager::surviving(ts::Engine& engine) {
    // Several engines may live in one process (tests); a manager of another is not ours.
    GameManager* m = instance.find();
    return m && &m->engine() == &engine ? m : nullptr;
}

void GameManager::on_create() {
    if (GameManager* m = surviving(engine()); m && m != this) {
        engine().destroy(object());
        return;
    }
    instance.reset(this);
    engine().keep_across_loads(object());
}

void GameManager::on_start() { engine().set_target_frame_rate(120); }

GameManager& GameManager::Instance(ts::Engine& engine) {
    if (GameManager* m = surviving(engine)) return *m;
    if (auto* found = engine.find_component<GameManager>()) {
        instance.reset(found);
        return *found;
    }
    ts::Object& o = engine.create_object("GameManager");
    // In a live scene the creation hook stores and keeps it; otherwise do it here.
    auto& made = o.add_component<GameManager>();
    instance.reset(&made);
    engine.keep_across_loads(o);
    return made;
}
