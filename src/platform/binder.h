#pragma once
// The binding table: every field and operation that scene files, event lists, delayed
// calls and scripts can see, declared once per class in its static bind().
//
//   class Timer : public Component {
//       TS_COMPONENT(Timer)
//   public:
//       float wait = 1;
//       void Fire();
//   };
//   void Timer::bind(Binder<Timer>& b) { TS_FIELD(b, wait); TS_OPERATION(b, Fire); }
//
// A member is bound under its own name, written once (TS_FIELD, TS_OPERATION); only a
// scene name that differs from the member's is spelled out beside it (b.field("name", &T::member)).
//   TS_REGISTER_COMPONENT(Timer)
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/asset.h"
#include "platform/component.h"
#include "platform/event_list.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/value.h"

namespace ts {

class Object;

// A value that does not fit the field or the operation it is meant for.
struct BindError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How the loader turns paths and asset names into targets.
class Resolver {
public:
    virtual ~Resolver() = default;
    virtual Object* object(std::string_view path) = 0;
    virtual Asset* asset(std::string_view name) = 0;
};

std::string object_path(const Object& o);
Component* find_component_on(Object& o, std::string_view type_name);

enum class ArgKind { None, Text, Integer, Float, Bool };
std::string_view arg_kind_name(ArgKind k);
// Checks that `v` fits `k`; returns an empty text or what is wrong.
std::string check_argument(ArgKind k, const Value& v);

struct ComponentType;

struct FieldInfo {
    std::string name;
    std::string kind;  // "bool", "integer", "float", "text", "color", "object", "Image", "list<clip>", "events", ...
    bool reference = false;  // a Ref, a List of Refs or an event list
    std::function<void(Component&, const Value&, Resolver&)> assign;
    std::function<Value(const Component&)> read;
    std::function<void(Component&, const FieldInfo&)> stamp;  // tells refs where they live
    std::function<bool(const Component&)> is_empty;           // for reference fields
};

struct OperationInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const Value&)> call;
    // The event list that a call of the operation on this component runs inside the call,
    // or null (toysim check follows these to find cycles of calls). Unset: none.
    std::function<const EventList*(const Component&)> runs;
};

struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* find_field(std::string_view n) const;
    const OperationInfo* find_operation(std::string_view n) const;
    // Constructs a component with its field sites stamped.
    std::unique_ptr<Component> create() const;
};

// Field traits.

template <class F>
struct FieldTraits;

template <>
struct FieldTraits<bool> {
    static std::string kind() { return "bool"; }
    static void assign(bool& f, const Value& v, Resolver&) {
        if (!v.is_bool()) throw BindError("expected bool, got " + std::string(v.kind_name()));
        f = v.as_bool();
    }
    static Value read(const bool& f) { return f; }
};

template <>
struct FieldTraits<int> {
    static std::string kind() { return "integer"; }
    static void assign(int& f, const Value& v, Resolver&);
    static Value read(const int& f) { return f; }
};

template <>
struct FieldTraits<float> {
    static std::string kind() { return "float"; }
    static void assign(float& f, const Value& v, Resolver&);
    static Value read(const float& f) { return f; }
};

template <>
struct FieldTraits<std::string> {
    static std::string kind() { return "text"; }
    static void assign(std::string& f, const Value& v, Resolver&) {
        if (!v.is_string()) throw BindError("expected text, got " + std::string(v.kind_name()));
        f = v.as_string();
    }
    static Value read(const std::string& f) { return f; }
};

template <>
struct FieldTraits<Color> {
    static std::string kind() { return "color"; }
    static void assign(Color& f, const Value& v, Resolver&);
    static Value read(const Color& f);
};

template <>
struct FieldTraits<Vec3> {
    static std::string kind() { return "vector3"; }
    static void assign(Vec3& f, const Value& v, Resolver&);
    static Value read(const Vec3& f);
};

template <>
struct FieldTraits<EventList> {
    static std::string kind() { return "events"; }
    static void assign(EventList& f, const Value& v, Resolver& r);
    static Value read(const EventList& f);
};

// What a Ref<T> may point at, by name: "object", "sprite", "clip" or a component type.
template <class T>
std::string target_kind() {
    if constexpr (std::is_same_v<T, Object>) return "object";
    else if constexpr (std::is_same_v<T, Sprite>) return "sprite";
    else if constexpr (std::is_same_v<T, Clip>) return "clip";
    else if constexpr (std::is_same_v<T, Asset>) return "asset";
    else return std::string(T::kTypeName);
}

// Resolves a reference text to a target of the wanted kind, or throws BindError.
Object& resolve_object(std::string_view path, Resolver& r);
Asset& resolve_asset(std::string_view name, Resolver& r);
Component& resolve_component(std::string_view ref, std::string_view wanted, Resolver& r,
                             const std::function<bool(Component&)>& fits);

template <class T>
struct FieldTraits<Ref<T>> {
    static std::string kind() { return target_kind<T>(); }
    static void assign(Ref<T>& f, const Value& v, Resolver& r) {
        if (v.is_null()) {
            f.reset();
            return;
        }
        if (!v.is_string()) throw BindError("expected a reference (text), got " + std::string(v.kind_name()));
        const std::string& text = v.as_string();
        if constexpr (std::is_same_v<T, Object>) {
            f.reset(&resolve_object(text, r));
        } else if constexpr (std::is_base_of_v<Asset, T>) {
            Asset& a = resolve_asset(text, r);
            T* t = dynamic_cast<T*>(&a);
            if (!t) throw BindError("asset " + text + " is not a " + kind());
            f.reset(t);
        } else {
            Component& c = resolve_component(text, T::kTypeName, r, [](Component& c) { return dynamic_cast<T*>(&c) != nullptr; });
            f.reset(dynamic_cast<T*>(&c));
        }
    }
    static Value read(const Ref<T>& f) {
        T* t = f.find();
        if (!t) return {};
        if constexpr (std::is_same_v<T, Object>) return object_path(*t);
        else if constexpr (std::is_base_of_v<Asset, T>) return t->name();
        else return object_path(t->object()) + "#" + std::string(t->type_name());
    }
    static void stamp(Ref<T>& f, FieldSite s) { f.set_site(s); }
    static bool is_empty(const Ref<T>& f) { return !f.is_set(); }
};

template <class T>
struct FieldTraits<List<T>> {
    static std::string kind() { return "list<" + FieldTraits<T>::kind() + ">"; }
    static void assign(List<T>& f, const Value& v, Resolver& r) {
        if (v.is_null()) {
            f = List<T>();
            return;
        }
        if (!v.is_list()) throw BindError("expected a list, got " + std::string(v.kind_name()));
        std::vector<T> items(v.as_list().size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            try {
                FieldTraits<T>::assign(items[i], v.as_list()[i], r);
            } catch (const BindError& e) {
                throw BindError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        f = List<T>(std::move(items));  // keeps the field's site
    }
    static Value read(const List<T>& f) {
        if (!f.assigned()) return {};
        ValueList out;
        for (const auto& e : f) out.push_back(FieldTraits<T>::read(e));
        return out;
    }
    static void stamp(List<T>& f, FieldSite s) { f.set_site(s); }
    static bool is_empty(const List<T>& f) { return !f.assigned(); }
};

// Binder.

template <class T>
class Binder {
public:
    using Bound = T;
    explicit Binder(ComponentType& type) : type_(type) {}

    template <class F>
    void field(std::string_view name, F T::*member) {
        using Tr = FieldTraits<F>;
        FieldInfo fi;
        fi.name = std::string(name);
        fi.kind = Tr::kind();
        fi.assign = [member](Component& c, const Value& v, Resolver& r) { Tr::assign(static_cast<T&>(c).*member, v, r); };
        fi.read = [member](const Component& c) { return Tr::read(static_cast<const T&>(c).*member); };
        if constexpr (requires(F& f, FieldSite s) { Tr::stamp(f, s); }) {
            fi.stamp = [member](Component& c, const FieldInfo& info) {
                Tr::stamp(static_cast<T&>(c).*member, FieldSite{&c, info.name.c_str(), -1});
            };
        }
        if constexpr (requires(const F& f) { Tr::is_empty(f); }) {
            fi.reference = true;
            fi.is_empty = [member](const Component& c) { return Tr::is_empty(static_cast<const T&>(c).*member); };
        }
        if constexpr (std::is_same_v<F, EventList>) fi.reference = true;
        type_.fields.push_back(std::move(fi));
    }

    template <class R>
    void operation(std::string_view name, R (T::*fn)()) {
        add(name, ArgKind::None, [fn](Component& c, const Value&) { (void)(static_cast<T&>(c).*fn)(); });
    }
    template <class R, class A>
    void operation(std::string_view name, R (T::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<Arg, std::string> || std::is_same_v<Arg, std::string_view>) {
            add(name, ArgKind::Text, [fn](Component& c, const Value& v) { (void)(static_cast<T&>(c).*fn)(v.as_string()); });
        } else if constexpr (std::is_same_v<Arg, bool>) {
            add(name, ArgKind::Bool, [fn](Component& c, const Value& v) { (void)(static_cast<T&>(c).*fn)(v.as_bool()); });
        } else if constexpr (std::is_same_v<Arg, int>) {
            add(name, ArgKind::Integer, [fn](Component& c, const Value& v) { (void)(static_cast<T&>(c).*fn)(static_cast<int>(v.as_int())); });
        } else if constexpr (std::is_same_v<Arg, float>) {
            add(name, ArgKind::Float, [fn](Component& c, const Value& v) { (void)(static_cast<T&>(c).*fn)(static_cast<float>(v.as_number())); });
        } else {
            static_assert(sizeof(Arg) == 0, "operations take at most one text, int, float or bool argument");
        }
    }
    // An operation without argument from a callable taking T&: for operations that share
    // one body and differ only by data (a table of names and values walked in bind()).
    template <class F>
        requires(!std::is_member_function_pointer_v<F> && std::is_invocable_v<const F&, T&>)
    void operation(std::string_view name, F fn) {
        add(name, ArgKind::None, [fn = std::move(fn)](Component& c, const Value&) { (void)fn(static_cast<T&>(c)); });
    }

    // The operation bound just before runs `list(component)` inside its call (a slider's
    // change list, another button's click list); null when it runs none.
    template <class F>
        requires std::is_invocable_r_v<const EventList*, const F&, const T&>
    void runs_events(F list) {
        type_.operations.back().runs = [list = std::move(list)](const Component& c) -> const EventList* {
            return list(static_cast<const T&>(c));
        };
    }

private:
    void add(std::string_view name, ArgKind arg, std::function<void(Component&, const Value&)> call) {
        type_.operations.push_back(OperationInfo{std::string(name), arg, std::move(call), {}});
    }
    ComponentType& type_;
};

// The table of T, built once from T::bind.
template <class T>
const ComponentType& component_type() {
    static const ComponentType type = [] {
        ComponentType t;
        t.name = std::string(T::kTypeName);
        t.make = [] { return std::unique_ptr<Component>(new T()); };
        Binder<T> b(t);
        T::bind(b);
        return t;
    }();
    return type;
}

// Types by name, for scene files and scripts.
class ComponentRegistry {
public:
    static void add(const ComponentType& type);
    static const ComponentType* find(std::string_view name);
    static std::vector<const ComponentType*> all();
};

template <class T>
bool register_component() {
    ComponentRegistry::add(component_type<T>());
    return true;
}

}  // namespace ts

// Inside a component class: its scene name and its bind declaration.
#define TS_COMPONENT(T)                                  \
public:                                                  \
    static constexpr std::string_view kTypeName = #T;    \
    static void bind(::ts::Binder<T>& b);                \
                                                         \
private:

// In bind(): a field or an operation under the member's own name.
#define TS_FIELD(b, member) (b).field(#member, &std::remove_reference_t<decltype(b)>::Bound::member)
#define TS_OPERATION(b, member) (b).operation(#member, &std::remove_reference_t<decltype(b)>::Bound::member)

// In the component's source file, at namespace scope.
#define TS_REGISTER_COMPONENT(T) \
    static const bool ts_registered_##T [[maybe_unused]] = ::ts::register_component<T>();
