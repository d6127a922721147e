#pragma once
#include "platform/binder.h"
#include "platform/button.h"
#include "platform/image.h"

// Steps through stages, each a group of objects with a picture for displayImage,
// wrapping around at both ends.
class MapManager : public ts::Component {
    TS_COMPONENT(MapManager)
public:
    struct ObjectPair {
        ts::List<ts::Ref<ts::Object>> Stage;
        ts::Ref<ts::Sprite> elementSprite;

        // Called by the list that holds the pair, so that faults name its fields.
        void set_site(ts::FieldSite s);
    };

    ts::List<ObjectPair> objectPairs{std::vector<ObjectPair>{}};
    ts::Ref<ts::Image> displayImage;  // optional
    int currentIndex = 0;
    ts::Ref<ts::Button> BackButton;
    ts::Ref<ts::Button> NextButton;

    void on_start() override;
    // Shows the current stage and its picture; other stages are left as they are.
    void UpdateStage();
    void NextStage();
    void PreviousStage();
    // Ignores an index that names no stage.
    void GoToStage(int index);

private:
    // A scene fault when there are no stages or currentIndex names none, so that
    // the stepping below never divides by zero or reads outside the list.
    ObjectPair& current_pair();
};

// Stages in scene files: {"Stage": [object paths], "elementSprite": sprite name}.
template <>
struct ts::FieldTraits<MapManager::ObjectPair> {
    static std::string kind() { return "ObjectPair"; }
    static void assign(MapManager::ObjectPair& f, const Value& v, Resolver& r);
    static Value read(const MapManager::ObjectPair& f);
};
