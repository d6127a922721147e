#pragma once
// Non-owning references that scene authors set: Ref<T> to an object, a component or an
// asset, and List<T>, a fixed list. Using an empty or dead reference, or reading past
// the end of a list, throws a SceneFault naming the field; `if (ref)` tests quietly.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/handle.h"

namespace ts {

class Component;
// "OrvaSystem on Canvas/Orva"; defined with Component.
std::string describe_owner(const Component* owner);

// Where a reference lives, for fault messages. Set when its component is bound.
struct FieldSite {
    const Component* owner = nullptr;
    const char* field = "";
    int index = -1;  // element of a list field
    std::string name() const { return index < 0 ? std::string(field) : std::string(field) + "[" + std::to_string(index) + "]"; }
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* target) { reset(target); }
    Ref(const Ref&) = default;
    // Assigning a target keeps the field's own site, so fault messages still name it.
    Ref& operator=(const Ref& o) {
        ptr_ = o.ptr_;
        handle_ = o.handle_;
        return *this;
    }

    void reset(T* target = nullptr) {
        ptr_ = target;
        handle_ = target ? target->handle() : WeakHandle{};
    }

    // True when set and the target still exists.
    explicit operator bool() const { return ptr_ && handle_.alive(); }
    // The target or nullptr, without a fault.
    T* find() const { return *this ? ptr_ : nullptr; }
    // The target; a scene fault when it is not set or gone.
    T& get() const {
        if (!ptr_) throw SceneFault(describe_owner(site_.owner), site_.name(), "field " + site_.name() + " is not set");
        if (!handle_.alive()) throw SceneFault(describe_owner(site_.owner), site_.name(), "field " + site_.name() + " refers to something destroyed");
        return *ptr_;
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }

    bool is_set() const { return ptr_ != nullptr; }

    void set_site(FieldSite s) { site_ = s; }
    const FieldSite& site() const { return site_; }

private:
    T* ptr_ = nullptr;
    WeakHandle handle_;
    FieldSite site_;
};

// A fixed list set by the scene author. "Assigned" is distinct from "empty": scenes may
// leave a list out entirely, and some components test for that.
template <class T>
class List {
public:
    List() = default;
    List(std::vector<T> items) : items_(std::move(items)), assigned_(true) {}
    List(const List&) = default;
    List(List&&) = default;
    // Assigning keeps the field's own site (and re-stamps the elements' sites).
    List& operator=(List o) {
        items_ = std::move(o.items_);
        assigned_ = o.assigned_;
        restamp();
        return *this;
    }

    bool assigned() const { return assigned_; }
    std::size_t size() const { return items_.size(); }
    int count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }

    // Checked element access: an index outside the list is a scene fault.
    T& at(long long i) {
        check(i);
        return items_[static_cast<std::size_t>(i)];
    }
    const T& at(long long i) const {
        check(i);
        return items_[static_cast<std::size_t>(i)];
    }
    T& operator[](long long i) { return at(i); }
    const T& operator[](long long i) const { return at(i); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<T>& items() { return items_; }
    const std::vector<T>& items() const { return items_; }

    void set_site(FieldSite s) {
        site_ = s;
        restamp();
    }
    FieldSite site_copy() const { return site_; }

private:
    void restamp() {
        if constexpr (requires(T& e, FieldSite fs) { e.set_site(fs); }) {
            int i = 0;
            for (auto& e : items_) {
                FieldSite es = site_;
                es.index = i++;
                e.set_site(es);
            }
        }
    }
    void check(long long i) const {
        if (!assigned_)
            throw SceneFault(describe_owner(site_.owner), site_.field, std::string("list ") + site_.field + " is not set");
        if (i < 0 || i >= static_cast<long long>(items_.size()))
            throw SceneFault(describe_owner(site_.owner), site_.field,
                             "index " + std::to_string(i) + " is outside list " + site_.field + " of " +
                                 std::to_string(items_.size()) + " entries");
    }

    std::vector<T> items_;
    bool assigned_ = false;
    FieldSite site_;
};

}  // namespace ts
