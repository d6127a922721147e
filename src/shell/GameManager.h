#pragma once
// The manager that outlives scene loads. The first scene that holds one keeps it for the
// rest of the run; the copies in scenes loaded later remove their own object.
#include "platform/binder.h"

namespace ts {
class Engine;
}

class GameManager : public ts::Component {
    TS_COMPONENT(GameManager)
public:
    // The surviving manager of `engine`: the stored one, else an active one found in the
    // loaded scenes, else one made on a new object "GameManager".
    static GameManager& Instance(ts::Engine& engine);

    void on_create() override;
    void on_start() override;

private:
    // Weak: it goes empty when the manager dies (with its scene or its engine), so a
    // destroyed manager is never taken for the survivor.
    static ts::Ref<GameManager> instance;
    // The stored manager when it is alive and belongs to `engine`.
    static GameManager* surviving(ts::Engine& engine);
};
