#pragma once
// A loaded scene: its root objects and its assets. Built first (objects, components,
// field values), then started by the engine, which runs the creation hooks.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset.h"
#include "platform/object.h"

namespace ts {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return engine_; }
    bool live() const { return live_; }

    const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }
    // Object by path from the scene root ("Canvas/Torvane/Horn"), or nullptr.
    Object* find(std::string_view path) const;
    // Object by path, or by a name that is unique in the scene.
    Object* find_by_path_or_name(std::string_view path_or_name) const;
    // Creates an object under `parent` (a root when null). Outside a live scene no hooks
    // run and nothing is recorded.
    Object& create(std::string name, Object* parent = nullptr);
    // Creates every missing object along a path and returns the last.
    Object& create_path(std::string_view path);

    template <class T, class... A>
    T& add_asset(A&&... args) {
        auto a = std::make_unique<T>(std::forward<A>(args)...);
        a->track(handles_);
        T& ref = *a;
        assets_.push_back(std::move(a));
        return ref;
    }
    Asset* find_asset(std::string_view name) const;
    const std::vector<std::unique_ptr<Asset>>& assets() const { return assets_; }

    // Visits every object, parents before children, in child order.
    template <class F>
    void for_each_object(F&& f) const {
        for (const auto& r : roots_) visit(*r, f);
    }

private:
    friend class Engine;
    template <class F>
    static void visit(Object& o, F& f) {
        f(o);
        for (std::size_t i = 0; i < o.children().size(); ++i) visit(*o.children()[i], f);
    }

    Engine& engine_;
    HandleTable& handles_;  // the engine's
    std::string name_;
    bool live_ = false;
    std::vector<std::unique_ptr<Object>> roots_;
    std::vector<std::unique_ptr<Asset>> assets_;
};

}  // namespace ts
