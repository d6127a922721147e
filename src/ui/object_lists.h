#pragma once
// Showing and hiding the scene-object lists that the widgets are given. A list the
// scene left out is a fault of the scene, as is an empty entry met on the way: entries
// before it have changed, those after it have not.
#include <string>
#include <vector>

#include "platform/object.h"

namespace ui {

template <class T>
const std::vector<T>& required(const ts::List<T>& list) {
    if (!list.assigned()) {
        const ts::FieldSite site = list.site_copy();
        throw ts::SceneFault(ts::describe_owner(site.owner), site.field, std::string("list ") + site.field + " is not set");
    }
    return list.items();
}

inline void show_all(const ts::List<ts::Ref<ts::Object>>& list) {
    for (const auto& o : required(list)) o->show();
}

inline void hide_all(const ts::List<ts::Ref<ts::Object>>& list) {
    for (const auto& o : required(list)) o->hide();
}

}  // namespace ui
