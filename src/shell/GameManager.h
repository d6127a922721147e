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
    // The class's one stored manager, kept by each engine for itself so that engines on
    // two threads never share it. Weak: it goes empty when the manager dies, so a
    // destroyed manager is never taken for the survivor.
    struct Statics {
        ts::Ref<GameManager> instance;
    };
    static ts::Ref<GameManager>& instance(ts::Engine& engine);
};
