/*
 * Checks authored values and converts them into component fields, references and bound calls, and
 * keeps the table of component types by name. A field's assign either stores a value that fits or
 * throws BindError; list loaders put the index in front of the message, so the text leads to the
 * faulty entry. References go through the resolve functions, which ask the Resolver for an object
 * or asset and then check what was found. Event lists combine both: they resolve a target, look up
 * its operation and check the argument before the call is added.
 */
#include "platform/binder.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/image.h"
#include "platform/lightning_effect.h"
#include "platform/object.h"
#include "platform/particle_emitter.h"
#include "platform/post_process_volume.h"
#include "platform/slider.h"
#include "platform/sound_source.h"
#include "platform/sprite_renderer.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace ts {

std::string object_path(const Object& o) { return o.path(); }

// Compares the exact type name, so a component of a derived type is not found under its base's
// name; the first match wins.
Component* find_component_on(Object& o, std::string_view type_name) {
    for (const auto& c : o.components())
        if (c->type_name() == type_name) return c.get();
    return nullptr;
}

std::string_view arg_kind_name(ArgKind k) {
    switch (k) {
        case ArgKind::None: return "no argument";
        case ArgKind::Text: return "text";
        case ArgKind::Integer: return "integer";
        case ArgKind::Float: return "float";
        default: return "bool";
    }
}

// The text is worded to follow "Type.Operation ", as in "AnimationPlayer.Play takes text, got
// ...".
std::string check_argument(ArgKind k, const Value& v) {
    auto want = [&](bool ok) {
        return ok ? std::string() : "takes " + std::string(arg_kind_name(k)) + ", got " + std::string(v.kind_name());
    };
    switch (k) {
        case ArgKind::None: return v.is_null() ? std::string() : "takes no argument, got " + std::string(v.kind_name());
        case ArgKind::Text: return want(v.is_string());
        case ArgKind::Integer:
            // Operations bound with an int cast the value down without a test of their own, so
            // 2147483648 has to be refused here.
            if (v.is_int() && (v.as_int() < std::numeric_limits<int>::min() || v.as_int() > std::numeric_limits<int>::max()))
                return "integer out of range";
            return want(v.is_int());
        case ArgKind::Float: return want(v.is_number() && std::isfinite(v.as_number()));
        default: return want(v.is_bool());
    }
}

const FieldInfo* ComponentType::find_field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// The result points into the type's own table. For types made by component_type that table is
// built once and lasts as long as the program.
const OperationInfo* ComponentType::find_operation(std::string_view n) const {
    for (const auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

std::unique_ptr<Component> ComponentType::create() const {
    auto c = make();
    // Taken by reference because stamp hands the address of f.name's text to the field site; it
    // must be the table's entry, not a loop copy. A component made without this step has no sites
    // in its refs.
    for (const auto& f : fields)
        if (f.stamp) f.stamp(*c, f);
    return c;
}

void FieldTraits<int>::assign(int& f, const Value& v, Resolver&) {
    if (!v.is_int()) throw BindError("expected integer, got " + std::string(v.kind_name()));
    if (v.as_int() < std::numeric_limits<int>::min() || v.as_int() > std::numeric_limits<int>::max())
        throw BindError("integer out of range");
    f = static_cast<int>(v.as_int());
}

void FieldTraits<float>::assign(float& f, const Value& v, Resolver&) {
    if (!v.is_number()) throw BindError("expected number, got " + std::string(v.kind_name()));
    double d = v.as_number();
    // Tested as a double, before the cast: 1e39 is finite but beyond the largest float, about
    // 3.4e38, and converting it would be undefined.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) throw BindError("number out of range");
    f = static_cast<float>(d);
}

namespace {
// Gives between min_n and max_n finite floats or throws, so callers may index up to min_n without
// a size check.
std::vector<float> numbers(const Value& v, std::size_t min_n, std::size_t max_n, const char* what) {
    if (!v.is_list() || v.as_list().size() < min_n || v.as_list().size() > max_n)
        throw BindError(std::string("expected ") + what);
    std::vector<float> out;
    for (const auto& e : v.as_list()) {
        if (!e.is_number() || !std::isfinite(e.as_number())) throw BindError(std::string("expected ") + what);
        out.push_back(static_cast<float>(e.as_number()));
    }
    return out;
}
}  // namespace

void FieldTraits<Color>::assign(Color& f, const Value& v, Resolver&) {
    auto n = numbers(v, 3, 4, "a colour [r, g, b] or [r, g, b, a], each 0 to 1");
    // NaN would slip through both comparisons, but numbers() has already refused it.
    for (float x : n)
        if (x < 0 || x > 1) throw BindError("colour components must be 0 to 1");
    // Three components mean opaque: [1, 0.5, 0] gets alpha 1.
    f = Color{n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f};
}
Value FieldTraits<Color>::read(const Color& f) { return color_value(f); }

void FieldTraits<Vec3>::assign(Vec3& f, const Value& v, Resolver&) {
    auto n = numbers(v, 3, 3, "a vector [x, y, z]");
    f = Vec3{n[0], n[1], n[2]};
}
Value FieldTraits<Vec3>::read(const Vec3& f) { return vec3_value(f); }

Object& resolve_object(std::string_view path, Resolver& r) {
    if (path.find('#') != std::string_view::npos) throw BindError("expected an object path, got a component reference " + std::string(path));
    Object* o = r.object(path);
    if (!o) throw BindError("no object at " + std::string(path));
    return *o;
}

// Checks only that the name exists; whether the asset is a sprite or a clip is tested by the
// caller's cast.
Asset& resolve_asset(std::string_view name, Resolver& r) {
    Asset* a = r.asset(name);
    if (!a) throw BindError("no asset named " + std::string(name));
    return *a;
}

// Takes "path#Type" or a bare path. "Menu/Volume#Slider" needs a Slider on that object which also
// passes fits; "Menu/Volume" takes the first component that passes. The wanted name serves only
// the error texts.
Component& resolve_component(std::string_view ref, std::string_view wanted, Resolver& r,
                             const std::function<bool(Component&)>& fits) {
    auto hash = ref.find('#');
    // Without '#', hash is npos and substr gives the whole text.
    std::string_view path = ref.substr(0, hash);
    Object* o = r.object(path);
    if (!o) throw BindError("no object at " + std::string(path));
    if (hash != std::string_view::npos) {
        std::string_view type = ref.substr(hash + 1);
        Component* c = find_component_on(*o, type);
        if (!c) throw BindError("object " + std::string(path) + " has no " + std::string(type));
        if (!fits(*c)) throw BindError(std::string(type) + " on " + std::string(path) + " is not a " + std::string(wanted));
        return *c;
    }
    for (const auto& c : o->components())
        if (fits(*c)) return *c;
    throw BindError("object " + std::string(path) + " has no " + std::string(wanted));
}

void FieldTraits<EventList>::assign(EventList& f, const Value& v, Resolver& r) {
    // Old calls go first, so null empties the list; if a later entry throws, the calls before it
    // remain.
    f.clear_calls();
    if (v.is_null()) return;
    if (!v.is_list()) throw BindError("expected a list of calls");
    for (std::size_t i = 0; i < v.as_list().size(); ++i) {
        const Value& call = v.as_list()[i];
        const std::string at = "[" + std::to_string(i) + "]";
        const Value* target = call.find("target");
        const Value* name = call.find("call");
        if (!call.is_map() || !target || !target->is_string() || !name || !name->is_string())
            throw BindError(at + ": a call needs \"target\" and \"call\" texts");
        for (const auto& [k, _] : call.as_map())
            if (k != "target" && k != "call" && k != "arg") throw BindError(at + ": unknown key \"" + k + "\"");
        Component* c = nullptr;
        try {
            // Every component fits here, so a target without "#Type" means the first component on
            // the object, whatever its type.
            c = &resolve_component(target->as_string(), "component", r, [](Component&) { return true; });
        } catch (const BindError& e) {
            throw BindError(at + ".target: " + e.what());
        }
        const OperationInfo* op = c->type().find_operation(name->as_string());
        if (!op) throw BindError(at + ".call: " + std::string(c->type_name()) + " has no operation " + name->as_string());
        // A missing "arg" stays null, which check_argument accepts only for an operation that
        // takes no argument.
        Value arg;
        if (const Value* a = call.find("arg")) arg = *a;
        if (std::string bad = check_argument(op->arg, arg); !bad.empty())
            throw BindError(at + ".arg: " + std::string(c->type_name()) + "." + op->name + " " + bad);
        f.add_call(*c, *op, arg);
    }
}

// Targets are written as "path#Type" even if authored as a bare path. The handle is asked before
// the target is touched, since the component may be gone by now; then the target text is empty.
Value FieldTraits<EventList>::read(const EventList& f) {
    ValueList out;
    for (const auto& c : f.calls()) {
        ValueMap m{{"target", c.target_handle.alive() ? object_path(c.target->object()) + "#" + std::string(c.target->type_name()) : std::string()},
                   {"call", c.operation->name}};
        if (!c.argument.is_null()) m.emplace_back("arg", c.argument);
        out.push_back(std::move(m));
    }
    return out;
}

namespace {
// Filled before main: the engine's own elements here, game components by their
// registration objects; nothing changes it once the program runs. Naming each element
// here also keeps its object file in a static link where nothing else uses it.
struct Types {
    std::mutex m;
    // std::less<> lets find() search with a string_view without building a string.
    std::map<std::string, const ComponentType*, std::less<>> by_name;
    Types() {
        for (const ComponentType* type :
             {&component_type<Image>(), &component_type<Button>(), &component_type<Text>(), &component_type<Slider>(),
              &component_type<AnimationPlayer>(), &component_type<SoundSource>(), &component_type<ParticleEmitter>(),
              &component_type<LightningEffect>(), &component_type<SpriteRenderer>(), &component_type<PostProcessVolume>()})
            by_name[type->name] = type;
    }
};
// Built on first use, so registration objects in other source files can add their types before
// main in whatever order they run.
Types& types() {
    static Types t;
    return t;
}
}  // namespace

void ComponentRegistry::add(const ComponentType& type) {
    std::lock_guard lock(types().m);
    // A later type of the same name replaces the earlier one. An engine element that also
    // registers itself just stores the same pointer again.
    types().by_name[type.name] = &type;
}

const ComponentType* ComponentRegistry::find(std::string_view name) {
    std::lock_guard lock(types().m);
    auto it = types().by_name.find(name);
    return it == types().by_name.end() ? nullptr : it->second;
}

// Sorted by name, as the map is. The pointers are copied under the lock, so the caller can walk
// the result without holding it.
std::vector<const ComponentType*> ComponentRegistry::all() {
    std::lock_guard lock(types().m);
    std::vector<const ComponentType*> out;
    for (const auto& [_, t] : types().by_name) out.push_back(t);
    return out;
}

}  // namespace ts
