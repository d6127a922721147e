/*
 * Holds a scene's tree of objects and its flat list of assets, and looks both up by name. A path
 * is matched one step per slash, starting at the roots and then going down through the children.
 * Creation hands the new object to its parent or to the root list, which then owns it, and
 * building a path reuses the objects that lookup finds.
 */
#include "platform/scene.h"

#include "platform/engine.h"

namespace ts {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), handles_(engine.handles()), name_(std::move(name)) {}

Scene::~Scene() {
    // Members are destroyed in reverse order of declaration, which would drop the assets before
    // the objects; clearing here turns that round.
    roots_.clear();
    assets_.clear();
}

Object* Scene::find(std::string_view path) const {
    auto slash = path.find('/');
    auto head = path.substr(0, slash);
    for (const auto& r : roots_) {
        if (r->name() != head || r->destroyed()) continue;
        if (slash == std::string_view::npos) return r.get();
        // A miss goes on to the next root, since another one of the same name may hold the rest.
        if (Object* o = r->find(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

Object* Scene::find_by_path_or_name(std::string_view s) const {
    if (Object* o = find(s)) return o;
    if (s.find('/') != std::string_view::npos) return nullptr;
    Object* found = nullptr;
    int count = 0;
    for_each_object([&](Object& o) {
        if (o.name() == s && !o.destroyed()) {
            found = &o;
            ++count;
        }
    });
    return count == 1 ? found : nullptr;
}

Object& Scene::create(std::string name, Object* parent) {
    auto o = std::make_unique<Object>(engine_, this, std::move(name), parent);
    Object& ref = *o;
    if (parent) {
        parent->children_.push_back(std::move(o));
    } else {
        roots_.push_back(std::move(o));
    }
    return ref;
}

Object& Scene::create_path(std::string_view path) {
    Object* cur = nullptr;
    while (true) {
        auto slash = path.find('/');
        std::string part(path.substr(0, slash));
        Object* next = cur ? cur->child(part) : find(part);
        if (!next) next = &create(part, cur);
        cur = next;
        if (slash == std::string_view::npos) return *cur;
        path.remove_prefix(slash + 1);
    }
}

Asset* Scene::find_asset(std::string_view name) const {
    for (const auto& a : assets_)
        if (a->name() == name) return a.get();
    return nullptr;
}

}  // namespace ts
