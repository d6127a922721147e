// Touch routing, event lists with run-time callbacks, and contained scene faults.
#include "platform/button.h"
#include "platform/image.h"
#include "platform/sound_source.h"
#include "support/scene_fixture.h"

namespace ts {
namespace {

std::vector<std::string> g_calls;

class Target : public Component {
    TS_COMPONENT(Target)
public:
    Ref<SoundSource> Voice;
    List<Ref<Object>> Items;
    void Named(std::string s) { g_calls.push_back("named:" + s); }
    void Count(int n) { g_calls.push_back("count:" + std::to_string(n)); }
    void Speak() {
        g_calls.push_back("speak");
        Voice->play();  // a fault when Voice is not set
        g_calls.push_back("spoke");
    }
    void Third() { Items[2]->show(); }
    void on_pointer_down() override { g_calls.push_back("down"); }
    void on_pointer_up() override { g_calls.push_back("up"); }
};
void Target::bind(Binder<Target>& b) {
    b.field("Voice", &Target::Voice);
    b.field("Items", &Target::Items);
    b.operation("Named", &Target::Named);
    b.operation("Count", &Target::Count);
    b.operation("Speak", &Target::Speak);
    b.operation("Third", &Target::Third);
}
TS_REGISTER_COMPONENT(Target)

class TouchTest : public testing::SceneTest {
protected:
    TouchTest() {
        g_calls.clear();
        target = &add<Target>("Logic");
        button = &add<Button>("Canvas/Panel/Go");
        add<Image>("Canvas/Panel/Go");
        auto& label = add<Image>("Canvas/Panel/Go/Label");
        label.catches_touches = false;
        const ComponentType& t = target->type();
        button->onClick.add_call(*target, *t.find_operation("Named"), Value("first"));
        button->onClick.add_call(*target, *t.find_operation("Speak"));
        button->onClick.add_call(*target, *t.find_operation("Count"), Value(3));
    }
    Target* target;
    Button* button;
};

TEST_F(TouchTest, ClickRunsBoundCallsInOrderThenCallbacksAndAFaultStopsOnlyItsCall) {
    button->onClick.add_listener([] { g_calls.push_back("listener"); });
    start();
    click("Canvas/Panel/Go");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"named:first", "speak", "count:3", "listener"}));
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"scene fault in Target.Speak on Logic: field Voice is not set"});
}

TEST_F(TouchTest, ATouchOnANonCatchingImageGoesToTheNearestCatcherAbove) {
    start();
    click("Canvas/Panel/Go/Label");
    EXPECT_EQ(g_calls.size(), 3u);
}

struct Blocked {
    const char* name;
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
        button->set_enabled(true);
        button->set_interactable(true);
        find("Canvas/Panel")->show();
        c.setup(*button, *find("Canvas/Panel/Go"));
        click("Canvas/Panel/Go");
        EXPECT_TRUE(g_calls.empty());
    }
    // Down on the button, up somewhere else: no click.
    button->set_enabled(true);
    button->set_interactable(true);
    find("Canvas/Panel")->show();
    add<Image>("Canvas/Other");
    g_calls.clear();
    engine.pointer_down(*find("Canvas/Panel/Go"));
    engine.pointer_up(*find("Canvas/Other"));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TouchTest, PointerHandlersOfTheCatcherSeeDownAndUp) {
    add<Image>("Logic");
    start();
    click("Logic");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(TouchTest, IndexOutsideAListIsAContainedFault) {
    target->Items = List<Ref<Object>>(std::vector<Ref<Object>>(2));
    start();
    EXPECT_FALSE(call(*target, "Third"));
    EXPECT_EQ(log_lines("error"),
              std::vector<std::string>{"scene fault in Target.Third on Logic: index 2 is outside list Items of 2 entries"});
}

TEST_F(TouchTest, WrongArgumentIsRefusedBeforeTheOperationRuns) {
    start();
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
    EXPECT_EQ(log_lines("error"), std::vector<std::string>{"scene fault in Target.Speak on Logic: field Voice refers to something destroyed"});
}

}  // namespace
}  // namespace ts
