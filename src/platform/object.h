#pragma once
// A scene object: a named node of the scene tree with an own shown flag, a transform,
// ordered children and components. Showing and hiding go through the engine, which
// runs the lifecycle hooks of everything that enters or leaves the active hierarchy.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/fault.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace ts {

class Engine;
class Scene;
struct ComponentType;

// Where the page draws the object: a rectangle relative to its parent's rectangle
// (x, y, w, h in the parent's units), rotation in degrees and a uniform scale.
struct Layout {
    float x = 0, y = 0, w = 0, h = 0;
    float rotation = 0;
    float scale = 1;
};

class Object : public Tracked {
public:
    // A child is made with its parent, which it keeps: names and paths never change.
    Object(Engine& engine, Scene* scene, std::string name, Object* parent = nullptr);
    ~Object();

    const std::string& name() const { return name_; }
    // Kept from the start: every effect on the object names it.
    const std::string& path() const { return path_; }
    Engine& engine() const { return *engine_; }
    Scene* scene() const { return scene_; }
    Object* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
    Object* child(std::string_view name) const;
    // Descendant by relative path ("Horn/LED"), or nullptr.
    Object* find(std::string_view relative_path) const;

    bool shown() const { return shown_; }
    bool active_in_hierarchy() const;
    // Records show/hide every time, also when the flag does not change.
    void set_shown(bool shown);
    void show() { set_shown(true); }
    void hide() { set_shown(false); }
    // Sets the flag without effects or hooks: for building a scene before it runs.
    void set_shown_initially(bool shown) { shown_ = shown; }

    // Components.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* find_component() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // The component, or a scene fault naming this object and the type.
    template <class T>
    T& get_component() const {
        if (T* t = find_component<T>()) return *t;
        throw SceneFault(path(), std::string(T::kTypeName), "object " + path() + " has no " + std::string(T::kTypeName));
    }
    Component& add_component(const ComponentType& type);
    template <class T>
    T& add_component();
    // Room for the components and children a scene file gives it, when building.
    void reserve_components(std::size_t n) { components_.reserve(n); }
    void reserve_children(std::size_t n) { children_.reserve(n); }

    // Transform. Positions and rotations in world space are derived through the parents.
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    Vec3 world_position() const;
    Quat world_rotation() const;
    Vec3 world_scale() const;  // product of local scales (no shear)
    void set_local_position(Vec3 p);
    void set_local_rotation(Quat q);
    void set_world_position(Vec3 p);
    void set_world_rotation(Quat q);
    void set_local_scale(Vec3 s);
    // Without effects, for building.
    void set_transform_initially(Vec3 position, Quat rotation, Vec3 scale) {
        local_position_ = position;
        local_rotation_ = rotation;
        local_scale_ = scale;
    }

    Layout layout;
    bool kept_across_loads() const { return kept_; }
    bool destroyed() const { return destroyed_; }

private:
    friend class Engine;
    friend class Scene;
    void record_transform();

    Engine* engine_;
    Scene* scene_;
    std::string name_;
    std::string path_;
    bool shown_ = true;
    bool kept_ = false;
    bool destroyed_ = false;  // destroy pending or done: gone from lookups
    Object* parent_;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 local_position_;
    Quat local_rotation_;
    Vec3 local_scale_{1, 1, 1};
};

}  // namespace ts

#include "platform/binder.h"

namespace ts {
template <class T>
T& Object::add_component() {
    return static_cast<T&>(add_component(component_type<T>()));
}
}  // namespace ts
