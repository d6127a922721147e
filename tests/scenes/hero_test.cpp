// The hero drawn behind each gadget of the shipped scenes: played by touch along its
// road, the figure wears the look of the moment in its character's own pictures (the kid
// at rest, the armour once transformed, the form under it once cast off, the power for a
// moment at the finisher, the afterimages while clock-up is on), and no other.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/scene_loader.h"
#include "platform/script.h"
#include "support/scene_fixture.h"

namespace {

using ts::testing::read_file;
using ts::testing::source_file;

// What the figure shows at a moment of its road.
struct Look {
    double at;
    const char* form;  // "Kid", "Armour" or "CastOff"
    bool power;
    bool clock_up;
};

struct Road {
    const char* name;
    const char* file;
    const char* scene;
    const char* gadget;     // the gadget's root under Canvas
    const char* character;  // the pictures' name: HeroTorvane, HeroTorvaneArmour …
    const char* script;
    std::vector<Look> looks;
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

const std::vector<Road>& roads() {
    static const std::vector<Road> all = {
        {"Torvane", "scenes/torvane.json", "Torvane", "Torvane", "Torvane",
         "0.5 click CharacterTorvane\n1.5 click TorvaneHenshinButton\n2.5 click TorvaneHenshinButton\n"
         "4.0 click TorvaneHorn\n5.0 click TorvaneHorn\n6.0 click ClockUpButton\n7.0 click ClockUpButton\n"
         "8.0 click TorvaneOne\n8.2 click TorvaneTwo\n8.4 click TorvaneThree\n9.0 click TorvaneHorn\n"
         "10.0 click TorvaneHorn\n14.0 click TorvaneHorn\n"
         // Numbers pressed while the armour is on survive the next cast-off (ready at once).
         "15.0 click TorvaneOne\n15.2 click TorvaneTwo\n15.4 click TorvaneThree\n16.5 click TorvaneHorn\n"
         "17.0 click TorvaneHorn\n18.0 click TorvaneHorn\n19.0 click TorvaneHorn\n",
         {{1.0, "Kid", false, false},
          {2.0, "Kid", false, false},       // caught: the belt only
          {3.0, "Armour", false, false},    // transformed
          {4.5, "Armour", false, false},    // half cast-off: still in armour
          {5.5, "CastOff", false, false},
          {6.5, "CastOff", false, true},
          {7.5, "CastOff", false, false},
          {9.5, "CastOff", false, false},   // ready: the horn closed on three numbers
          {10.5, "CastOff", true, false},   // the kick
          {13.0, "CastOff", false, false},  // its moment over
          {14.5, "Armour", false, false},   // put on: the horn closed on no number
          {16.0, "Armour", false, false},
          {17.5, "CastOff", false, false},
          {18.5, "CastOff", false, false},  // ready at once
          {19.5, "CastOff", true, false}}},
        {"Dark Torvane", "scenes/torvane.json", "Torvane", "Torvane", "DarkTorvane",
         "0.5 click CharacterDarkTorvane\n1.5 click TorvaneHenshinButton\n2.5 click TorvaneHenshinButton\n"
         "4.0 click TorvaneHorn\n5.0 click TorvaneHorn\n",
         {{1.0, "Kid", false, false}, {3.0, "Armour", false, false}, {5.5, "CastOff", false, false}}},
        {"Nettrak", "scenes/nettrak.json", "Nettrak", "Nettrak", "Nettrak",
         "0.5 click CharacterNettrak\n2.0 click NettrakPellixButton\n7.0 click NettrakPellixButton\n"
         "8.5 click NettrakFendraHandle\n9.0 click NettrakPellixTailButton\n14.0 click NettrakFendraHandle\n"
         "15.0 click NettrakFendraHandle\n16.0 click NettrakPellixTailButton\n17.0 click NettrakPellixTailButton\n"
         "19.0 click NettrakFendraHandle\n22.0 click NettrakFendraHandle\n"
         // In clock-up: the clock-up slash, then the sword spent once it is over.
         "23.0 click NettrakPellixTailButton\n23.5 click NettrakPellixTailButton\n24.5 click ClockUpButton\n"
         "25.0 click NettrakFendraHandle\n28.0 click ClockUpButton\n29.0 click NettrakFendraHandle\n",
         {{1.0, "Kid", false, false},
          {7.5, "Armour", false, false},
          {8.7, "Armour", false, false},    // a plain slash is no finisher
          {12.0, "Armour", false, false},   // casting off
          {14.5, "CastOff", false, false},  // the handle completes it
          {15.2, "CastOff", false, false},
          {19.2, "CastOff", true, false},   // the slash finisher
          {22.2, "CastOff", false, false},  // a plain slash after it
          {24.7, "CastOff", false, true},
          {25.2, "CastOff", true, true},    // the clock-up slash: the kill panel gives way to the slash panel
          {28.2, "CastOff", false, false},
          {29.2, "CastOff", false, false}}},  // spent
        {"The Vespral", "scenes/vespral.json", "Vespral", "Vespral", "Vespral",
         "0.5 click CharacterTheVespral\n1.0 click SummonButton\n5.5 click VespralWing\n14.0 click VespralWing\n"
         "22.0 click CastOffButton\n28.0 click PelgrinStringButton\n30.0 click PelgrinStringButton\n"
         "34.0 click ClockUpButton\n35.0 click PelgrinStringButton\n36.0 click PelgrinStringButton\n",
         {{1.0, "Kid", false, false},
          {5.0, "Kid", false, false},
          {6.0, "Armour", false, false},
          {14.5, "Armour", false, false},  // standby
          {22.5, "CastOff", false, false},
          {28.5, "CastOff", false, false},  // charged
          {30.2, "CastOff", true, false},   // fired
          {34.5, "CastOff", false, true},
          {36.2, "CastOff", true, false}}},  // fired in clock-up, which ends it
        {"Dunmere", "scenes/vespral.json", "Vespral", "Vespral", "Dunmere",
         "0.5 click CharacterDunmere\n1.0 click SummonButton\n4.5 click VespralWing\n6.0 click ClockUpButton\n"
         "7.0 click ClockUpButton\n13.0 click VespralWing\n15.0 click VespralWing\n",
         // The rivals transform straight into their cast-off form: their armour's picture.
         {{1.0, "Kid", false, false},
          {5.0, "Armour", false, false},
          {6.5, "Armour", false, true},
          {13.5, "Armour", false, false},
          {15.2, "Armour", true, false},
          {18.0, "Armour", false, false}}},
        // The other rivals: each card dresses the figure in its own pictures.
        {"Lumeth", "scenes/vespral.json", "Vespral", "Vespral", "Lumeth",
         "0.5 click CharacterLumeth\n1.0 click SummonButton\n4.5 click VespralWing\n13.0 click VespralWing\n15.0 click VespralWing\n",
         {{1.0, "Kid", false, false}, {5.0, "Armour", false, false}, {15.2, "Armour", true, false}}},
        {"Brontal", "scenes/vespral.json", "Vespral", "Vespral", "Brontal",
         "0.5 click CharacterBrontal\n1.0 click SummonButton\n4.5 click VespralWing\n6.0 click ClockUpButton\n",
         {{1.0, "Kid", false, false}, {5.0, "Armour", false, false}, {6.5, "Armour", false, true}}},
    };
    return all;
}

class HeroTest : public ts::testing::SceneTest, public ::testing::WithParamInterface<Road> {};

TEST_P(HeroTest, TheFigureWearsTheLookOfEachMomentOfTheRoad) {
    const Road& road = GetParam();
    ASSERT_EQ(ts::load_scene_file(engine, source_file(road.file), road.scene), "");
    auto parsed = ts::parse_script(road.script, road.name, *engine.scene());
    ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
    ts::queue_script(engine, parsed.script);
    const std::string hero = std::string("Canvas/") + road.gadget + "/Hero/";
    const std::string pictures = std::string("Hero") + road.character;
    auto drawn = [&](const std::string& path) {
        const ts::Object* o = find(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->active_in_hierarchy();
    };
    for (const Look& look : road.looks) {
        run_until(look.at);
        SCOPED_TRACE(std::to_string(look.at) + " s");
        for (const char* form : {"Kid", "Armour", "CastOff"}) {
            EXPECT_EQ(drawn(hero + form), std::string(form) == look.form) << form;
        }
        EXPECT_EQ(drawn(hero + "Power"), look.power);
        // Only the character's own pictures, in every look.
        for (const char* form : {"Kid", "Armour", "CastOff", "Power"}) {
            const std::string suffix = std::string(form) == "Kid" ? "" : form;
            const ts::Object* group = find(hero + form);
            ASSERT_NE(group, nullptr);
            for (const auto& p : group->children()) {
                EXPECT_EQ(p->shown(), p->name() == pictures + suffix) << p->path();
            }
        }
        bool clock_up = drawn("Canvas/ORVA/KillCountPanel/HeroClockUp/" + pictures + "ClockUp");
        if (const ts::Object* slash = find(std::string("Canvas/") + road.gadget + "/PelgrinSlashUI/HeroClockUp/" + pictures + "ClockUp"))
            clock_up = clock_up || slash->active_in_hierarchy();
        EXPECT_EQ(clock_up, look.clock_up);
    }
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Roads, HeroTest, ::testing::ValuesIn(roads()), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

}  // namespace
