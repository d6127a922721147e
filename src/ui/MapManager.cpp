/*
 * Keeps one stage of objectPairs on view and moves currentIndex between them. Each move hides the
 * stage being left, changes the index, then lets UpdateStage show the new one, so the hide must
 * come before the index changes. Start shows the initial stage first and then wires the two
 * buttons to bound operations. The traits at the end convert a pair from and to scene values.
 */
#include "ui/MapManager.h"

#include <string>

#include "ui/object_lists.h"

void MapManager::bind(ts::Binder<MapManager>& b) {
    TS_FIELD(b, objectPairs);
    TS_FIELD(b, displayImage);
    TS_FIELD(b, currentIndex);
    TS_FIELD(b, BackButton);
    TS_FIELD(b, NextButton);
    TS_OPERATION(b, UpdateStage);
    TS_OPERATION(b, NextStage);
    TS_OPERATION(b, PreviousStage);
    TS_OPERATION(b, GoToStage);
}
TS_REGISTER_COMPONENT(MapManager)

void MapManager::on_start() {
    UpdateStage();
    // The lookup goes by name, so the string must match a TS_OPERATION entry in bind.
    BackButton->onClick.add_call(*this, *type().find_operation("PreviousStage"));
    NextButton->onClick.add_call(*this, *type().find_operation("NextStage"));
}

void MapManager::UpdateStage() {
    ObjectPair& pair = current_pair();
    ui::show_all(pair.Stage);
    if (displayImage) displayImage->set_sprite(pair.elementSprite.find());
}

void MapManager::NextStage() {
    ui::hide_all(current_pair().Stage);
    // With 3 stages, index 2 goes to (2 + 1) % 3 = 0.
    currentIndex = (currentIndex + 1) % objectPairs.count();
    UpdateStage();
}

void MapManager::PreviousStage() {
    ui::hide_all(current_pair().Stage);
    // Adding the count first keeps the dividend from going negative: with 3 stages, index 0 gives
    // (0 + 3 - 1) % 3 = 2.
    currentIndex = (currentIndex + objectPairs.count() - 1) % objectPairs.count();
    UpdateStage();
}

void MapManager::GoToStage(int index) {
    if (index < 0 || index >= objectPairs.count()) return;
    // This runs for the current index too, whose stage is then hidden and shown again.
    ui::hide_all(current_pair().Stage);
    currentIndex = index;
    UpdateStage();
}

MapManager::ObjectPair& MapManager::current_pair() {
    const int n = objectPairs.count();
    if (currentIndex < 0 || currentIndex >= n)
        throw ts::SceneFault(describe(), "currentIndex",
                             "currentIndex " + std::to_string(currentIndex) + " is outside objectPairs of " +
                                 std::to_string(n) + " stages");
    return objectPairs[currentIndex];
}

void MapManager::ObjectPair::set_site(ts::FieldSite s) {
    Stage.set_site(ts::FieldSite{s.owner, "Stage", -1});
    elementSprite.set_site(ts::FieldSite{s.owner, "elementSprite", -1});
}

namespace ts {

void FieldTraits<MapManager::ObjectPair>::assign(MapManager::ObjectPair& f, const Value& v, Resolver& r) {
    if (!v.is_map()) throw BindError("expected an object with \"Stage\" and \"elementSprite\", got " + std::string(v.kind_name()));
    for (const auto& [key, value] : v.as_map()) {
        // Only unknown keys are refused; a key left out leaves its field untouched.
        if (key != "Stage" && key != "elementSprite") throw BindError("unknown key \"" + key + "\"");
        try {
            if (key == "Stage") FieldTraits<List<Ref<Object>>>::assign(f.Stage, value, r);
            else FieldTraits<Ref<Sprite>>::assign(f.elementSprite, value, r);
        } catch (const BindError& e) {
            // Puts the key in front of the inner message, so that an error inside a pair tells
            // which field it came from.
            throw BindError("." + key + ": " + e.what());
        }
    }
}

Value FieldTraits<MapManager::ObjectPair>::read(const MapManager::ObjectPair& f) {
    return ValueMap{{"Stage", FieldTraits<List<Ref<Object>>>::read(f.Stage)},
                    {"elementSprite", FieldTraits<Ref<Sprite>>::read(f.elementSprite)}};
}

}  // namespace ts
