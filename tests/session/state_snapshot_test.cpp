// The state a page is shown when it joins: folded from the trace, it must agree with
// what the engine holds, through hiding parents, clips ending, objects made and
// destroyed at run time, and the advertisement on screen. The deltas a following page
// draws from hold what each frame changed, and bring a joined page's state along with it.
#include "session/session.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/button.h"
#include "platform/json_value.h"
#include "platform/image.h"
#include "platform/particle_emitter.h"
#include "platform/post_process_volume.h"
#include "platform/slider.h"
#include "platform/sound_source.h"
#include "platform/scene_loader.h"
#include "platform/text.h"
#include "session/session_script.h"
#include "support/scene_fixture.h"

namespace ts::testing {
namespace {

using session::LiveState;

// The page's store of the state: a delta's members replace the object's, the members of a
// nested one (sound, particles) one by one; a made object replaces what was at its path,
// and what is gone goes with everything under it.
void merge(Value& state, const Value& delta) {
    ValueMap& objects = std::get<ValueMap>(std::get<ValueMap>(state.v).back().second.v);  // "objects" comes last
    // Finds a key by linear search and appends an empty map when it is absent. The empty map lets
    // a nested member such as "sound" be filled key by key even if the page never had it; a plain
    // value simply overwrites it.
    auto slot = [](ValueMap& m, const std::string& key) -> Value& {
        for (auto& [k, v] : m)
            if (k == key) return v;
        return m.emplace_back(key, ValueMap{}).second;
    };
    // Removals run before the changes, so a path that is in both lists ends up present with its
    // new contents. The added "/" keeps the match to whole path parts: "Canvas/Boom" takes
    // "Canvas/Boom/Spark" along but leaves "Canvas/Boomer".
    if (const Value* gone = delta.find("gone"))
        for (const auto& g : gone->as_list())
            std::erase_if(objects, [&](const auto& o) { return o.first == g.as_string() || o.first.starts_with(g.as_string() + "/"); });
    if (const Value* changed = delta.find("objects")) {
        for (const auto& [path, o] : changed->as_map()) {
            Value& st = slot(objects, path);
            // The presence of the key decides, not its value. Assigning the whole object drops
            // members left by an earlier object at the same path, which a member-by-member merge
            // would keep.
            if (o.find("created")) {
                st = o;
                continue;
            }
            for (const auto& [key, v] : o.as_map()) {
                Value& member = slot(std::get<ValueMap>(st.v), key);
                // Lists such as a colour are not maps and are replaced whole. For two maps only
                // the keys sent are overwritten: {"playing":true,"since":0} leaves the clip,
                // volume and pitch of a sound as they were.
                if (!v.is_map() || !member.is_map()) {
                    member = v;
                    continue;
                }
                for (const auto& [k, x] : v.as_map()) slot(std::get<ValueMap>(member.v), k) = x;
            }
        }
    }
    // A full state already has these four keys, so slot overwrites them in place. If one were
    // missing it would be appended behind "objects", and the next merge would take the wrong
    // member from back(). A null "ad" is still a found member and clears the advertisement, while
    // an absent one leaves it alone.
    for (const char* key : {"ad", "bloom", "frameRate", "quit"})
        if (const Value* v = delta.find(key)) slot(std::get<ValueMap>(state.v), key) = *v;
}

// The state's objects by path, members in a fixed order: what a page can tell apart.
std::map<std::string, std::string> by_path(const Value& state) {
    // Merging appends new keys at the end, so a merged state and a fresh one may list the same
    // members in different order. Passing them through sorted maps removes that difference before
    // the texts are compared.
    std::map<std::string, std::string> out;
    for (const auto& [path, o] : state.find("objects")->as_map()) {
        std::map<std::string, std::string> members;
        for (const auto& [k, v] : o.as_map()) {
            if (!v.is_map()) {
                members[k] = v.to_json();
                continue;
            }
            // One level of nesting is flattened, also sorted: {"since":0,"playing":true} under
            // "sound" becomes "sound:playing=true since=0 ".
            std::map<std::string, std::string> inner;
            for (const auto& [ik, iv] : v.as_map()) inner[ik] = iv.to_json();
            for (const auto& [ik, iv] : inner) members[k] += ik + "=" + iv + " ";
        }
        for (const auto& [k, v] : members) out[path] += k + ":" + v + " ";
    }
    // The "@" keeps these page-wide entries apart from object paths. The lookup is not checked, so
    // this needs a full state, not a delta, which leaves out what did not change.
    for (const char* key : {"ad", "bloom", "frameRate", "quit"}) out[std::string("@") + key] = state.find(key)->to_json();
    return out;
}

// Returns a reference into v, or to one static empty Value when the path or key is absent, so a
// failed lookup shows up as a mismatch instead of a crash. A temporary v lasts only to the end of
// the full expression, so the result must be used there.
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
    // The fields are assigned directly rather than through setters such as set_text, so the values
    // below have to come from reading the components, not from recorded changes.
    img.sprite.reset(&key);
    img.color = Color{1, 0, 0, 1};
    add<Button>("Canvas/Key").enabled = false;
    add<Text>("Canvas/Label").text = "x 0";
    hidden("Canvas/Panel");
    add<SoundSource>("Canvas/Panel/Voice").volume = 0.5f;
    // 0.25 and the volume 0.5 are exact in binary, so the float fields equal the double values
    // expected below; a value like 0.1f would widen to a slightly different double.
    add<Slider>("Canvas/Level").value = 0.25f;
    auto& volume = add<PostProcessVolume>("Canvas/Volume");
    volume.bloomActive = true;
    LiveState live(engine);
    start();
    const Value v = live.state().to_value(0);
    EXPECT_EQ(member(v, "Canvas/Key", "sprite"), Value("Key"));
    EXPECT_EQ(member(v, "Canvas/Key", "color").to_json(), "[1,0,0,1]");
    EXPECT_EQ(member(v, "Canvas/Key", "enabled"), Value(false));
    EXPECT_EQ(member(v, "Canvas/Label", "text"), Value("x 0"));
    EXPECT_EQ(member(v, "Canvas/Panel", "shown"), Value(false));
    EXPECT_EQ(member(v, "Canvas/Panel/Voice", "sound").to_json(),
              R"({"clip":"","playing":false,"since":0,"volume":0.5,"pitch":1,"blend":0,"loop":false})");
    EXPECT_EQ(member(v, "Canvas/Level", "slider"), Value(0.25));
    EXPECT_EQ(member(v, "Canvas/Volume", "bloom"), Value(true));
    // Voice was not hidden itself: active() has to look at its parents too, and finds Panel
    // hidden.
    EXPECT_FALSE(live.state().active("Canvas/Panel/Voice"));
}

TEST_F(Snapshot, SoundsAndParticlesStopWhenTheirObjectLeavesTheActiveHierarchy) {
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
    // The clip lasts 10 s and was started at about 0.1 s, so at 0.2 s it cannot have run out.
    // Whatever silences it below is the hiding.
    EXPECT_TRUE(live.state().sounding("Canvas/Panel/Voice", 0.2));
    EXPECT_FALSE(live.state().sounding("Canvas/Off/Voice", 0.2));
    EXPECT_EQ(member(live.state().to_value(0.2), "Canvas/Panel/Sparks", "particles").find("playing")->as_bool(), true);

    // Canvas is two levels above the sources, so the stop has to reach them through Panel, which
    // itself stays marked as shown.
    find("Canvas")->hide();
    find("Canvas")->show();  // showing again does not resume them
    EXPECT_FALSE(live.state().sounding("Canvas/Panel/Voice", 0.2));
    EXPECT_EQ(member(live.state().to_value(0.2), "Canvas/Panel/Sparks", "particles").find("playing")->as_bool(), false);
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
    // sounding() works from the time it is given, so the engine need not be stepped. A 1 s clip at
    // pitch 2 started at 0 lasts 1 / 2 = 0.5 s: it is still heard at 0.49 and is over at exactly
    // 0.5.
    EXPECT_TRUE(live.state().sounding("Canvas/Fast", 0.49));
    EXPECT_FALSE(live.state().sounding("Canvas/Fast", 0.5));
    EXPECT_TRUE(live.state().sounding("Canvas/Loop", 100));
    loop.stop();
    // The time asked for is well inside the clip's first pass, so only the stop can explain the
    // silence.
    EXPECT_FALSE(live.state().sounding("Canvas/Loop", 0.1));
}

TEST_F(Snapshot, ObjectsMadeAtRunTimeAppearAndDestroyingAParentTakesItsSubtree) {
    obj("Canvas");
    LiveState live(engine);
    start();
    Object& made = engine.create_object("Boom", find("Canvas"));
    engine.create_object("Spark", &made);
    EXPECT_TRUE(live.state().find("Canvas/Boom/Spark"));
    EXPECT_EQ(member(live.state().to_value(0), "Canvas/Boom", "created"), Value(true));
    // Only the parent is named; Spark has to go because its path lies under Boom's. The state is
    // checked after a step, and Canvas must remain, since removal goes down the tree and not up.
    engine.destroy(made);
    engine.step();
    EXPECT_FALSE(live.state().find("Canvas/Boom"));
    EXPECT_FALSE(live.state().find("Canvas/Boom/Spark"));
    EXPECT_TRUE(live.state().find("Canvas"));
}

TEST_F(Snapshot, TheAdvertisementOnScreenUntilItCloses) {
    LiveState live(engine);
    start();
    InterstitialAd& ad = engine.ads().create_interstitial("unit-1");
    // Connected before load() so that the arrival cannot be missed. The advertisement shows itself
    // as soon as it has loaded, and running to 2 s leaves time for that.
    ad.loaded.connect([&ad](const AdInfo&) { ad.show(); });
    ad.load();
    run_until(2);
    ASSERT_EQ(live.state().ad(), std::optional<std::string>("unit-1"));
    EXPECT_EQ(live.state().to_value(2).find("ad")->find("unit")->as_string(), "unit-1");
    engine.ads().close_shown();
    EXPECT_FALSE(live.state().ad());
    EXPECT_TRUE(live.state().to_value(2).find("ad")->is_null());
}

class Delta : public SceneTest {};

TEST_F(Delta, HoldsWhatTheFrameChangedUnderTheRulesOfTheActiveHierarchy) {
    Clip& c = clip("Hum", 10);
    auto& voice = add<SoundSource>("Canvas/Panel/Voice");
    voice.clip.reset(&c);
    auto& sparks = add<ParticleEmitter>("Canvas/Panel/Sparks");
    auto& label = add<Text>("Canvas/Panel/Label");
    auto& off = add<SoundSource>("Canvas/Off/Voice");
    hidden("Canvas/Off");
    LiveState live(engine);
    start();
    EXPECT_TRUE(live.take_delta().empty());  // the seed is the state as it loaded
    frames(1);
    voice.play();
    sparks.play();
    off.clip.reset(&c);
    off.play();  // inactive: takes the clip, does not sound
    label.set_text("x 1");
    // "from" and "seq" are the first and last effect covered: three plays and one text make 1 to
    // 4. Setting the clip field directly is not counted, yet the play carries the clip's name
    // along. Objects come in path order, not in the order of the calls.
    EXPECT_EQ(live.take_delta().to_json(),
              R"({"from":1,"seq":4,"t":0,"frame":0,"objects":{)"
              R"("Canvas/Off/Voice":{"sound":{"clip":"Hum"}},)"
              R"("Canvas/Panel/Label":{"text":"x 1"},)"
              R"("Canvas/Panel/Sparks":{"particles":{"playing":true,"since":0}},)"
              R"("Canvas/Panel/Voice":{"sound":{"playing":true,"since":0}}}})");

    // Calls that change nothing shown make no delta; the next one covers them.
    label.set_text("x 1");
    // Canvas/Off is hidden already, so like the repeated text this is recorded without altering
    // the state. These two calls are effects 5 and 6.
    find("Canvas/Off")->hide();
    EXPECT_TRUE(live.take_delta().empty());

    frames(1);
    voice.play();  // again: starts again
    find("Canvas/Panel")->hide();
    // The range starts at 5 to take in the two calls without a change; the play and the hide are 7
    // and 8. The stops of Sparks and Voice follow from the hide and have no effect of their own.
    // One frame is 1/120 s. "since" stays the start time after a stop: 0 for Sparks, the second
    // play's time for Voice.
    EXPECT_EQ(live.take_delta().to_json(),
              R"({"from":5,"seq":8,"t":0.00833333333,"frame":1,"objects":{)"
              R"("Canvas/Panel":{"shown":false},)"
              R"("Canvas/Panel/Sparks":{"particles":{"playing":false,"since":0}},)"
              R"("Canvas/Panel/Voice":{"sound":{"playing":false,"since":0.00833333333}}}})");
    find("Canvas/Panel")->show();  // nothing resumes
    voice.play();
    voice.stop();  // started and stopped in one frame: it ends stopped
    // Voice is listed although the page already holds these same values, because the play and the
    // stop touched it. Sparks is not, since showing Panel again leaves it stopped.
    EXPECT_EQ(live.take_delta().to_json(),
              R"({"from":9,"seq":11,"t":0.00833333333,"frame":1,"objects":{)"
              R"("Canvas/Panel":{"shown":true},)"
              R"("Canvas/Panel/Voice":{"sound":{"playing":false,"since":0.00833333333}}}})");
}

TEST_F(Delta, ObjectsMadeAndGoneTheAdvertisementBloomAndQuit) {
    obj("Canvas");
    auto& volume = add<PostProcessVolume>("Canvas/Volume");
    LiveState live(engine);
    start();
    Object& made = engine.create_object("Boom", find("Canvas"));
    made.add_component<Text>().set_text("boom");
    // Made and destroyed before any delta is taken, so no page has seen it. Being told it is gone
    // is harmless: merge finds nothing to erase.
    engine.create_object("Gone", find("Canvas"));
    engine.destroy(*find("Canvas/Gone"));
    volume.find_bloom().set_active(true);
    engine.step();
    // A made object comes whole; one made and gone in the frame only as gone.
    EXPECT_EQ(live.take_delta().to_json(),
              R"({"from":1,"seq":5,"t":0,"frame":0,"gone":["Canvas/Gone"],"objects":{)"
              R"("Canvas/Boom":{"shown":true,"created":true,"text":"boom"},)"
              R"("Canvas/Volume":{"bloom":true}},"bloom":true})");

    engine.destroy(made);
    volume.find_bloom().set_active(false);
    InterstitialAd& ad = engine.ads().create_interstitial("unit-1");
    ad.loaded.connect([&ad](const AdInfo&) { ad.show(); });
    ad.load();
    // No delta is taken between here and 2 s, so the next one gathers the changes of many frames.
    // Only parts of its text are checked, which leaves the advertisement's start time open.
    engine.step();
    run_until(2);
    const std::string on_screen = live.take_delta().to_json();
    EXPECT_NE(on_screen.find(R"("gone":["Canvas/Boom"])"), std::string::npos) << on_screen;
    EXPECT_NE(on_screen.find(R"("objects":{"Canvas/Volume":{"bloom":false}})"), std::string::npos) << on_screen;
    EXPECT_NE(on_screen.find(R"("ad":{"unit":"unit-1","since":)"), std::string::npos) << on_screen;
    EXPECT_NE(on_screen.find(R"("bloom":false})"), std::string::npos) << on_screen;

    engine.ads().close_shown();
    engine.quit();
    const session::FrameDelta closed = live.take_delta();
    // An empty "ad" alone could mean that nothing happened to it. The flag tells a closed
    // advertisement, written as null, from an untouched one, which is left out of the text.
    EXPECT_TRUE(closed.ad_changed);
    EXPECT_FALSE(closed.ad);
    EXPECT_TRUE(closed.quit);
    EXPECT_NE(closed.to_json().find(R"("ad":null,"quit":true})"), std::string::npos) << closed.to_json();
}

// Shows, hides, retints, retexts, re-enables and plays things at random, on a timer.
class Shuffler : public Component {
    TS_COMPONENT(Shuffler)
public:
    List<Ref<Object>> Things;
    // Started by name through call(), which is why bind has to list it as an operation.
    void Go() { start_sequence("Shuffle", Shuffle()); }

private:
    Sequence Shuffle();
};

void Shuffler::bind(Binder<Shuffler>& b) {
    TS_FIELD(b, Things);
    TS_OPERATION(b, Go);
}
TS_REGISTER_COMPONENT(Shuffler)

Sequence Shuffler::Shuffle() {
    Random& r = engine().random();
    // The waits average 0.025 s, so 400 steps take about 10 s or somewhat more, which keeps
    // changes coming through the 8 s runs and most of the 10 s one.
    for (int step = 0; step < 400; ++step) {
        // The draw is used as an index, so Things must not be empty.
        Object& o = *Things[static_cast<std::size_t>(r.range(static_cast<int>(Things.size())))];
        // Ten equally likely draws: 0 to 8 have a case each and 9 falls to the default, the
        // particles. Each case but the first does nothing if the object lacks the component.
        switch (r.range(10)) {
            case 0: o.set_shown(!o.shown()); break;
            case 1:
                if (auto* i = o.find_component<Image>()) i->set_color(Color{r.range(0.f, 1.f), 0.5f, 0.25f, 1});
                break;
            case 2:
                if (auto* t = o.find_component<Text>()) t->set_text("n " + std::to_string(step));
                break;
            case 3:
                // The flag is drawn without looking at the current one, so about half of these
                // calls change nothing, and the fold has to cope with those as well.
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
            case 7:
                if (auto* b = o.find_component<Button>()) b->set_interactable(r.range(2) == 0);
                break;
            case 8:
                if (auto* s = o.find_component<SoundSource>()) s->set_volume(r.range(0.f, 1.f));
                break;
            default:
                if (auto* p = o.find_component<ParticleEmitter>()) r.range(2) ? p->play() : p->stop();
                break;
        }
        co_await wait_seconds(r.range(0.f, 0.05f));
    }
}

// Five nested objects with every element, and a director that shuffles them at random.
class RandomRun : public Snapshot {
protected:
    std::vector<Object*> things;
    Shuffler* shuffler = nullptr;

    void build(double clip_seconds) {
        Clip& c = clip("Tick", clip_seconds);
        // Parents come before their children. Hiding A must silence B and C as well, and hiding D
        // must silence E, so the random run exercises the rules of the active hierarchy at several
        // depths.
        for (const char* p : {"Canvas/A", "Canvas/A/B", "Canvas/A/B/C", "Canvas/D", "Canvas/D/E"}) {
            Object& o = obj(p);
            o.add_component<Image>();
            o.add_component<Text>();
            o.add_component<Button>();
            o.add_component<SoundSource>().clip.reset(&c);
            o.add_component<Slider>();
            o.add_component<ParticleEmitter>();
            // Plain pointers without ownership: they hold as long as the objects do, and the
            // shuffle only hides and shows things.
            things.push_back(&o);
        }
        // The director is not one of the things, so the shuffle cannot hide the object that runs
        // it.
        shuffler = &add<Shuffler>("Canvas/Director");
        shuffler->Things = List<Ref<Object>>(std::vector<Ref<Object>>(things.begin(), things.end()));
    }
};

TEST_F(RandomRun, TheFoldAgreesWithTheEngineThroughoutARandomRun) {
    // At 0.3 s many sounds run out by themselves between checks, so the fold has to work out their
    // end from the time rather than from a stop.
    build(0.3);
    LiveState live(engine);
    start();
    run_until(0.1);
    call(*shuffler, "Go");
    run_until(0.2);
    // Makes sure the shuffle is really under way; otherwise the comparisons below would pass on a
    // scene in which nothing happens.
    ASSERT_GT(effects().size(), 3u);
    // 0.5 is exact in binary, so the sum reaches 10 without drift and gives 20 checks.
    for (double t = 0.5; t <= 10; t += 0.5) {
        run_until(t);
        const Value folded = live.state().to_value(engine.time());
        // Read afresh from the components, independently of the effects, so a mistake in the fold
        // cannot hide in both sides.
        const Value truth = session::StateSnapshot::seed(engine).to_value(engine.time());
        for (Object* o : things) {
            const std::string p = o->path();
            for (const char* key : {"shown", "color", "text", "enabled", "slider"})
                EXPECT_EQ(member(folded, p, key), member(truth, p, key)) << p << " " << key << " at " << t;
            EXPECT_EQ(*member(folded, p, "sound").find("playing"), *member(truth, p, "sound").find("playing")) << p << " at " << t;
            EXPECT_EQ(*member(folded, p, "particles").find("playing"), *member(truth, p, "particles").find("playing")) << p << " at " << t;
        }
    }
    EXPECT_GT(effects().size(), 300u);
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

// A page that joined at the start and one that joined in the middle, each applying every
// frame's delta to the state it joined with, hold the state as it is, all through a
// random run (a long clip, so that no sound ends by itself meanwhile).
TEST_F(RandomRun, DeltasBringAJoinedStateAlongThroughoutARandomRun) {
    // A sound's natural end follows from the time alone and makes no effect, so no delta would
    // report it and a joined page would still hold "playing" as true.
    build(1000);
    LiveState live(engine);
    start();
    Value early = live.state().to_value(engine.time());
    std::optional<Value> late;
    call(*shuffler, "Go");
    std::size_t deltas = 0;
    while (engine.time() < 8) {
        engine.step();
        const session::FrameDelta d = live.take_delta();
        if (!d.empty()) {
            ++deltas;
            // Sent through text and parsed again, as a page would receive it, so the writing of
            // the JSON is tested along with the merging.
            const Value v = *parse_json(d.to_json());
            merge(early, v);
            if (late) merge(*late, v);
        }
        // Taken after this frame's delta, so the next delta begins just where this state ends and
        // no change is missed.
        if (!late && engine.time() >= 3) late = live.state().to_value(engine.time());
        // At 120 frames a second this compares every half second, about 16 times over the 8 s.
        if (engine.frame() % 60 == 0) {
            const auto truth = by_path(live.state().to_value(engine.time()));
            ASSERT_EQ(by_path(early), truth) << "at " << engine.time();
            if (late) {
                ASSERT_EQ(by_path(*late), truth) << "at " << engine.time();
            }
        }
    }
    EXPECT_GT(deltas, 100u);
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

// The delta a transport sends, written straight from the state, is the very text of the
// delta taken as a value: frame by frame through every shipped script (scene loads
// included) and through a random run that makes and destroys objects.
class DeltaText {
public:
    // Taking a delta empties what has gathered, so the two forms each need a state of their own,
    // seeded alike and fed the same effects. The seed comes before the subscription, so later
    // effects apply on top of it.
    explicit DeltaText(Engine& engine) : engine_(engine) {
        reseed();
        sink_ = engine_.trace().subscribe([this](const Effect& e) {
            if (e.kind == EffectKind::SceneLoad) {
                // What gathered before the load is compared first, because reseeding throws it
                // away. The result can be ignored here: a difference has already been reported as
                // a failure.
                frame(e.time, e.frame);
                reseed();
            }
            as_value_.apply(e);
            as_text_.apply(e);
        });
    }
    // The subscriber holds this object's address, so it must be removed first, and the engine must
    // outlive this object.
    ~DeltaText() { engine_.trace().unsubscribe(sink_); }
    // Both deltas of the effects so far; false when they differ (and says how).
    bool frame(double time, std::int64_t frame) {
        const session::FrameDelta d = as_value_.take_delta(time, frame);
        // The writer is to append to the text it is given, and to leave it untouched when there is
        // nothing to send. The prefix exposes either slip: an empty delta must give back exactly
        // "(before)".
        std::string text = "(before)";
        const bool any = as_text_.take_delta_json(text, time, frame);
        const std::string expected = d.empty() ? "(before)" : "(before)" + d.to_json();
        if (any == !d.empty() && text == expected) {
            ++compared_;
            written_ += any;
            return true;
        }
        ADD_FAILURE() << "at " << time << ":\n  as a value: " << expected << "\n  as text:    " << text;
        return false;
    }
    std::size_t compared() const { return compared_; }
    std::size_t written() const { return written_; }

private:
    void reseed() {
        as_value_ = session::StateSnapshot::seed(engine_);
        as_text_ = as_value_;
    }
    Engine& engine_;
    session::StateSnapshot as_value_, as_text_;
    int sink_;
    std::size_t compared_ = 0, written_ = 0;
};

TEST(DeltaTexts, AreTheDeltasAsValuesThroughEveryShippedScript) {
    // One game component stands for the lot: without them the shipped scenes cannot be built, so
    // the test is skipped rather than failed.
    if (!ComponentRegistry::find("NewsManager")) GTEST_SKIP() << "the game components are not built in";
    const char* src = std::getenv("TOYSIM_SOURCE_DIR");
    const std::filesystem::path scenes = std::filesystem::path(src ? src : TOYSIM_SOURCE_DIR) / "scenes";
    const BuildListResult build = load_build_list((scenes / "build.json").string());
    ASSERT_TRUE(build.ok());
    std::size_t compared = 0, written = 0;
    for (const auto& f : std::filesystem::directory_iterator(scenes)) {
        if (f.path().extension() != ".play") continue;
        const std::string stem = f.path().stem().string();
        const BuildEntry* entry = nullptr;
        // The scene is named by the part of the stem before its first dot, so several scripts can
        // share one: a.b.play and a.c.play both pick scene a. Without a dot the whole stem counts.
        for (const auto& s : build.list.scenes)
            if (std::filesystem::path(s.file).stem() == stem.substr(0, stem.find('.'))) entry = &s;
        ASSERT_TRUE(entry) << f.path();
        SCOPED_TRACE(f.path().filename().string());
        Engine engine;
        SceneLoadResult scene = build_scene_from_file(engine, entry->path, entry->name);
        ASSERT_TRUE(scene.ok());
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        // The script is parsed against the scene while this function still holds it; replace_scene
        // below moves it into the engine.
        const session::SessionScriptResult script = session::parse_session_script(text.str(), stem, *scene.scene, &build.list);
        ASSERT_TRUE(script.ok()) << script.errors.front();
        use_build_list(engine, build.list);
        engine.replace_scene(std::move(scene.scene));
        // Made after the scene is in place, so the seed reads the scripted scene, and declared
        // after the engine, so it is destroyed and unsubscribed first.
        DeltaText deltas(engine);
        session::queue_session_script(engine, script.script);
        // The 3 s beyond the last entry let what the script set off, such as timed sequences, play
        // on under comparison.
        while (engine.time() < script.script.last_time() + 3) {
            engine.step();
            ASSERT_TRUE(deltas.frame(engine.time(), engine.frame()));
        }
        compared += deltas.compared();
        written += deltas.written();
    }
    // These floors keep the test from passing on too little: 20000 frames are about 167 s of play.
    // The second counts only deltas that had something to write.
    EXPECT_GT(compared, 20000u);
    EXPECT_GT(written, 300u);
}

TEST_F(RandomRun, DeltaTextsAreTheDeltasAsValuesThroughARandomRun) {
    build(0.3);
    start();
    // Made once the scene is running, so the seed has to pick up the state from the live engine.
    DeltaText deltas(engine);
    call(*shuffler, "Go");
    while (engine.time() < 8) {
        engine.step();
        ASSERT_TRUE(deltas.frame(engine.time(), engine.frame()));
    }
    EXPECT_GT(deltas.written(), 100u);
}

}  // namespace
}  // namespace ts::testing
