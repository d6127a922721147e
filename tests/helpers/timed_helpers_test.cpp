// Timed show/hide helpers: the delay of every operation, delayed calls versus owned
// sequences, overlapping timers.
#include <algorithm>
#include <set>

#include "helpers/CreateObj.h"
#include "helpers/CreateObj_01S.h"
#include "helpers/CreateObj_025S.h"
#include "helpers/CreateObj_1S.h"
#include "helpers/DestroyObj.h"
#include "helpers/DestroyObj_025S.h"
#include "helpers/DestroyObj_1S.h"
#include "support/scene_fixture.h"

namespace {

using ts::testing::SceneTest;

// One row of the delay table. The component belongs to the key because operation names repeat
// across components: Cre_obj1S waits 0.1 s in CreateObj_01S, 0.25 s in CreateObj_025S and 1 s in
// CreateObj_1S.
struct Expected {
    const char* component;
    const char* operation;
    // Not to be derived from the digits in the name: Cre_obj_605S waits 6.5 s and Des_obj_1_08S
    // waits 1.5 s.
    double seconds;
    bool shows;  // false: hides
};

// Written out from the behaviour description, independently of the table in the code.
const Expected kExpected[] = {
    {"CreateObj", "Cre_obj_0_01", 0.01, true},      {"CreateObj", "Cre_obj_0_025", 0.025, true},
    {"CreateObj", "Cre_obj_05", 0.5, true},         {"CreateObj", "Cre_obj_05S", 0.5, true},
    {"CreateObj", "Cre_obj_0_5", 0.5, true},        {"CreateObj", "Cre_obj", 3, true},
    {"CreateObj", "Cre_obj_3", 3, true},            {"CreateObj", "Cre_obj_3_5", 3.5, true},
    {"CreateObj", "Cre_obj_4_5", 4.5, true},        {"CreateObj", "Cre_obj_5S", 5, true},
    {"CreateObj", "Cre_PoweredLever", 0.16, true},  {"CreateObj", "Cre_obj7", 7, true},
    {"CreateObj", "Cre_obj_1S", 1, true},           {"CreateObj", "Cre_obj_1_5S", 1.5, true},
    {"CreateObj", "Cre_obj_1_8S", 1.8, true},       {"CreateObj", "Cre_obj_2_5S", 2.5, true},
    {"CreateObj", "Cre_obj_3S", 3, true},           {"CreateObj", "Cre_obj_4S", 4, true},
    {"CreateObj", "Cre_obj_5_5S", 5.5, true},       {"CreateObj", "Cre_obj_7S", 7, true},
    {"CreateObj", "Cre_obj_9S", 9, true},           {"CreateObj", "Cre_obj_605S", 6.5, true},
    {"CreateObj", "Cre_obj_15S", 15, true},         {"CreateObj", "Cre_obj_2S", 2, true},
    {"CreateObj_01S", "Cre_obj1S", 0.1, true},      {"CreateObj_025S", "Cre_obj1S", 0.25, true},
    {"CreateObj_1S", "Cre_obj1S", 1, true},
    {"DestroyObj", "Des_obj_0_01", 0.01, false},    {"DestroyObj", "Des_obj_1", 1, false},
    {"DestroyObj", "Des_obj_05S", 0.5, false},      {"DestroyObj", "Des_obj_0_5", 0.5, false},
    {"DestroyObj", "Des_obj_5_S", 5, false},        {"DestroyObj", "Des_obj", 3, false},
    {"DestroyObj", "Des_obj_3", 3, false},          {"DestroyObj", "Des_4_obj", 4, false},
    {"DestroyObj", "Des_4_2_Second", 4.2, false},   {"DestroyObj", "Des_4_5obj", 4.5, false},
    {"DestroyObj", "Des_5_Second", 5, false},       {"DestroyObj", "Des_PoweredLever", 0.16, false},
    {"DestroyObj", "Des_obj7", 7, false},           {"DestroyObj", "Des_obj_11_S", 11, false},
    {"DestroyObj", "Des_obj_01S", 0.1, false},      {"DestroyObj", "Des_obj_1_5S", 1.5, false},
    {"DestroyObj", "Des_obj_1_08S", 1.5, false},    {"DestroyObj", "Des_obj_075S", 0.75, false},
    {"DestroyObj", "Des_obj_1S", 1, false},         {"DestroyObj", "Des_obj_2_5S", 2.5, false},
    {"DestroyObj", "Des_obj_3S", 3, false},         {"DestroyObj", "Des_obj_4_S", 4, false},
    {"DestroyObj", "Des_obj_9_S", 9, false},        {"DestroyObj", "Des_obj_10_S", 10, false},
    {"DestroyObj", "Des_obj_8_S", 8, false},        {"DestroyObj", "Des_obj_18_S", 18, false},
    {"DestroyObj_025S", "Des_obj1S", 0.25, false},  {"DestroyObj_1S", "Des_obj1S", 1, false},
};

// Drives the binding test below. A component with rows in kExpected but no entry here would still
// be timed, but its set of bound names would not be compared.
const char* const kHelpers[] = {"CreateObj",  "CreateObj_01S",   "CreateObj_025S", "CreateObj_1S",
                                "DestroyObj", "DestroyObj_025S", "DestroyObj_1S"};

// Compares whole sets, so a listed operation that is not bound fails the test, and so does a bound
// one that is not listed.
TEST(TimedHelperBinding, EachHelperBindsExactlyTheListedOperations) {
    for (const char* helper : kHelpers) {
        const ts::ComponentType* type = ts::ComponentRegistry::find(helper);
        ASSERT_NE(type, nullptr) << helper;
        // Multisets, so that an operation bound twice shows up as a difference instead of
        // collapsing into one entry.
        std::multiset<std::string> bound, wanted;
        for (const auto& op : type->operations) bound.insert(op.name);
        // The component name is compared as a std::string, because == on two const char* would
        // compare addresses.
        for (const auto& e : kExpected)
            if (e.component == std::string(helper)) wanted.insert(e.operation);
        // rfind with position 0 is a prefix test. Operations without a fixed delay have no row in
        // kExpected and are added by hand: ShowDummy or ActivateMe by family, and Cre_obj_S, whose
        // delay comes from myFloat.
        if (std::string(helper).rfind("Create", 0) == 0) {
            wanted.insert("ShowDummy");
            if (std::string(helper) == "CreateObj") wanted.insert("Cre_obj_S");
        } else {
            wanted.insert("ActivateMe");
        }
        EXPECT_EQ(bound, wanted) << helper;
    }
    ASSERT_EQ(ts::ComponentRegistry::find("CreateObj")->fields.size(), 1u);
    EXPECT_EQ(ts::ComponentRegistry::find("CreateObj")->fields[0].name, "myFloat");
}

class TimedTableTest : public SceneTest {};

// Every operation on its own object, all called at time 0: each object shows or hides
// exactly once, in the first frame at or after its delay.
TEST_F(TimedTableTest, EveryTimedOperationFiresOnceAtItsDelay) {
    // The row pointers point into the static kExpected array, so they stay valid however this
    // vector grows.
    std::vector<std::pair<const Expected*, std::string>> rows;
    int i = 0;
    for (const auto& e : kExpected) {
        // A path of its own for each row keeps the recorded effects apart, even where two rows
        // share an operation name.
        std::string path = "Helpers/Row" + std::to_string(i++);
        ts::Object& o = obj(path);
        // Rows that hide stay shown at the start, because a hidden owner's runs are not resumed
        // and the hide would not be recorded.
        if (e.shows) o.set_shown_initially(false);
        o.add_component(*ts::ComponentRegistry::find(e.component));
        rows.emplace_back(&e, path);
    }
    start();
    // Each object got a single component above, so index 0 is the helper under test. A refused
    // call stops the test here instead of surfacing later as a missing effect.
    for (const auto& [e, path] : rows) ASSERT_TRUE(call(*find(path)->components()[0], e->operation)) << e->operation;
    // Must exceed the longest delay in the table, 18 s for Des_obj_18_S.
    run_until(20);

    const double step = engine.scheduler().step();
    for (const auto& [e, path] : rows) {
        auto fired = times(e->shows ? "show" : "hide", path);
        ASSERT_EQ(fired.size(), 1u) << e->component << "." << e->operation;
        // The two bounds pin the first frame at or after the delay. At 120 frames/s a delay of
        // 0.01 s falls between frames 1 and 2, so it fires at about 0.0167 s, below 0.01 plus one
        // step of about 0.0083 s. The millisecond absorbs rounding of the frame time.
        EXPECT_GE(fired[0], e->seconds - 1e-3) << e->component << "." << e->operation;
        EXPECT_LT(fired[0], e->seconds + step) << e->component << "." << e->operation;
    }
    EXPECT_EQ(errors(), 0u);
}

class TimedHelperTest : public SceneTest {
protected:
    // One object that starts hidden and waits to be shown, and one that starts shown and waits to
    // be hidden.
    TimedHelperTest() {
        create = &add<CreateObj>("Canvas/Shown");
        hidden("Canvas/Shown");
        destroy = &add<DestroyObj>("Canvas/Gone");
    }
    CreateObj* create;
    DestroyObj* destroy;
};

// The call at 0 is due at 3.0 and the call at 1.0 is due at 1.0 + 1 = 2.0. Neither replaces the
// other, and the later show is recorded although the object is already shown.
TEST_F(TimedHelperTest, LaterShortTimerShowsFirstAndTheEarlierOneStillFires) {
    start();
    call(*create, "Cre_obj_3S");
    call_at(1.0, *create, "Cre_obj_1S");
    run_until(4);
    EXPECT_EQ(times("show", "Canvas/Shown"), (std::vector<double>{2.0, 3.0}));
    EXPECT_TRUE(find("Canvas/Shown")->shown());
}

TEST_F(TimedHelperTest, ActivateMeDoesNotCancelAPendingHide) {
    start();
    call(*destroy, "Des_obj_3S");
    // Records a show at once, on an object that is still shown; the hide requested at 0 stays due
    // at 3.0.
    call_at(1.0, *destroy, "ActivateMe");
    run_until(4);
    EXPECT_EQ(times("show", "Canvas/Gone"), std::vector<double>{1.0});
    EXPECT_EQ(times("hide", "Canvas/Gone"), std::vector<double>{3.0});
}

TEST_F(TimedHelperTest, CreObjSReadsMyFloatAtTheCall) {
    create->myFloat = 1.25f;
    start();
    call(*create, "Cre_obj_S");
    // Changed while the call is pending. Were the field read on firing or the delay recomputed,
    // the show would not land at 1.25.
    create->myFloat = 0.25f;
    run_until(2);
    EXPECT_EQ(times("show", "Canvas/Shown"), std::vector<double>{1.25});
}

TEST_F(TimedHelperTest, ShowArrivesUnderAHiddenParentButIsLostWithTheScene) {
    start();
    obj("Canvas").hide();
    call(*create, "Cre_obj_05");
    run_until(1);
    // Delivered although nothing of it is active: its own flag is set.
    EXPECT_EQ(times("show", "Canvas/Shown"), std::vector<double>{0.5});

    engine.scenes().set_build_list({"test", "next"});
    engine.scenes().set_source([](ts::Engine& e, const std::string& name) { return std::make_unique<ts::Scene>(e, name); });
    // Called at 1.0 and so due at 2.0, but its scene is replaced before then. The single show
    // counted below is the one from 0.5 s.
    call(*create, "Cre_obj_1S");
    engine.scenes().load("next");
    run_until(3);
    EXPECT_EQ(effects("show").size(), 1u);
    EXPECT_EQ(engine.scheduler().pending_calls(), 0u);
}

TEST_F(TimedHelperTest, HideRunEndsWhenSomethingElseHidesTheObject) {
    start();
    call(*destroy, "Des_obj_3S");
    // Waits 1.5 s, so this run is due at 2.5 and the first one at 3.0.
    call_at(1.0, *destroy, "Des_obj_1_08S");
    run_until(1.2);
    find("Canvas/Gone")->hide();
    run_until(2.0);
    // Shown again before either due time, so a run that had merely been paused by the hide would
    // still hide the object at 2.5 or 3.0.
    find("Canvas/Gone")->show();
    run_until(5);
    // Both runs ended with the hide at 1.2 s: nothing hides the object again.
    EXPECT_EQ(times("hide", "Canvas/Gone"), std::vector<double>{1.2});
    EXPECT_TRUE(find("Canvas/Gone")->shown());
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

TEST_F(TimedHelperTest, TimersFiringOnAnObjectAlreadyInThatStateChangeNothing) {
    start();
    call(*destroy, "Des_obj_01S");
    call(*destroy, "Des_obj_05S");
    run_until(1);
    // The second run finds the object hidden: a hidden owner's runs are not resumed.
    EXPECT_EQ(times("hide", "Canvas/Gone"), std::vector<double>{0.1});
    EXPECT_FALSE(find("Canvas/Gone")->shown());
}

}  // namespace
