// The character switch: each of the seven names sets the scene up for its character;
// any other text changes nothing.
#include "devices/beetle/TorvaneCharacterController.h"

#include "platform/lightning_effect.h"
#include "torvane_rig.h"

namespace beetle_test {
namespace {

using Lines = std::vector<std::string>;

// Gives a colour the text form that the trace uses, so an expected line can be built as a string
// and compared whole.
std::string color(int r, int g, int b) { return ts::color_value(ts::Color::from_bytes(r, g, b)).to_json(); }
// The text of a default-constructed colour, expected as the second colour on the first of the two
// lines that each lightning effect records.
const std::string kWhite = ts::color_value(ts::Color{}).to_json();

// Adds the character switch to the gadget rig. The constructor builds everything before start(),
// so a test can still clear a reference in its body to see how the switch copes without it.
class CharacterTest : public TorvaneRig {
protected:
    CharacterTest() {
        // The rig sets this flag to true. Left so, flags() would report Torvane in every case,
        // even for a name that should change nothing.
        hub->Torvane = false;  // no character until one is chosen
        chars = &add<TorvaneCharacterController>("Canvas/Characters");
        // Gives each reference field an object named after it. The assigns that follow then point
        // some of those fields at objects the hub and the gadget already use, so they have to come
        // later.
        stand_ins(*chars, "Canvas/Characters/");
        SceneResolver r(*scene);
        // The switch re-skins the gadget's own voice and the hub's clock-up sounds.
        chars->type().find_field("TorvaneHenshin")->assign(*chars, "Canvas/Torvane/TorvaneHenshin", r);
        for (const char* f : {"ClockUpSound", "ClockUpLoopSound", "ClockUpOverSound"})
            chars->type().find_field(f)->assign(*chars, std::string("Canvas/Orva/") + f, r);
        chars->type().find_field("Torvane")->assign(*chars, "Canvas/Torvane", r);
        // With the roots hidden at the start, a later shown() check proves that the switch showed
        // them.
        for (const char* root : {"Canvas/Torvane", "Canvas/Characters/Nettrak", "Canvas/Characters/Vespral",
                                 "Canvas/Characters/VespralPellix", "Canvas/Characters/TorvanicPellix",
                                 "Canvas/Characters/Rose"})
            hidden(root);
        // Lightning lists with an effect, an object without one, an empty entry and a second effect.
        add<ts::LightningEffect>("Canvas/Torvane/Lightning/A");
        // This object has no lightning effect. The dark case expects lines for A and B alone and
        // no errors, so both this entry and the empty one must be passed over without ending the
        // walk.
        obj("Canvas/Torvane/Lightning/Plain");
        add<ts::LightningEffect>("Canvas/Torvane/Lightning/B");
        add<ts::LightningEffect>("Canvas/Characters/Vespral/Lightning/A");
        chars->type().find_field("lightningObjects")->assign(
            *chars, ts::ValueList{"Canvas/Torvane/Lightning/A", "Canvas/Torvane/Lightning/Plain", nullptr, "Canvas/Torvane/Lightning/B"}, r);
        // The empty entry comes first here, so the effect is reached only if the walk goes on past
        // it.
        chars->type().find_field("VesprallightningObjects")->assign(
            *chars, ts::ValueList{nullptr, "Canvas/Characters/Vespral/Lightning/A"}, r);
    }
    // Lists the hub flags that are up, in the order of the table and not in the order they were
    // set. Expected lists must follow the table: Nettrak comes before Vespral whichever was chosen
    // first.
    std::vector<std::string> flags() const {
        std::vector<std::string> out;
        const std::pair<const char*, bool OrvaSystem::*> all[] = {
            {"Nettrak", &OrvaSystem::Nettrak}, {"Torvane", &OrvaSystem::Torvane}, {"TorvaneHyper", &OrvaSystem::TorvaneHyper},
            {"Vespral", &OrvaSystem::Vespral}, {"Brontal", &OrvaSystem::Brontal}, {"Lumeth", &OrvaSystem::Lumeth},
            {"Dunmere", &OrvaSystem::Dunmere}};
        for (const auto& [name, flag] : all)
            if ((*hub).*flag) out.push_back(name);
        return out;
    }
    TorvaneCharacterController* chars;
};

// The thirteen sprite changes of a Torvane look, in the order they must happen. Each sprite is
// named after its image plus the suffix: "_DarkTorvane" gives "Button3Under
// Button3Under_DarkTorvane" as the first pair.
Lines look(const std::string& suffix) {
    Lines out;
    for (const char* image : {"Button3Under", "Button2Under", "Button1Under", "Button3Top", "Button2Top", "Button1Top",
                              "TorvanePellixBody", "TorvanePellixTopWing", "TorvanePellixUnderWing", "TorvanePellixHead",
                              "TorvanePellixBodyTop", "TorvanePellixHorn", "TorvanePellixHornSet"})
        out.push_back(std::string("0.000 sprite ") + image + " " + image + suffix);
    return out;
}

// The end of the plain Torvane set-up. For Dark Torvane the tints and the lightning still follow
// it.
const Lines kSummon{"0.000 button.enabled TorvaneHorn false", "0.000 anim TorvaniPellixMain Torvane Pellix Move",
                    "0.000 sound.play TorvaneActiveSound", "0.000 sound.play TorvaneFlyingSound"};

// Expected trace of the three characters that share the Vespral root. They differ in head sprite
// and wave colour, and `dunmere` adds the hyper clock-up clips and the Rose object. `wave` is
// colour text as made by color().
Lines rival(const char* head_sprite, const std::string& wave, bool dunmere) {
    Lines out{"0.000 show Vespral", "0.000 show TorvanicPellix", std::string("0.000 sprite TorvanicHead ") + head_sprite,
              "0.000 sprite VespralStrip TorvanicStrip", "0.000 sprite VespralHolder TorvanicHolder"};
    // The position matters because whole traces are compared: the clips fall between the holder
    // sprite and the wave tint, while Rose comes last of all.
    if (dunmere) {
        out.push_back("0.000 sound.clip ClockUpSound HyperClockUpSound");
        out.push_back("0.000 sound.clip ClockUpLoopSound HyperClockUpLoopSound");
        out.push_back("0.000 sound.clip ClockUpOverSound HyperClockUpOverSound");
    }
    // Each lightning effect records two lines: first the main colour with the second still at its
    // default, then the same main colour with the glow in place.
    const std::string main = color(255, 255, 255), glow = color(0, 28, 255);
    // A braced list in a range-for needs one element type. The concatenated entries are
    // std::string already, so the plain literals are wrapped to match.
    for (const std::string& l :
         {"0.000 tint VespralCastOffWaveLightImg " + wave, "0.000 lightning Vespral/Lightning/A " + main + " " + kWhite,
          "0.000 lightning Vespral/Lightning/A " + main + " " + glow, std::string("0.000 sound.clip VespralFly TorvanicFly"),
          std::string("0.000 sound.clip VespralGive TorvanicGive"),
          std::string("0.000 anim TorvanePositionAnim Torvanic Position Set"),
          std::string("0.000 anim VespralStrapAnim Torvanic Strap Set")})
        out.push_back(l);
    if (dunmere) out.push_back("0.000 show Rose");
    return out;
}

// One row of the name table. `test` is the label in the test's name, where spaces are not allowed;
// `name` is the exact text handed to the switch.
struct NameCase {
    const char* test;
    const char* name;
    Lines effects;
    std::vector<std::string> flags;
    // Printed in quotes so that an empty name or a trailing space can be seen in a failure
    // message.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

Lines concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Dark Torvane raises the same flag as Torvane and differs only in looks and sounds. The last five
// rows expect no effects and no flags: the match is exact in case, spacing and article.
std::vector<NameCase> name_cases() {
    const std::string gold = color(255, 200, 0), pale = color(255, 255, 150);
    return {
        {"Torvane", "Torvane",
         concat({{"0.000 show Canvas/Torvane"},
                 look("_Torvane"),
                 {"0.000 show TorvaneTopWing", "0.000 show TorvaneUnderWing"},
                 kSummon}),
         {"Torvane"}},
        {"DarkTorvane", "Dark Torvane",
         concat({{"0.000 show Canvas/Torvane"},
                 look("_DarkTorvane"),
                 {"0.000 sound.clip TorvaneHenshin DarkTorvaneHenshin", "0.000 sprite TorvaneBelt Belt_DarkTorvane",
                  "0.000 show DarkTorvaneTopWing", "0.000 show DarkTorvaneUnderWing"},
                 kSummon,
                 {"0.000 tint TorvaneHenshinWaveLightImg " + gold, "0.000 tint TorvaneCastOffWaveLightImg " + gold,
                  "0.000 tint TorvaneHyperCastOffWaveLightImg " + gold,
                  "0.000 lightning Lightning/A " + pale + " " + kWhite, "0.000 lightning Lightning/A " + pale + " " + gold,
                  "0.000 lightning Lightning/B " + pale + " " + kWhite, "0.000 lightning Lightning/B " + pale + " " + gold}}),
         {"Torvane"}},
        {"Nettrak", "Nettrak", {"0.000 show Nettrak"}, {"Nettrak"}},
        {"TheVespral", "The Vespral", {"0.000 show Vespral", "0.000 show VespralPellix"}, {"Vespral"}},
        {"Brontal", "Brontal", rival("BrontalHeadSprite", color(255, 45, 0), false), {"Brontal"}},
        {"Lumeth", "Lumeth", rival("LumethHeadSprite", color(0, 255, 180), false), {"Lumeth"}},
        {"Dunmere", "Dunmere", rival("DunmereHeadSprite", color(0, 255, 48), true), {"Dunmere"}},
        {"LowerCase", "torvane", {}, {}},
        {"DoubledSpace", "Dark  Torvane", {}, {}},
        {"VespralWithoutArticle", "Vespral", {}, {}},
        {"TrailingSpace", "Nettrak ", {}, {}},
        {"Empty", "", {}, {}},
    };
}

class CharacterNameTest : public CharacterTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CharacterNameTest, SetsTheSceneUpForItsCharacterOnly) {
    start();
    // Plays the frame at time zero so that start-up effects are recorded and can be cleared. The
    // clock is still at 0 for the call, hence the 0.000 on each expected line.
    run_until(0);
    recorder.clear();
    // An unknown name must also return true: it is ignored, not treated as a fault.
    EXPECT_TRUE(call(*chars, "Character", GetParam().name));
    // Compares the whole trace, so an extra, missing or reordered effect fails the case.
    EXPECT_EQ(timeline(), GetParam().effects);
    EXPECT_EQ(flags(), GetParam().flags);
    EXPECT_EQ(errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, CharacterNameTest, ::testing::ValuesIn(name_cases()),
                         [](const auto& info) { return std::string(info.param.test); });

TEST_F(CharacterTest, ColourComponentsAreTheIntegersOver255WithAlphaOne) {
    start();
    call(*chars, "Character", "Dark Torvane");
    // Takes the full path, because effects() does not shorten targets as timeline() does.
    const auto tints = effects("tint", "Canvas/Characters/TorvaneHenshinWaveLightImg");
    ASSERT_EQ(tints.size(), 1u);
    const auto c = tints[0].get("color");
    ASSERT_TRUE(c && c->is_list());
    // 200 / 255 is 0.78431, which lies within the tolerance of 0.7843.
    const double expected[] = {1.0, 0.7843, 0.0, 1.0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c->as_list()[i].as_number(), expected[i], 1e-4);
}

TEST_F(CharacterTest, ADarkTorvaneTransformsWithTheDarkVoice) {
    start();
    call(*chars, "Character", "Dark Torvane");
    call(*ctrl, "MoveHenshin");
    call(*ctrl, "MoveHenshin");
    EXPECT_EQ(lines({"sound.play"}).back(), "0.000 sound.play Canvas/Torvane/TorvaneHenshin clip=DarkTorvaneHenshin");
}

TEST_F(CharacterTest, SecondNameAddsToTheFirstAndUndoesNothing) {
    start();
    call(*chars, "Character", "Nettrak");
    call(*chars, "Character", "The Vespral");
    EXPECT_EQ(flags(), (std::vector<std::string>{"Nettrak", "Vespral"}));
    EXPECT_TRUE(find("Canvas/Characters/Nettrak")->shown());
    EXPECT_TRUE(effects("hide").empty());
}

// A missing wave image is tolerated, unlike the missing belt sprite in the last test: the tints
// are skipped as a group and the set-up goes on.
TEST_F(CharacterTest, OneMissingWaveImageTintsNoneOfTheThree) {
    chars->TorvaneCastOffWaveLightImg.reset();
    chars->VespralCastOffWaveLightImg.reset();
    start();
    call(*chars, "Character", "Dark Torvane");
    call(*chars, "Character", "Lumeth");
    EXPECT_TRUE(effects("tint").empty());
    // Two lines per effect: four for A and B on the Torvane list, two for the one on the Vespral
    // list.
    EXPECT_EQ(effects("lightning").size(), 6u);  // the rest of each set-up ran
    EXPECT_EQ(errors(), 0u);
}

TEST_F(CharacterTest, AMissingReferenceStopsTheSetUpWhereItIsMet) {
    chars->Belt_DarkTorvane.reset();
    start();
    EXPECT_FALSE(call(*chars, "Character", "Dark Torvane"));
    EXPECT_EQ(log_lines("error"),
              std::vector<std::string>{"scene fault in TorvaneCharacterController.Character on Canvas/Characters: "
                                       "field Belt_DarkTorvane is not set"});
    // The steps before it stand; the summon and the flag come after it.
    const auto done = timeline();
    // Guards the index below. The fault's own log entry is last in the trace, so the last step
    // that took effect is second from the end.
    ASSERT_GE(done.size(), 2u);
    EXPECT_EQ(done[done.size() - 2], "0.000 sound.clip TorvaneHenshin DarkTorvaneHenshin");
    // The flag is raised late in the set-up, so a fault on the way leaves the scene partly dressed
    // but no character chosen.
    EXPECT_TRUE(flags().empty());
}

}  // namespace
}  // namespace beetle_test
