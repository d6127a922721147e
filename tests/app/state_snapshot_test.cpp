// The state a page is shown when it joins: folded from the trace, it must agree with
// what the engine holds, through hiding parents, clips ending, objects made and
// destroyed at run time, and the advertisement on screen.
#include "app/state_snapshot.h"

#include "platform/button.h"
#include "platform/image.h"
#include "platform/particle_emitter.h"
#include "platform/post_process_volume.h"
#include "platform/slider.h"
#include "platform/sound_source.h"
#include "platform/text.h"
#include "support/scene_fixture.h"

namespace ts::testing {
namespace {

using app::LiveState;

// Looks up one value of one object in a snapshot, with the object's whole path as a single key
// under "objects". A missing level gives a shared null Value instead of a crash, so an absent
// member shows up as a failed comparison. The result refers into `v`: when a test passes a
// temporary, it must use the result within the same expression.
const Value& member(const Value& v, std::string_view path, std::string_view key) {
    static const Value none;
    const Value* o = v.find("objects") ? v.find("objects")->find(path) : nullptr;
    const Value* m = o ? o->find(key) : nullptr;
    return m ? *m : none;
}

class Snapshot : public SceneTest {};

TEST_F(Snapshot, SeedsFromTheSceneAsItLoads) {
    Sprite& key = asset<Sprite>("Key");
    auto& img = add<Image>("Canvas/Key");
    img.sprite.reset(&key);
    img.color = Color{1, 0, 0, 1};
    add<Button>("Canvas/Key").enabled = false;
    add<Text>("Canvas/Label").text = "x 0";
    hidden("Canvas/Panel");
    add<SoundSource>("Canvas/Panel/Voice").volume = 0.5f;
    // 0.25 and the volume 0.5 are exact in both float and double, so the comparisons below need no
    // tolerance.
    add<Slider>("Canvas/Level").value = 0.25f;
    auto& volume = add<PostProcessVolume>("Canvas/Volume");
    volume.bloomActive = true;
    // The listener is made after the components are set up but before start(), so what it holds
    // below must cover values that were set before it existed.
    LiveState live(engine);
    start();
    const Value v = live.state().to_value(0);
    EXPECT_EQ(member(v, "Canvas/Key", "sprite"), Value("Key"));
    EXPECT_EQ(member(v, "Canvas/Key", "color").to_json(), "[1,0,0,1]");
    EXPECT_EQ(member(v, "Canvas/Key", "enabled"), Value(false));
    EXPECT_EQ(member(v, "Canvas/Label", "text"), Value("x 0"));
    EXPECT_EQ(member(v, "Canvas/Panel", "shown"), Value(false));
    // Only the volume was set on this source, so the other members show what a snapshot reports
    // for a source that has no clip and never played.
    EXPECT_EQ(member(v, "Canvas/Panel/Voice", "sound").to_json(),
              R"({"clip":"","playing":false,"since":0,"volume":0.5,"pitch":1,"blend":0,"loop":false})");
    EXPECT_EQ(member(v, "Canvas/Level", "slider"), Value(0.25));
    EXPECT_EQ(member(v, "Canvas/Volume", "bloom"), Value(true));
    // Voice itself was never hidden; it counts as inactive because its parent Panel is.
    EXPECT_FALSE(live.state().active("Canvas/Panel/Voice"));
}

TEST_F(Snapshot, SoundsAndParticlesStopWhenTheirObjectLeavesTheActiveHierarchy) {
    // Ten seconds is far longer than the times asked about below, so a sound reported as silent
    // was stopped by hiding and did not just run out.
    Clip& long_clip = clip("Long", 10);
    auto& voice = add<SoundSource>("Canvas/Panel/Voice");
    voice.clip.reset(&long_clip);
    auto& sparks = add<ParticleEmitter>("Canvas/Panel/Sparks");
    auto& hidden_voice = add<SoundSource>("Canvas/Off/Voice");
    hidden_voice.clip.reset(&long_clip);
    hidden("Canvas/Off");
    LiveState live(engine);
    start();
    run_until(0.1);
    voice.play();
    sparks.play();
    hidden_voice.play();  // recorded, not heard
    EXPECT_TRUE(live.state().sounding("Canvas/Panel/Voice", 0.2));
    EXPECT_FALSE(live.state().sounding("Canvas/Off/Voice", 0.2));
    EXPECT_EQ(member(live.state().to_value(0.2), "Canvas/Panel/Sparks", "particles").find("playing")->as_bool(), true);

    // Canvas is two levels above the playing components, so the stop has to reach down through
    // Panel, whose own shown flag never changes.
    find("Canvas")->hide();
    find("Canvas")->show();  // showing again does not resume them
    EXPECT_FALSE(live.state().sounding("Canvas/Panel/Voice", 0.2));
    EXPECT_EQ(member(live.state().to_value(0.2), "Canvas/Panel/Sparks", "particles").find("playing")->as_bool(), false);
    // Compares the fold with the engine's own component, so the two cannot drift apart on what
    // hiding does to a sound.
    EXPECT_EQ(voice.is_playing(), live.state().sounding("Canvas/Panel/Voice", engine.time()));
}

TEST_F(Snapshot, ASoundSoundsForItsClipsLengthAtItsPitchUnlessItLoops) {
    Clip& c = clip("One", 1.0);
    auto& fast = add<SoundSource>("Canvas/Fast");
    fast.clip.reset(&c);
    fast.pitch = 2;
    auto& loop = add<SoundSource>("Canvas/Loop");
    loop.clip.reset(&c);
    loop.loop = true;
    LiveState live(engine);
    start();
    fast.play();
    loop.play();
    // The time is an argument, so the clip's end is tested without running the engine. A 1 s clip
    // at pitch 2 lasts 0.5 s: at 0.49 it still sounds, and at exactly 0.5 it is over.
    EXPECT_TRUE(live.state().sounding("Canvas/Fast", 0.49));
    EXPECT_FALSE(live.state().sounding("Canvas/Fast", 0.5));
    // A hundred times the clip's length: a looping sound has no computed end, and only the stop()
    // below silences it.
    EXPECT_TRUE(live.state().sounding("Canvas/Loop", 100));
    loop.stop();
    EXPECT_FALSE(live.state().sounding("Canvas/Loop", 0.1));
}

TEST_F(Snapshot, ObjectsMadeAtRunTimeAppearAndDestroyingAParentTakesItsSubtree) {
    // Canvas exists before the listener does, so it is part of the starting scene, while Boom and
    // Spark reach the state only through what happens at run time.
    obj("Canvas");
    LiveState live(engine);
    start();
    Object& made = engine.create_object("Boom", find("Canvas"));
    engine.create_object("Spark", &made);
    EXPECT_TRUE(live.state().find("Canvas/Boom/Spark"));
    EXPECT_EQ(member(live.state().to_value(0), "Canvas/Boom", "created"), Value(true));
    engine.destroy(made);
    // The state is checked only after a step has followed destroy(). Spark was never destroyed by
    // name, so it must go along with its parent.
    engine.step();
    EXPECT_FALSE(live.state().find("Canvas/Boom"));
    EXPECT_FALSE(live.state().find("Canvas/Boom/Spark"));
    EXPECT_TRUE(live.state().find("Canvas"));
}

TEST_F(Snapshot, TheAdvertisementOnScreenUntilItCloses) {
    LiveState live(engine);
    start();
    InterstitialAd& ad = engine.ads().create_interstitial("unit-1");
    // The handler is connected before load() so that the loaded signal cannot be missed; showing
    // the advertisement is left to it.
    ad.loaded.connect([&ad](const AdInfo&) { ad.show(); });
    ad.load();
    run_until(2);
    // An assertion and not an expectation, because the next line follows pointers that need an
    // advertisement to be present.
    ASSERT_EQ(live.state().ad(), std::optional<std::string>("unit-1"));
    EXPECT_EQ(live.state().to_value(2).find("ad")->find("unit")->as_string(), "unit-1");
    engine.ads().close_shown();
    EXPECT_FALSE(live.state().ad());
    // With nothing on screen the "ad" key is still there and holds null, so a reader can tell
    // "none" from a missing key.
    EXPECT_TRUE(live.state().to_value(2).find("ad")->is_null());
}

// Shows, hides, retints, retexts, re-enables and plays things at random, on a timer.
class Shuffler : public Component {
    TS_COMPONENT(Shuffler)
public:
    List<Ref<Object>> Things;
    void Go() { start_sequence("Shuffle", Shuffle()); }

private:
    Sequence Shuffle();
};

// Makes the members reachable by name; the random run below starts the shuffle with call(shuffler,
// "Go").
void Shuffler::bind(Binder<Shuffler>& b) {
    b.field("Things", &Shuffler::Things);
    b.operation("Go", &Shuffler::Go);
}
TS_REGISTER_COMPONENT(Shuffler)

Sequence Shuffler::Shuffle() {
    // Drawn from the engine's own generator; the reference is held across every wait, so the
    // engine must outlive the sequence.
    Random& r = engine().random();
    for (int step = 0; step < 400; ++step) {
        Object& o = *Things[static_cast<std::size_t>(r.range(static_cast<int>(Things.size())))];
        // Values 0 to 6 pick the cases and 7 falls to the default. Each case but the first looks
        // its component up and does nothing if the object lacks it.
        switch (r.range(8)) {
            // Flips only the object's own flag, so a child may be switched while its parent is
            // hidden, a combination the fold has to get right.
            case 0: o.set_shown(!o.shown()); break;
            case 1:
                if (auto* i = o.find_component<Image>()) i->set_color(Color{r.range(0.f, 1.f), 0.5f, 0.25f, 1});
                break;
            case 2:
                if (auto* t = o.find_component<Text>()) t->set_text("n " + std::to_string(step));
                break;
            case 3:
                if (auto* b = o.find_component<Button>()) b->set_enabled(r.range(2) == 0);
                break;
            case 4:
                if (auto* s = o.find_component<SoundSource>()) s->play();
                break;
            case 5:
                if (auto* s = o.find_component<SoundSource>()) s->stop();
                break;
            case 6:
                if (auto* s = o.find_component<Slider>()) s->set_value(r.range(0.f, 1.f));
                break;
            default:
                if (auto* p = o.find_component<ParticleEmitter>()) r.range(2) ? p->play() : p->stop();
                break;
        }
        // Waits average 0.025 s, so 400 steps ask for about 10 s in all, roughly the span the test
        // watches.
        co_await wait_seconds(r.range(0.f, 0.05f));
    }
}

TEST_F(Snapshot, TheFoldAgreesWithTheEngineThroughoutARandomRun) {
    // Shorter than the 0.5 s between checks, so a clip can start and end by itself with no stop()
    // between two comparisons.
    Clip& c = clip("Tick", 0.3);
    std::vector<Object*> things;
    // Two nested branches, so hiding Canvas/A also affects B and C. Canvas and the Director are
    // left out of the list, so the shuffler can never hide itself.
    for (const char* p : {"Canvas/A", "Canvas/A/B", "Canvas/A/B/C", "Canvas/D", "Canvas/D/E"}) {
        Object& o = obj(p);
        o.add_component<Image>();
        o.add_component<Text>();
        o.add_component<Button>();
        o.add_component<SoundSource>().clip.reset(&c);
        o.add_component<Slider>();
        o.add_component<ParticleEmitter>();
        things.push_back(&o);
    }
    auto& shuffler = add<Shuffler>("Canvas/Director");
    shuffler.Things = List<Ref<Object>>(std::vector<Ref<Object>>(things.begin(), things.end()));
    LiveState live(engine);
    start();
    run_until(0.1);
    call(shuffler, "Go");
    run_until(0.2);
    // Proves the shuffle has really started before the comparisons, which would pass trivially on
    // a scene where nothing happens.
    ASSERT_GT(effects().size(), 3u);
    // Twenty checks; 0.5 is exact in binary, so `t` gathers no rounding error and the last check
    // falls at exactly 10.
    for (double t = 0.5; t <= 10; t += 0.5) {
        run_until(t);
        const Value folded = live.state().to_value(engine.time());
        // A fresh snapshot read straight from the engine at the same moment is the reference. The
        // folded one has been carried along since before start(), so an effect it missed or
        // misapplied shows up as a difference.
        const Value truth = app::StateSnapshot::seed(engine).to_value(engine.time());
        for (Object* o : things) {
            const std::string p = o->path();
            for (const char* key : {"shown", "color", "text", "enabled", "slider"})
                EXPECT_EQ(member(folded, p, key), member(truth, p, key)) << p << " " << key << " at " << t;
            // For sounds and particles only the playing flag is compared, the part that changes
            // through hiding and, for sounds, through a clip ending.
            EXPECT_EQ(*member(folded, p, "sound").find("playing"), *member(truth, p, "sound").find("playing")) << p << " at " << t;
            EXPECT_EQ(*member(folded, p, "particles").find("playing"), *member(truth, p, "particles").find("playing")) << p << " at " << t;
        }
    }
    // Guards against a run that agreed only because little was happening.
    EXPECT_GT(effects().size(), 300u);
}

}  // namespace
}  // namespace ts::testing
