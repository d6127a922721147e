// JSON text to Values: the quick reading of well-formed text gives exactly what the
// library's reading gives, and every fault is named as the library names it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/mman.h>

#include "platform/json_value.h"

namespace ts {
namespace {

// Equal kinds and contents, doubles bit for bit (so -0.0 and 0.0 differ).
bool same(const Value& a, const Value& b) {
    // After this check both values hold the same kind, so testing a alone picks the branch for b
    // too. An integer 1 and a float 1.0 already differ here.
    if (a.v.index() != b.v.index()) return false;
    if (a.is_float()) {
        const double x = a.as_number(), y = b.as_number();
        // Comparing bytes also makes a NaN equal to an identical NaN, which == would not.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_list()) {
        // Sizes are compared first so that the loop can index b as far as it indexes a. Recursing,
        // rather than using == on the whole list, keeps the bitwise comparison for doubles at any
        // depth.
        if (a.as_list().size() != b.as_list().size()) return false;
        for (std::size_t i = 0; i < a.as_list().size(); ++i)
            if (!same(a.as_list()[i], b.as_list()[i])) return false;
        return true;
    }
    if (a.is_map()) {
        if (a.as_map().size() != b.as_map().size()) return false;
        // Members are compared by position, so key order counts: {"a":1,"b":2} and {"b":2,"a":1}
        // are not the same.
        for (std::size_t i = 0; i < a.as_map().size(); ++i)
            if (a.as_map()[i].first != b.as_map()[i].first || !same(a.as_map()[i].second, b.as_map()[i].second)) return false;
        return true;
    }
    return a == b;
}

// Returns true when the text was well-formed.
bool reads_as_library(const std::string& text) {
    // Each reading gets its own error, so that a fault from one cannot be mistaken for a fault
    // from another. The library's reading is the reference for the other two.
    JsonError fast_error, library_error;
    const auto fast = parse_json(text, &fast_error);
    const auto library = parse_json_by_library(text, &library_error);
    // The node tree too, which the scene loader reads.
    JsonError tree_error;
    const auto tree = JsonTree::parse(text, &tree_error);
    // These checks do not stop the function, so a mismatch is reported and the remaining texts
    // still run. The cut to 200 characters keeps the message short when a text is a whole scene.
    EXPECT_EQ(fast.has_value(), library.has_value()) << text.substr(0, 200);
    EXPECT_EQ(tree.has_value(), library.has_value()) << text.substr(0, 200);
    if (fast && library) {
        EXPECT_TRUE(same(*fast, *library)) << text.substr(0, 200);
        // A missing tree has already been reported above; this only avoids reading an empty
        // result.
        if (tree) {
            EXPECT_TRUE(same(tree->root().to_value(), *library)) << text.substr(0, 200);
        }
        return true;
    }
    // Reached when the quick reading or the library's found a fault. Path and message must both
    // match exactly, so wording changed in one reader has to change in the others.
    EXPECT_EQ(fast_error.path, library_error.path) << text.substr(0, 200);
    EXPECT_EQ(fast_error.message, library_error.message) << text.substr(0, 200);
    EXPECT_EQ(tree_error.path, library_error.path) << text.substr(0, 200);
    EXPECT_EQ(tree_error.message, library_error.message) << text.substr(0, 200);
    return false;
}

TEST(JsonValueTest, EdgeCasesReadAsTheLibraryReadsThem) {
    const std::vector<std::string> texts = {
        "", " ", "0", "-0", "-0.0", "01", "1.", ".5", "-", "1e", "1e+", "1E2", "2.5e-3", "1e400", "-1e400", "1e-400", "4.9e-324",
        "0.1", "0.30000000000000004", "123456789012345", "1234567890123456789", "9223372036854775807", "9223372036854775808",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1.7976931348623157e308",
        "3.14159265358979323846", "1000000000000000000000000e-10", "0.000000000000000000001", "[1,2,3.5,-4e2]",
        "true", "false", "null", "tru", "nul", "[true false]", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "{} {}", "[] x",
        "\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u0000\"", "\"\\u00e9\\u20ac\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"",
        "\"\\ude00\"", "\"\\ud83dx\"", "\"\\uD83D\\uDE00\"", "\"\\u12\"", "\"\\x\"", "\"tab\there\"", "\"new\nline\"",
        "\"\xc3\xa9\"", "\"\xc3\"", "\"\xe2\x82\xac\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf0\x9f\x98\x80\"",
        "\"\xf4\x90\x80\x80\"", "\"\xc0\xaf\"", "\"\xff\"", "\xef\xbb\xbf{}", "\"unterminated",
        "{\"a\":1,\"a\":2}", "{\"a\":{\"b\":1,\"b\":2}}", "{\"$comment\":1,\"$comment\":2,\"x\":3}",
        "{\"$schema\":{\"a\":1,\"a\":2},\"x\":[{\"$comment\":[]}]}", "{\"\":1,\"\":2}", "[{\"x\":1},{\"x\":1}]",
        "{\"$sch\\u0065ma\":\"\\u00e9\",\"x\":\"\\u00e8\"}", "{\"x\\n\":1,\"x\\u000a\":2}",
        std::string(128, '[') + std::string(128, ']'), std::string(129, '[') + std::string(129, ']'),
        "{\"$comment\":" + std::string(200, '[') + std::string(200, ']') + "}", " \t\r\n[ \t\r\n1 \t\r\n] \t\r\n",
        std::string("[1,\0]", 5), "[1]\x01"};
    // The result is ignored, as a text of either sort is welcome here; the checks inside do the
    // work.
    for (const auto& t : texts) reads_as_library(t);

    // A large object: a key given twice is found without comparing every pair.
    std::string big = "{";
    // Leaves a comma after k19999, so that either ending below completes the object.
    for (int i = 0; i < 20000; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    EXPECT_TRUE(reads_as_library(big + "\"last\":0}"));
    // The loop has already written k7, so this ending gives it twice and the text must be refused.
    EXPECT_FALSE(reads_as_library(big + "\"k7\":0}"));
}

// Offsets in the node tree are 32 bits: a larger document is refused before a byte of it
// is read (here pages that are never touched).
TEST(JsonValueTest, TheNodeTreeRefusesADocumentOf4GiB) {
    // This is 4294967295 bytes, one short of 4 GiB, so a document of exactly this size is already
    // refused.
    const std::size_t size = std::size_t{UINT32_MAX};
    // Only address space is taken: the pages are private, anonymous and read-only, and no swap is
    // reserved for them.
    void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    JsonError error;
    EXPECT_FALSE(JsonTree::parse(std::string_view(static_cast<const char*>(pages), size), &error));
    EXPECT_EQ(error.path, "$");
    EXPECT_EQ(error.message, "a JSON document is limited to 4 GiB");
    // The checks since the mapping was made do not return early, so a failed one still reaches
    // this release.
    munmap(pages, size);
}

// Small random changes to the shipped scenes: numbers, texts and structure, well-formed
// and not.
TEST(JsonValueTest, ChangedScenesReadAsTheLibraryReadsThem) {
    const std::filesystem::path scenes = std::filesystem::path(TOYSIM_SOURCE_DIR) / "scenes";
    std::vector<std::string> sources;
    for (const char* name : {"demo.json", "menu.json", "widgets.json"}) {
        // Binary mode keeps the bytes as they are on disk, with no translation of line ends.
        std::ifstream in(scenes / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back(text.str());
    }
    const std::vector<std::string> pieces = {"\"", "\\", "\\u00e9", "\\ud83d\\ude00", "\\ud800", "\xc3\xa9", "\xe2\x82", "\xed\xa0\x80",
                                             "1e400", "-0", "01", "0.1", "12345678901234567890", "9.999999999999999e22", "1e23", "2.5E-7",
                                             "{}", "[]", "null", ",", ":", "}", "]", "\"$comment\": [1, {\"a\": 2}], ", "\"x\": 1, \"x\": 2, ",
                                             "\t", std::string(1, '\0'), "\x1f"};
    // The fixed seed repeats the same draws on each run. The numbers made in case 2 may still
    // differ between standard libraries, which are free to choose how the distribution uses its
    // draws.
    std::mt19937 random(15);
    int well_formed = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string t = sources[random() % sources.size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            // Drawn anew for each change because the last one may have altered the length. Three
            // erases remove at most 24 bytes, so a source must be longer than that for the divisor
            // to stay above zero.
            const std::size_t at = random() % t.size();
            switch (random() % 4) {
                case 0: t.insert(at, pieces[random() % pieces.size()]); break;
                case 1: t.erase(at, 1 + random() % 8); break;
                case 2: {
                    // Replaces a number with another of a random shape, keeping the text well-formed.
                    const std::size_t d = t.find_first_of("0123456789", at);
                    // Leaves only the switch: this change is skipped and the next one goes on.
                    if (d == std::string::npos) break;
                    const std::size_t e = t.find_first_not_of("0123456789.eE+-", d);
                    std::uniform_real_distribution<double> mantissa(-1, 1);
                    char n[64];
                    // The exponent runs from -30 to 29. The cast comes before the subtraction
                    // because a draw of 0 less 30 would wrap round in unsigned arithmetic.
                    // Seventeen digits are enough to give back any double exactly; six give a
                    // shorter, rounded decimal.
                    std::snprintf(n, sizeof n, random() % 2 ? "%.17g" : "%.6g", mantissa(random) * std::pow(10.0, static_cast<int>(random() % 60) - 30));
                    // When the number runs to the end of the text, e is npos and the replacement
                    // simply takes the rest.
                    t.replace(d, e - d, n);
                    break;
                }
                default: {
                    // Replaces the inside of a text with escapes and UTF-8.
                    const std::size_t q = t.find('"', at);
                    if (q == std::string::npos) break;
                    // The choice goes by the number of the text, so all such insertions in one
                    // text are of the same sort.
                    t.insert(q + 1, i % 2 ? "\\u00e9\\n\xe2\x82\xac" : "\\\"\\/\\t");
                }
            }
        }
        // Adds one for a well-formed text and nothing otherwise; the malformed ones have had their
        // faults compared.
        well_formed += reads_as_library(t);
    }
    EXPECT_GT(well_formed, 300) << "enough changed texts stay well-formed to compare values";
}

}  // namespace
}  // namespace ts
