/*
 * Both load() forms check a request against the build list and only store its name; build() turns
 * a name into a scene through the installed source.
 */
#include "platform/scene_manager.h"

#include <algorithm>

#include "platform/engine.h"

namespace ts {

void SceneManager::load(const std::string& name) {
    if (std::find(build_list_.begin(), build_list_.end(), name) == build_list_.end()) {
        engine_.log().error("", "scene \"" + name + "\" is not in the build list; the current scene stays");
        return;
    }
    // Replaces a request not yet taken, so the last valid one wins.
    pending_ = name;
}

void SceneManager::load(int index) {
    // With three scenes, 0 to 2 pass; -1 and 3 are refused.
    if (index < 0 || index >= static_cast<int>(build_list_.size())) {
        engine_.log().error("", "scene index " + std::to_string(index) + " is not in the build list; the current scene stays");
        return;
    }
    pending_ = build_list_[static_cast<std::size_t>(index)];
}

std::string SceneManager::active_scene_name() const { return engine_.scene() ? engine_.scene()->name() : std::string(); }

std::unique_ptr<Scene> SceneManager::build(const std::string& name) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!source_) {
        engine_.log().error("", "no scene source to load \"" + name + "\" from; the current scene stays");
        return nullptr;
    }
    return source_(engine_, name);
}

}  // namespace ts
