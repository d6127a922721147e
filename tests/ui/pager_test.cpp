// Pagers: SelectPlateController stops at both ends, MapManager wraps around.
#include "platform/button.h"
#include "platform/image.h"
#include "support/scene_fixture.h"
#include "ui/MapManager.h"
#include "ui/SelectPlateController.h"
#include "ui_support.h"

namespace {

using widgets_test::set_list;

// A control that the pointer can click: an image that catches touches and a button.
ts::Button& touch_button(ts::Scene& scene, const char* path) {
    ts::Object& o = scene.create_path(path);
    o.add_component<ts::Image>();
    return o.add_component<ts::Button>();
}

// Three pages and a pager, with no buttons until a test asks for them. The scene owns the
// component; `plate` only points to it.
class PlateTest : public ts::testing::SceneTest {
protected:
    PlateTest() {
        plate = &add<SelectPlateController>("Canvas/Plate");
        set_list(plate->pages, {&obj("Canvas/P0"), &obj("Canvas/P1"), &obj("Canvas/P2")});
    }
    // Called before start() by the test that clicks. The other tests leave both references unset,
    // which also checks that the pager runs without buttons.
    void wire_buttons() {
        plate->backButton.reset(&touch_button(*scene, "Canvas/Back"));
        plate->nextButton.reset(&touch_button(*scene, "Canvas/Next"));
    }
    // The pages shown, as a string of 0s and 1s.
    std::string shown() {
        // One digit per page in page order, so "010" means that only Canvas/P1 is shown.
        std::string s;
        for (const char* p : {"Canvas/P0", "Canvas/P1", "Canvas/P2"}) s += find(p)->shown() ? '1' : '0';
        return s;
    }
    SelectPlateController* plate;
};

TEST_F(PlateTest, StartShowsTheScenesPageAndTheButtonsStopAtBothEnds) {
    wire_buttons();
    plate->currentPageIndex = 2;
    start();
    frames(1);
    // The whole list is compared, so the order counts too: pages are handled in list order, all
    // within frame 0.
    EXPECT_EQ(lines({"show", "hide"}),
              (std::vector<std::string>{"0.000 hide Canvas/P0", "0.000 hide Canvas/P1", "0.000 show Canvas/P2"}));
    // Comparing the length of the trace is stricter than comparing the visible pages: a needless
    // hide and show of the same page, or a logged error, would fail as well.
    const auto before = effects().size();
    click("Canvas/Next");
    EXPECT_EQ(effects().size(), before);  // already on the last page
    click("Canvas/Back");
    EXPECT_EQ(shown(), "010");
    click("Canvas/Back");
    EXPECT_EQ(shown(), "100");
    const auto at_first = effects().size();
    click("Canvas/Back");
    EXPECT_EQ(effects().size(), at_first);
    EXPECT_EQ(plate->currentPageIndex, 0);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(PlateTest, SetActivePageLeavesTheIndexSoNextStepsFromIt) {
    start();
    frames(1);
    // Shows page 2 while currentPageIndex stays 0, so the Next below goes from 0 to 1 and shows
    // the middle page instead of stopping at the end.
    call(*plate, "SetActivePage", 2);
    EXPECT_EQ(shown(), "001");
    call(*plate, "Next");  // without buttons the operations still work
    EXPECT_EQ(shown(), "010");
    EXPECT_EQ(plate->currentPageIndex, 1);
}

// A starting index, a number of pages that does not contain it, and the exact error text expected.
struct OutOfRange {
    int start_index;
    int pages;
    const char* message;
};

// Not derived from PlateTest, whose constructor always makes three pages, while the page count
// varies here.
class PlateRangeTest : public ts::testing::SceneTest, public ::testing::WithParamInterface<OutOfRange> {};

TEST_P(PlateRangeTest, IndexOutsideThePagesIsLoggedAndChangesNothing) {
    auto& plate = add<SelectPlateController>("Canvas/Plate");
    std::vector<ts::Object*> pages;
    for (int i = 0; i < GetParam().pages; ++i) pages.push_back(&obj("Canvas/P" + std::to_string(i)));
    set_list(plate.pages, pages);
    plate.currentPageIndex = GetParam().start_index;
    start();
    frames(1);
    // Comparing the full list also proves that the error is logged just once.
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{GetParam().message});
    // The index has to be checked before any page is touched; hiding pages first would leave
    // effects here.
    EXPECT_TRUE(lines({"show", "hide"}).empty());
}

class EmptyPlateTest : public ts::testing::SceneTest {};

TEST_F(EmptyPlateTest, PagerWithoutPagesDoesNothingOnBackAndNext) {
    auto& plate = add<SelectPlateController>("Canvas/Plate");
    set_list(plate.pages, {});
    start();
    frames(1);
    call(plate, "Next");
    call(plate, "Back");
    // The single error comes from start. Next and Back add none, because with no pages there is
    // nowhere to step to.
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"Index out of range: 0"});
    EXPECT_EQ(plate.currentPageIndex, 0);
}

// Covers an index past the end, and a zero and a negative index with no pages at all, where even 0
// is out of range.
INSTANTIATE_TEST_SUITE_P(Cases, PlateRangeTest,
                         ::testing::Values(OutOfRange{5, 3, "Index out of range: 5"},
                                           OutOfRange{0, 0, "Index out of range: 0"},
                                           OutOfRange{-2, 0, "Index out of range: -2"}));

TEST_F(PlateTest, NegativePageIndexIsReportedWithItsSign) {
    start();
    frames(1);
    // Counted after start, which shows and hides pages itself; only a change from here on matters.
    const auto before = effects("show").size() + effects("hide").size();
    call(*plate, "SetActivePage", -1);
    // The sign would be lost if the index were turned into an unsigned number before being
    // printed.
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"Index out of range: -1"});
    EXPECT_EQ(effects("show").size() + effects("hide").size(), before);
}

// MapManager.

class MapTest : public ts::testing::SceneTest {
protected:
    // Sets every reference except the stages, which a test adds through stages() or set_pairs()
    // before starting.
    MapTest() {
        map = &add<MapManager>("Canvas/Map");
        display = &add<ts::Image>("Canvas/Display");
        map->displayImage.reset(display);
        map->BackButton.reset(&touch_button(*scene, "Canvas/Back"));
        map->NextButton.reset(&touch_button(*scene, "Canvas/Next"));
    }
    // Stage i holds objects Canvas/S<i>a and Canvas/S<i>b (hidden) and sprite "stage<i>".
    void stages(int n) {
        std::vector<MapManager::ObjectPair> pairs(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const std::string s = "Canvas/S" + std::to_string(i);
            // The objects begin hidden, so a show in the trace can only come from the pager
            // choosing that stage.
            set_list(pairs[i].Stage, {&hidden(s + "a"), &hidden(s + "b")});
            pairs[i].elementSprite.reset(&asset<ts::Sprite>("stage" + std::to_string(i)));
        }
        set_pairs(std::move(pairs));
    }
    // Replaces the whole list; pairs from an earlier call do not remain.
    void set_pairs(std::vector<MapManager::ObjectPair> pairs) { map->objectPairs = ts::List<MapManager::ObjectPair>(std::move(pairs)); }
    // Clears the trace after start, so that tests see only what their own calls cause. Only frame
    // 0 has run by then, which is why the effects of those calls are stamped 0.000.
    void begin() {
        start();
        frames(1);
        recorder.clear();
    }
    MapManager* map;
    ts::Image* display;
};

TEST_F(MapTest, StartShowsTheCurrentStageOnlyAndWiresTheButtons) {
    stages(3);
    map->currentIndex = 1;
    start();
    frames(1);
    // There is no hide line: start shows the current stage and leaves the others as the scene has
    // them.
    EXPECT_EQ(lines({"show", "hide", "sprite"}),
              (std::vector<std::string>{"0.000 show Canvas/S1a", "0.000 show Canvas/S1b",
                                        "0.000 sprite Canvas/Display sprite=stage1"}));
    click("Canvas/Next");
    EXPECT_EQ(map->currentIndex, 2);
    click("Canvas/Back");
    // The second Back matters: from index 2 the two clicks pass 1 and end at 0.
    click("Canvas/Back");
    EXPECT_EQ(map->currentIndex, 0);
}

TEST_F(MapTest, NextFromTheLastWrapsToTheFirstAndPreviousFromTheFirstToTheLast) {
    stages(4);
    map->currentIndex = 3;
    begin();
    call(*map, "NextStage");
    // Fixes the order of a change: the old stage is hidden, the new one shown, then the sprite
    // set. With four stages, stepping on from 3 gives 0, and stepping back from 0 gives 3.
    EXPECT_EQ(lines({"show", "hide", "sprite"}),
              (std::vector<std::string>{"0.000 hide Canvas/S3a", "0.000 hide Canvas/S3b", "0.000 show Canvas/S0a",
                                        "0.000 show Canvas/S0b", "0.000 sprite Canvas/Display sprite=stage0"}));
    call(*map, "PreviousStage");
    EXPECT_EQ(map->currentIndex, 3);
    EXPECT_TRUE(find("Canvas/S3a")->shown());
    EXPECT_FALSE(find("Canvas/S0a")->shown());
}

TEST_F(MapTest, OneStageIsHiddenAndShownAgain) {
    stages(1);
    begin();
    call(*map, "NextStage");
    call(*map, "PreviousStage");
    // Both calls lead from stage 0 back to stage 0, and each hides and shows it, making two of
    // each. The show from start is not counted because begin() cleared it.
    EXPECT_EQ(times("hide", "Canvas/S0a").size(), 2u);
    EXPECT_EQ(times("show", "Canvas/S0a").size(), 2u);
    EXPECT_TRUE(find("Canvas/S0a")->shown());
    EXPECT_EQ(map->currentIndex, 0);
}

TEST_F(MapTest, GoToStageIgnoresIndicesThatNameNoStage) {
    stages(4);
    map->currentIndex = 2;
    begin();
    // Four stages allow 0 to 3, so -1 and 4 are the nearest values outside on either side. The
    // empty trace shows that they are not even logged.
    call(*map, "GoToStage", -1);
    call(*map, "GoToStage", 4);
    EXPECT_TRUE(effects().empty());
    // Going to the current stage is not skipped; it is hidden and shown again.
    call(*map, "GoToStage", 2);
    EXPECT_EQ(lines({"show", "hide"}), (std::vector<std::string>{"0.000 hide Canvas/S2a", "0.000 hide Canvas/S2b",
                                                                 "0.000 show Canvas/S2a", "0.000 show Canvas/S2b"}));
    call(*map, "GoToStage", 0);
    EXPECT_EQ(map->currentIndex, 0);
    EXPECT_TRUE(find("Canvas/S0a")->shown());
}

TEST_F(MapTest, ObjectSharedByTwoStagesStaysShownAndNoDisplayImageIsFine) {
    std::vector<MapManager::ObjectPair> pairs(2);
    set_list(pairs[0].Stage, {&obj("Canvas/Shared"), &obj("Canvas/OnlyA")});
    // Canvas/Shared is in both stages and stays visible only because the old stage is hidden
    // before the new one is shown. The other order would end with it hidden.
    set_list(pairs[1].Stage, {&hidden("Canvas/OnlyB"), find("Canvas/Shared")});
    set_pairs(std::move(pairs));
    map->displayImage.reset();
    begin();
    call(*map, "NextStage");
    EXPECT_TRUE(find("Canvas/Shared")->shown());
    EXPECT_FALSE(find("Canvas/OnlyA")->shown());
    EXPECT_TRUE(find("Canvas/OnlyB")->shown());
    EXPECT_TRUE(effects("sprite").empty());
}

TEST_F(MapTest, EmptyStageEntryIsASceneFaultNamingTheEntry) {
    std::vector<MapManager::ObjectPair> pairs(1);
    // The unset entry stands in the middle to show how far the pager gets: Canvas/First is already
    // shown when the fault stops it, and Canvas/Third is never reached. The entry number in the
    // message counts from 0.
    set_list(pairs[0].Stage, {&hidden("Canvas/First"), nullptr, &hidden("Canvas/Third")});
    set_pairs(std::move(pairs));
    start();
    frames(1);
    EXPECT_EQ(lines({"show"}), std::vector<std::string>{"0.000 show Canvas/First"});
    ASSERT_EQ(errors(), 1u);
    EXPECT_NE(log_lines("error")[0].find("field Stage[1] is not set"), std::string::npos) << log_lines("error")[0];
}

// A number of stages and an index outside them; `name` becomes part of the test's name.
struct BadMap {
    const char* name;
    int stages;
    int index;
};

class MapFaultTest : public MapTest, public ::testing::WithParamInterface<BadMap> {};

TEST_P(MapFaultTest, NoStagesOrAnIndexOutsideThemIsAnErrorThatStopsTheOperation) {
    stages(GetParam().stages);
    map->currentIndex = GetParam().index;
    start();
    frames(1);  // start meets the fault before it wires the buttons
    ASSERT_EQ(errors(), 1u);
    const std::string expected = "currentIndex " + std::to_string(GetParam().index) + " is outside objectPairs of " +
                                 std::to_string(GetParam().stages) + " stages";
    EXPECT_NE(log_lines("error")[0].find(expected), std::string::npos) << log_lines("error")[0];
    // An operation that meets the fault makes call() return false, and `op` in the message tells
    // which one did not.
    for (const char* op : {"NextStage", "PreviousStage", "UpdateStage"}) EXPECT_FALSE(call(*map, op)) << op;
    // One error from start and one from each of the three operations.
    EXPECT_EQ(errors(), 4u);
    // NextStage and PreviousStage must fail before they move the index.
    EXPECT_EQ(map->currentIndex, GetParam().index);
    EXPECT_TRUE(lines({"show", "hide", "sprite"}).empty());
}

// GoogleTest accepts only letters, digits and underscores in these names, so each case is named by
// a single plain word.
INSTANTIATE_TEST_SUITE_P(Cases, MapFaultTest,
                         ::testing::Values(BadMap{"NoStages", 0, 0}, BadMap{"IndexPastTheEnd", 2, 2},
                                           BadMap{"NegativeIndex", 2, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stages as a scene file gives them.
class MapFieldResolver : public ts::Resolver {
public:
    explicit MapFieldResolver(ts::Scene& s) : scene_(s) {}
    ts::Object* object(std::string_view path) override { return scene_.find(path); }
    ts::Asset* asset(std::string_view name) override { return scene_.find_asset(name); }

private:
    // Held by reference, so the scene must outlive the resolver.
    ts::Scene& scene_;
};

TEST_F(MapTest, StagesAreReadFromSceneValuesAndBadKeysAreNamed) {
    // The object and the sprite must exist before the assignment, which finds both by name.
    obj("Canvas/A");
    asset<ts::Sprite>("pic");
    MapFieldResolver r(*scene);
    const ts::FieldInfo* field = map->type().find_field("objectPairs");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, "list<ObjectPair>");
    const ts::Value good = ts::ValueList{ts::ValueMap{{"Stage", ts::ValueList{"Canvas/A"}}, {"elementSprite", "pic"}}};
    field->assign(*map, good, r);
    // Reading the field back must give the same value, so names survive the trip to references and
    // back.
    EXPECT_EQ(field->read(*map), good);
    try {
        // The key is one letter away from the real "Stage" and its list is empty, so only the key
        // can be at fault.
        field->assign(*map, ts::ValueList{ts::ValueMap{{"Stages", ts::ValueList{}}}}, r);
        ADD_FAILURE() << "unknown key accepted";
    } catch (const ts::BindError& e) {
        // The message begins with the position in the list, which tells which stage of a scene
        // holds the bad key.
        EXPECT_EQ(std::string(e.what()), "[0]: unknown key \"Stages\"");
    }
}

}  // namespace
