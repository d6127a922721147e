// The served timeline picture: whatever a session does, it keeps its latest marks and
// inputs only, and its size stays within its bound.
#include <sstream>

#include "app/serve_hub.h"
#include "app_support.h"

namespace ts::testing {
namespace {

TEST(ServedPicture, AFloodOfInputsKeepsTheLatestOnes) {
    session::TimelineSvg picture(app::Hub::kPictureMarks);
    picture.effect(Effect{0.0, 0, 1, EffectKind::Show, "Canvas/A", {}});
    for (int i = 0; i < 100'000; ++i) picture.input(i * 0.001, "click", "Canvas/Title");
    EXPECT_EQ(picture.marks(), 1u);
    EXPECT_EQ(picture.inputs(), app::Hub::kPictureMarks);
    std::ostringstream out;
    picture.write(out, "t");
    EXPECT_NE(out.str().find(">99 s<"), std::string::npos) << "the latest inputs are drawn";
}

TEST(ServedPicture, ItsSizeHasABoundAtTheLongestTextsAndTheLongestSpan) {
    // Every text as long as it can be and made of characters that escaping makes longest.
    const std::string quotes(5000, '"');
    session::TimelineSvg picture(app::Hub::kPictureMarks);
    for (std::size_t i = 0; i < app::Hub::kPictureMarks + 10; ++i) {
        const double t = static_cast<double>(i) * 3600.0;  // marks an hour apart: a span of months
        const std::string target = "Canvas/" + std::to_string(i) + quotes;
        picture.effect(Effect{t, static_cast<std::int64_t>(i), i, EffectKind::Text, target, payload::Text{quotes}});
        picture.input(t, "drag 0.5", target);
    }
    std::ostringstream out;
    picture.write(out, quotes, 1e9);
    EXPECT_LE(out.str().size(), app::Hub::kPictureBytes);
    EXPECT_EQ(out.str().compare(out.str().size() - 7, 7, "</svg>\n"), 0);
}

}  // namespace
}  // namespace ts::testing
