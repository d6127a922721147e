#pragma once
// UI button: a click runs its click list while the object is active and the button is
// enabled and interactable.
#include "platform/binder.h"

namespace ts {

class Image;

class Button : public Component {
    TS_COMPONENT(Button)
public:
    bool enabled = true;
    bool interactable = true;
    EventList onClick;

    void set_enabled(bool on);
    void set_interactable(bool on);
    // The image on the same object, or a scene fault.
    Image& image() const;
    void on_click() override;
};

}  // namespace ts
