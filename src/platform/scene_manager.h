#pragma once
// Scene loading: the build list (names and indices), loads by name or index that take
// effect at the end of the frame, and the active scene's name. An unknown name or index
// logs an error and keeps the current scene.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts {

class Engine;
class Scene;

class SceneManager {
public:
    // Builds a scene by name, or logs what is wrong and returns null.
    using Source = std::function<std::unique_ptr<Scene>(Engine&, const std::string& name)>;

    explicit SceneManager(Engine& engine) : engine_(engine) {}

    void set_build_list(std::vector<std::string> names) { build_list_ = std::move(names); }
    void set_source(Source s) { source_ = std::move(s); }

    void load(const std::string& name);
    void load(int index);
    std::string active_scene_name() const;

    // The engine's end of frame takes the pending request.
    std::optional<std::string> take_pending() { return std::exchange(pending_, std::nullopt); }
    std::unique_ptr<Scene> build(const std::string& name);

private:
    Engine& engine_;
    std::vector<std::string> build_list_;
    Source source_;
    std::optional<std::string> pending_;
};

}  // namespace ts
