/*
 * Decides at start whether the panel shows, from two stored settings: the version it was last
 * shown for and a closed flag.
 */
#include "shell/NewsManager.h"

#include "platform/engine.h"

void NewsManager::bind(ts::Binder<NewsManager>& b) {
    TS_FIELD(b, targetObject);
    TS_FIELD(b, gameVersion);
    TS_OPERATION(b, CloseObject);
}
TS_REGISTER_COMPONENT(NewsManager)

void NewsManager::on_start() {
    ts::SettingsStore& settings = engine().settings();
    const std::string shownFor = settings.get_string("GameVersion", "");
    const std::int64_t isClosed = settings.get_int("IsClosed", 0);
    if (isClosed == 1 && shownFor == gameVersion) {
        targetObject->hide();
        return;
    }
    targetObject->show();
    // IsClosed is left as it is, so a panel closed under an older version shows once: the next
    // start finds the version matching and hides it.
    warn_if_unsaved(settings.set_string("GameVersion", gameVersion));
}

void NewsManager::CloseObject() {
    targetObject->hide();
    warn_if_unsaved(engine().settings().set_int("IsClosed", 1));
}

// A failed write would bring the panel back on the next launch without a word.
void NewsManager::warn_if_unsaved(bool saved) {
    if (!saved) log_warn("news panel state not saved: " + engine().settings().last_error());
}
