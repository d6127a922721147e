// The timeline printer: numbers as printf would print them, strings escaped as Value's
// JSON, both formats' columns and lines, over values where a faster path could drift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "platform/timeline.h"

namespace ts {
namespace {

// The reference answer comes from the C library itself. The longest text asked for is 1e300 under
// "%.3f": 301 digits, a point and three decimals, 305 characters, which fits in 512. snprintf
// would cut off anything longer without a word.
std::string printf_of(const char* format, double d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, d);
    return buf;
}

TEST(TimelineTest, NumbersAreWhatPrintfPrints) {
    // Chosen where rounding is delicate. 0.0625 is an exact tie at three decimals and prints as
    // 0.062, while 12345675.0 has one digit too many for "%.7g" and turns into 1.234568e+07.
    std::vector<double> values = {0.0, -0.0, 0.0005, 0.0015, 0.0625, 1e-5, 2.5e-7, 0.3, 1.0 / 3, 123456.5, 1234567.5,
                                  12345675.0, 1e16, 1e21, 5e-324, 1e300, -1.5, 0.1f, 0.7f, 36.0 / 120, 1e7 - 0.0005};
    // The seed is fixed, so a value that fails comes back on the next run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Three families: floats widened to double, which carry digits beyond seven places; whole
        // thousandths such as 1234.567; and integers divided by powers of two, which hit exact
        // ties (1 / 16 = 0.0625).
        values.push_back(static_cast<double>(static_cast<float>(std::uniform_real_distribution<double>(-1e4, 1e4)(random))));
        values.push_back(static_cast<double>(random() % 10'000'000) / 1000.0);
        values.push_back(std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 40)));
    }
    for (double d : values) {
        // ASSERT stops at the first mismatch instead of reporting thousands, and "%.17g" names the
        // failing double exactly.
        ASSERT_EQ(timeline_value(Value(d)), printf_of("%.7g", d)) << printf_of("%.17g", d);
        ASSERT_EQ(timeline_json(d, 7, "k", "", {}), "{\"t\":" + printf_of("%.3f", d) + ",\"frame\":7,\"kind\":\"k\",\"target\":\"\"}")
            << printf_of("%.17g", d);
    }
    // JSON has no spelling for these two, so here the printer departs from printf on purpose.
    EXPECT_EQ(timeline_value(Value(std::nan(""))), "null");
    EXPECT_EQ(timeline_value(Value(INFINITY)), "null");
    // This is -(2^53 + 1), which no double can hold: an integer sent through the double path would
    // lose its last digits.
    EXPECT_EQ(timeline_value(Value(std::int64_t{-9007199254740993})), "-9007199254740993");
}

TEST(TimelineTest, TextsAreEscapedAsValueJsonEscapesThem) {
    // The last text needs its explicit length, as a plain literal would end at the NUL.
    const std::vector<std::string> texts = {"", "plain", "Canvas/Torvane/Horn#Button", "quote \" and \\ back", "\n\r\t\b\f\x01\x1f",
                                            "long text without any escape at all, well past eight bytes",
                                            "twelve bytes\"then a quote", "\xe5\xa4\xa9 utf-8 \xff bad byte", std::string("nul\0in", 6)};
    for (const auto& t : texts) {
        EXPECT_EQ(timeline_value(Value(t)), Value(t).to_json());
        // The same text serves as key and as list entry, so both places must escape it alike.
        const ValueMap m{{t, Value(ValueList{Value(t), Value(1), Value(true), Value()})}};
        EXPECT_EQ(timeline_value(Value(m)), "{" + Value(t).to_json() + ":[" + Value(t).to_json() + ",1,true,null]}");
    }
}

TEST(TimelineTest, BothFormatsWriteTheirColumnsAndLines) {
    std::ostringstream text, jsonl;
    {
        // The 10 is the width of the target column: "-" is padded to it, and a longer target
        // pushes its details to the right.
        TimelinePrinter t(text, TimelineFormat::Text, 10);
        TimelinePrinter j(jsonl, TimelineFormat::Jsonl);
        t.header();
        for (TimelinePrinter* p : {&t, &j}) {
            p->effect(Effect{0.3, 36, 1, EffectKind::Anim, "Canvas/LED", payload::Anim{"Blink"}});
            // A payload key "t" would clash with the time in JSON, so there it becomes
            // "payload.t"; the text format keeps "t".
            p->input(0.3, 36, "Canvas/LED", ValueMap{{"input", "click"}, {"t", 2.5f}});
            p->effect(Effect{0.3, 36, 2, EffectKind::Hide, "Canvas/Ünï", {}});
            p->input(12345.6785, 1481361, "", ValueMap{{"input", "click"}, {"line", 3}});
            p->effect(Effect{12345.6785, 1481361, 3, EffectKind::Tint, "A/Very/Long/Path/Indeed", payload::Tint{Color{1.0f, 0.5f, 0.25f, 1.0f}}});
        }
        EXPECT_EQ(text.str().find("anim"), std::string::npos) << "lines wait for a flush";
        // Only t is flushed by hand. The lines of j must reach the stream when the scope ends, and
        // those of t must not come twice.
        t.flush();
    }
    EXPECT_EQ(text.str(),
              "        t    frame  kind                 target      details\n"
              "    0.300       36  anim                 Canvas/LED  state=\"Blink\"\n"
              "    0.300       36  input                Canvas/LED  input=\"click\" t=2.5\n"
              "    0.300       36  hide                 Canvas/Ünï\n"
              "12345.678  1481361  input                -           input=\"click\" line=3\n"
              "12345.678  1481361  tint                 A/Very/Long/Path/Indeed  color=[1,0.5,0.25,1]\n");
    EXPECT_EQ(jsonl.str(),
              "{\"t\":0.300,\"frame\":36,\"kind\":\"anim\",\"target\":\"Canvas/LED\",\"state\":\"Blink\"}\n"
              "{\"t\":0.300,\"frame\":36,\"kind\":\"input\",\"target\":\"Canvas/LED\",\"input\":\"click\",\"payload.t\":2.5}\n"
              "{\"t\":0.300,\"frame\":36,\"kind\":\"hide\",\"target\":\"Canvas/Ünï\"}\n"
              "{\"t\":12345.678,\"frame\":1481361,\"kind\":\"input\",\"target\":\"\",\"input\":\"click\",\"line\":3}\n"
              "{\"t\":12345.678,\"frame\":1481361,\"kind\":\"tint\",\"target\":\"A/Very/Long/Path/Indeed\",\"color\":[1,0.5,0.25,1]}\n");
}

TEST(TimelineTest, LongRunsAreWrittenInBlocksAndWhole) {
    std::ostringstream out;
    std::string expected;
    {
        TimelinePrinter p(out, TimelineFormat::Jsonl);
        for (int i = 0; i < 5000; ++i) {
            const Effect e{i / 120.0, i, 0, EffectKind::SoundPlay, "Canvas/P" + std::to_string(i % 7), payload::Sound{"Beep"}};
            p.effect(e);
            expected += timeline_json(e.time, e.frame, name(e.kind), e.target, e.payload) + "\n";
        }
        // Part of the output has arrived and part still waits; the rest must follow when p is
        // destroyed.
        EXPECT_GT(out.str().size(), 0u);
        EXPECT_LT(out.str().size(), expected.size());
    }
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
}  // namespace ts
