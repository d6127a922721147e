// The scene author's guide (docs/authoring.md) as its reader follows it: every file it
// gives is saved, every change it shows is made, every command is run where it stands
// in the guide and must print what the guide shows, and every piece of JSON must be part
// of the finished file. A guide that drifts from the engine fails here.
//
// The guide marks its blocks with a comment on the line before the fence:
//   <!-- file: NAME -->      the block is the file NAME, from here on
//   <!-- part of: NAME -->   the block is a piece of the last version of NAME
//   <!-- change: NAME -->    a diff of NAME ("-", "+" and " " lines) for the next console block only
// and ```console blocks hold "$ toysim ..." lines, each followed by its output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/app_support.h"
#include "app/commands.h"
#include "platform/json_value.h"

namespace ts::testing {
namespace {

struct Block {
    int line = 0;      // of the opening fence, counted from 1
    std::string info;  // after the fence: json, console, diff ...
    std::string tag;   // file, part of, change, or ""
    std::string name;  // the tag's file name
    std::string text;
};

std::vector<Block> blocks_of(const std::string& guide) {
    std::vector<Block> blocks;
    std::istringstream in(guide);
    std::string line, comment;
    Block* open = nullptr;
    for (int n = 1; std::getline(in, line); ++n) {
        if (open) {
            if (line == "```") open = nullptr;
            else open->text += line + "\n";
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            Block b;
            b.line = n;
            b.info = line.substr(3);
            if (comment.rfind("<!-- ", 0) == 0 && comment.size() > 9) {
                const std::string inside = comment.substr(5, comment.size() - 9);
                const auto colon = inside.find(": ");
                if (colon != std::string::npos) {
                    b.tag = inside.substr(0, colon);
                    b.name = inside.substr(colon + 2);
                }
            }
            blocks.push_back(std::move(b));
            open = &blocks.back();
        }
        comment = line;
    }
    EXPECT_EQ(open, nullptr) << "a block of the guide is not closed";
    return blocks;
}

std::string guide_text() {
    std::ifstream in(source_dir() + "/docs/authoring.md");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every member of an object and every element of a list (in order, not necessarily
// next to each other) in `whole`, down to equal values.
bool part_of(const Value& piece, const Value& whole) {
    if (piece.is_map() && whole.is_map()) {
        for (const auto& [k, v] : piece.as_map()) {
            const Value* w = whole.find(k);
            if (!w || !part_of(v, *w)) return false;
        }
        return true;
    }
    if (piece.is_list() && whole.is_list()) {
        std::size_t j = 0;
        for (const auto& e : piece.as_list()) {
            while (j < whole.as_list().size() && !part_of(e, whole.as_list()[j])) ++j;
            if (j == whole.as_list().size()) return false;
            ++j;
        }
        return true;
    }
    return piece == whole;
}

bool found_in(const Value& piece, const Value& whole) {
    if (part_of(piece, whole)) return true;
    if (whole.is_list())
        for (const auto& e : whole.as_list())
            if (found_in(piece, e)) return true;
    if (whole.is_map())
        for (const auto& [_, v] : whole.as_map())
            if (found_in(piece, v)) return true;
    return false;
}

// The file with the diff made: its "-" and " " lines must stand once in the file, as one run.
std::string changed(const std::string& file, const Block& diff) {
    std::string before, after;
    std::istringstream in(diff.text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) line = " ";
        const std::string body = line.substr(1) + "\n";
        if (line[0] != '+') before += body;
        if (line[0] != '-') after += body;
        EXPECT_TRUE(line[0] == '+' || line[0] == '-' || line[0] == ' ') << "docs/authoring.md:" << diff.line << ": a diff line starts with +, - or a space";
    }
    const auto at = file.find(before);
    if (at == std::string::npos || file.find(before, at + 1) != std::string::npos) {
        ADD_FAILURE() << "docs/authoring.md:" << diff.line << ": the lines it changes are not once in " << diff.name << ":\n" << before;
        return file;
    }
    return file.substr(0, at) + after + file.substr(at + before.size());
}

// Runs the command as a shell in `dir` would: stdout, then stderr.
std::string run(const std::string& command, const std::filesystem::path& dir) {
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ostringstream out, err;
    std::istringstream in;
    app::toysim_main(static_cast<int>(argv.size()), argv.data(), out, err, in);
    std::filesystem::current_path(cwd);
    return out.str() + err.str();
}

TEST(AuthoringGuide, EveryPieceOfJsonIsPartOfTheFinishedFile) {
    const auto blocks = blocks_of(guide_text());
    std::map<std::string, Value> last;
    for (const auto& b : blocks)
        if (b.tag == "file" && b.info == "json") {
            auto v = parse_json(b.text);
            ASSERT_TRUE(v) << "docs/authoring.md:" << b.line << ": not JSON";
            last[b.name] = *v;
        }
    int pieces = 0;
    for (const auto& b : blocks) {
        if (b.info != "json" || b.tag == "file") continue;
        ASSERT_EQ(b.tag, "part of") << "docs/authoring.md:" << b.line << ": a JSON block is a file or a part of one";
        ASSERT_TRUE(last.count(b.name)) << "docs/authoring.md:" << b.line << ": no file " << b.name;
        // A member on its own ("onClick": [...]) is read as an object of that one member.
        auto piece = parse_json(b.text);
        if (!piece) piece = parse_json("{" + b.text + "}");
        ASSERT_TRUE(piece) << "docs/authoring.md:" << b.line << ": not JSON";
        EXPECT_TRUE(found_in(*piece, last[b.name])) << "docs/authoring.md:" << b.line << ": not part of the last " << b.name << ":\n" << b.text;
        ++pieces;
    }
    EXPECT_GE(pieces, 10);
}

TEST(AuthoringGuide, EveryCommandPrintsWhatTheGuideShows) {
    const TempDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path("x")).parent_path();
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> undo;  // files a change altered, for the next console block
    int commands = 0;
    for (const auto& b : blocks_of(guide_text())) {
        if (b.tag == "file") {
            files[b.name] = b.text;
            dir.write(b.name, b.text);
        } else if (b.tag == "change") {
            ASSERT_TRUE(files.count(b.name)) << "docs/authoring.md:" << b.line << ": no file " << b.name << " yet";
            undo[b.name] = files[b.name];
            dir.write(b.name, changed(files[b.name], b));
        } else if (b.info == "console") {
            std::istringstream in(b.text);
            std::string line, command, expected;
            int at = 0;
            auto finish = [&] {
                if (command.empty()) return;
                EXPECT_EQ(run(command, folder), expected) << "docs/authoring.md:" << at << ": $ " << command;
                ++commands;
            };
            for (int n = b.line + 1; std::getline(in, line); ++n) {
                if (line.rfind("$ ", 0) == 0) {
                    finish();
                    command = line.substr(2);
                    expected.clear();
                    at = n;
                    ASSERT_EQ(command.rfind("toysim ", 0), 0u) << "docs/authoring.md:" << n << ": only toysim commands are run";
                } else {
                    expected += line + "\n";
                }
            }
            finish();
            for (const auto& [name, text] : undo) dir.write(name, text);
            undo.clear();
        }
    }
    EXPECT_TRUE(undo.empty()) << "a change that no command uses";
    EXPECT_GE(commands, 15);
}

}  // namespace
}  // namespace ts::testing
