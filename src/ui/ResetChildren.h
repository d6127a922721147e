#pragma once
#include <vector>

#include "platform/binder.h"

// Puts the direct children of its object back where they were when it started: world
// position and rotation, local scale. Children added later are not covered.
class ResetChildren : public ts::Component {
    TS_COMPONENT(ResetChildren)
public:
    class TransformData {
    public:
        ts::Ref<ts::Object> transform;

        // Captures the transform as it is now.
        explicit TransformData(ts::Object& t);
        void ResetTransform();

    private:
        ts::Vec3 position;  // world
        ts::Quat rotation;  // world
        ts::Vec3 scale;     // local
    };

    void on_start() override;
    void ResetAllChildren();

private:
    std::vector<TransformData> initialTransforms;
};
