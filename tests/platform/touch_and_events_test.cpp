// Touch routing, event lists with run-time callbacks, and contained scene faults.
#include "platform/button.h"
#include "platform/image.h"
#include "platform/slider.h"
#include "platform/sound_source.h"
#include "support/scene_fixture.h"

namespace ts {
namespace {

// The handlers and operations below append to this one list, so it shows their order across
// components and callbacks. It outlives each test, hence the clearing in the fixture's constructor
// and between cases.
std::vector<std::string> g_calls;

// Gives the tests an operation for each outcome they need: one with a text argument, one with an
// integer, one that faults halfway and one that indexes a list. It has no on_click, so a click on
// its own object logs only the down and the up.
class Target : public Component {
    TS_COMPONENT(Target)
public:
    Ref<SoundSource> Voice;
    List<Ref<Object>> Items;
    void Named(std::string s) { g_calls.push_back("named:" + s); }
    void Count(int n) { g_calls.push_back("count:" + std::to_string(n)); }
    // "speak" without "spoke" in the log shows that the fault ended the operation at the use of
    // Voice.
    void Speak() {
        g_calls.push_back("speak");
        Voice->play();  // a fault when Voice is not set
        g_calls.push_back("spoke");
    }
    // Needs three entries or more; with two, index 2 is already outside.
    void Third() { Items[2]->show(); }
    void on_pointer_down() override { g_calls.push_back("down"); }
    void on_pointer_up() override { g_calls.push_back("up"); }
};

// Says which object each touch reached.
class Toucher : public Component {
    TS_COMPONENT(Toucher)
public:
    void on_pointer_down() override { g_calls.push_back(object().name() + ":down"); }
    void on_pointer_up() override { g_calls.push_back(object().name() + ":up"); }
    void on_click() override { g_calls.push_back(object().name() + ":click"); }
};
// Toucher has no fields or operations to name, but the function must still be defined.
void Toucher::bind(Binder<Toucher>&) {}
TS_REGISTER_COMPONENT(Toucher)
void Target::bind(Binder<Target>& b) {
    // A member is reached by its bound name: find_operation looks for "Named", and the fault
    // messages speak of "field Voice" and "list Items".
    TS_FIELD(b, Voice);
    TS_FIELD(b, Items);
    TS_OPERATION(b, Named);
    TS_OPERATION(b, Count);
    TS_OPERATION(b, Speak);
    TS_OPERATION(b, Third);
}
TS_REGISTER_COMPONENT(Target)

class TouchTest : public testing::SceneTest {
protected:
    TouchTest() {
        g_calls.clear();
        target = &add<Target>("Logic");
        button = &add<Button>("Canvas/Panel/Go");
        // The button's object catches touches through this Image. The label below it has one too,
        // but with catching turned off, so that a touch on the label passes up to the button.
        add<Image>("Canvas/Panel/Go");
        auto& label = add<Image>("Canvas/Panel/Go/Label");
        label.catches_touches = false;
        const ComponentType& t = target->type();
        // Speak stands in the middle on purpose. Voice is left unset, so it faults, and a
        // "count:3" after it proves that the remaining calls still run. The result of
        // find_operation is dereferenced unchecked, so each name must be one that bind lists.
        button->onClick.add_call(*target, *t.find_operation("Named"), Value("first"));
        button->onClick.add_call(*target, *t.find_operation("Speak"));
        button->onClick.add_call(*target, *t.find_operation("Count"), Value(3));
    }
    Target* target;
    Button* button;
};

TEST_F(TouchTest, ClickRunsBoundCallsInOrderThenCallbacksAndAFaultStopsOnlyItsCall) {
    button->onClick.add_listener(*target, "Listen", [] { g_calls.push_back("listener"); });
    start();
    click("Canvas/Panel/Go");
    // No "spoke" here: Speak was cut short, yet Count and the listener followed.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"named:first", "speak", "count:3", "listener"}));
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"scene fault in Target.Speak on Logic: field Voice is not set"});
}

TEST_F(TouchTest, ATouchOnANonCatchingImageGoesToTheNearestCatcherAbove) {
    start();
    click("Canvas/Panel/Go/Label");
    // The three entries are "named:first", "speak" and "count:3", the same as for a touch on the
    // button itself.
    EXPECT_EQ(g_calls.size(), 3u);
}

struct Blocked {
    const char* name;
    // Applies one obstacle, given the button and the object it sits on.
    std::function<void(Button&, Object&)> setup;
};

TEST_F(TouchTest, NoClickWhenDisabledNotInteractableHiddenOrReleasedElsewhere) {
    const Blocked cases[] = {
        {"disabled", [](Button& b, Object&) { b.set_enabled(false); }},
        {"not interactable", [](Button& b, Object&) { b.set_interactable(false); }},
        {"hidden parent", [](Button&, Object& o) { o.parent()->hide(); }},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        // Undoes whatever the case before has done, so that each obstacle is tested alone.
        button->set_enabled(true);
        button->set_interactable(true);
        find("Canvas/Panel")->show();
        c.setup(*button, *find("Canvas/Panel/Go"));
        click("Canvas/Panel/Go");
        EXPECT_TRUE(g_calls.empty());
    }
    // Down on the button, up somewhere else: no click.
    button->set_enabled(true);
    // The last case left the panel hidden. Without this reset the log would be empty for that
    // reason, and the release elsewhere would prove nothing.
    button->set_interactable(true);
    find("Canvas/Panel")->show();
    add<Image>("Canvas/Other");
    g_calls.clear();
    engine.pointer_down(*find("Canvas/Panel/Go"));
    engine.pointer_up(*find("Canvas/Other"));
    EXPECT_TRUE(g_calls.empty());
}

// The up goes to the object that took the down wherever the pointer is released, and
// only while that object is still there and active; a click needs the up over it.
TEST_F(TouchTest, TheUpGoesToThePressedObjectAndAClickNeedsTheUpOverIt) {
    struct Case {
        const char* name;
        const char* up_on;
        // May be empty, and is checked before the call, since calling an empty std::function
        // throws.
        std::function<void(Object& held)> meanwhile;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"released over it", "Canvas/Held", nullptr, {"Held:down", "Held:up", "Held:click"}},
        {"released over its child", "Canvas/Held/Label", nullptr, {"Held:down", "Held:up", "Held:click"}},
        {"slid off onto another catcher", "Canvas/Beside", nullptr, {"Held:down", "Held:up"}},
        {"slid off onto nothing that catches", "Canvas/Plain", nullptr, {"Held:down", "Held:up"}},
        {"hidden while held", "Canvas/Held", [](Object& held) { held.hide(); }, {"Held:down"}},
        {"its parent hidden while held", "Canvas/Beside", [](Object& held) { held.parent()->hide(); }, {"Held:down"}},
    };
    // Beside logs its touches too, so an up sent to the wrong object would show as "Beside:up".
    for (const char* path : {"Canvas/Held", "Canvas/Beside"}) {
        add<Image>(path);
        add<Toucher>(path);
    }
    add<Image>("Canvas/Held/Label").catches_touches = false;
    obj("Canvas/Plain");
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two cases hide Held or its parent, Canvas; both must be visible again before
        // the next down.
        find("Canvas")->show();
        find("Canvas/Held")->show();
        g_calls.clear();
        engine.pointer_down(*find("Canvas/Held"));
        if (c.meanwhile) c.meanwhile(*find("Canvas/Held"));
        engine.pointer_up(*find(c.up_on));
        EXPECT_EQ(g_calls, c.seen);
    }
    // A pressed object destroyed before the release gets nothing, and nothing else does.
    g_calls.clear();
    find("Canvas")->show();
    find("Canvas/Held")->show();
    engine.pointer_down(*find("Canvas/Held"));
    engine.destroy(*find("Canvas/Held"));
    // A frame passes between the destruction and the release, so the up comes when the pressed
    // object is already gone.
    frames(1);
    engine.pointer_up(*find("Canvas/Beside"));
    EXPECT_EQ(g_calls, std::vector<std::string>{"Held:down"});
    // An up with no down before it reaches no one.
    g_calls.clear();
    engine.pointer_up(*find("Canvas/Beside"));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TouchTest, ACallbackThatFaultsStopsOnlyItselfAndOneOfAGoneOwnerIsSkipped) {
    auto& gone = add<Target>("Gone");
    // Drops the three calls bound in the constructor, leaving only the listeners to write to the
    // log.
    button->onClick.clear_calls();
    button->onClick.add_listener(*target, "First", [] {
        g_calls.push_back("first");
        // The logged line says "Target.First on Logic": "First" is the name given to add_listener,
        // as the fault itself does not carry it.
        throw SceneFault("Target on Logic", "Voice", "field Voice is not set");
    });
    button->onClick.add_listener(gone, "Ghost", [] { g_calls.push_back("ghost"); });
    button->onClick.add_listener(*target, "Second", [] { g_calls.push_back("second"); });
    start();
    engine.destroy(*find("Gone"));
    frames(1);
    click("Canvas/Panel/Go");
    // "ghost" is missing and the single error below belongs to First, so skipping a callback whose
    // owner is gone is silent.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"scene fault in Target.First on Logic: field Voice is not set"});
}

// A drag reaches a slider only while it is active in the hierarchy, as a click does.
TEST_F(TouchTest, ADragReachesOnlyAnActiveSlider) {
    Slider& level = add<Slider>("Canvas/Panel/Level");
    add<Image>("Canvas/Panel/Label");
    start();
    EXPECT_EQ(engine.drag_target(*find("Canvas/Panel/Level")), &level);
    EXPECT_EQ(engine.drag_target(*find("Canvas/Panel/Label")), nullptr) << "no slider there";
    find("Canvas/Panel/Level")->hide();
    EXPECT_EQ(engine.drag_target(*find("Canvas/Panel/Level")), nullptr) << "hidden";
    // The slider is shown again first, so that only its hidden parent can explain the next null.
    find("Canvas/Panel/Level")->show();
    find("Canvas/Panel")->hide();
    EXPECT_EQ(engine.drag_target(*find("Canvas/Panel/Level")), nullptr) << "its parent hidden";
}

TEST_F(TouchTest, PointerHandlersOfTheCatcherSeeDownAndUp) {
    // With an Image, Logic catches touches itself, and there is no Button involved.
    add<Image>("Logic");
    start();
    click("Logic");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(TouchTest, IndexOutsideAListIsAContainedFault) {
    // Two entries, both unset. Index 2 is one past the end, and the fault must name the index, not
    // an unset reference.
    target->Items = List<Ref<Object>>(std::vector<Ref<Object>>(2));
    start();
    EXPECT_FALSE(call(*target, "Third"));
    EXPECT_EQ(log_lines("error"),
              std::vector<std::string>{"scene fault in Target.Third on Logic: index 2 is outside list Items of 2 entries"});
}

TEST_F(TouchTest, WrongArgumentIsRefusedBeforeTheOperationRuns) {
    start();
    // Both calls are turned down before any code of Target runs: the log stays empty, and the
    // errors lack the "scene fault" prefix of an operation that failed while running.
    EXPECT_FALSE(call(*target, "Count", Value("three")));
    EXPECT_FALSE(call(*target, "Missing"));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(log_lines("error"), (std::vector<std::string>{"Target.Count takes integer, got text", "Target has no operation Missing"}));
}

TEST_F(TouchTest, ReferenceToADestroyedObjectIsDetectedNotFollowed) {
    auto& voice = add<SoundSource>("Voice");
    target->Voice.reset(&voice);
    start();
    engine.destroy(*find("Voice"));
    frames(1);
    EXPECT_FALSE(call(*target, "Speak"));
    // The message differs from "is not set": a reference whose object was destroyed is told apart
    // from one that was never filled.
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"scene fault in Target.Speak on Logic: field Voice refers to something destroyed"});
}

}  // namespace
}  // namespace ts
