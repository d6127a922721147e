// The spoken lines of the static site: every speech clip of every scene of a build list,
// rendered by espeak-ng as `toysim serve` renders them (app/speech.h), into
// OUT_DIR/KEY.wav under the key the page asks for (speech/KEY.wav). Lines already in the
// speech cache are copied from there.
//
//   toysim_web_speech BUILD_LIST OUT_DIR [CACHE_DIR]
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>

#include "session/scene_description.h"
#include "app/speech.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: toysim_web_speech BUILD_LIST OUT_DIR [CACHE_DIR]\n";
        return 2;
    }
    const ts::BuildListResult build = ts::load_build_list(argv[1]);
    if (!build.ok()) {
        for (const auto& i : build.issues) std::cerr << i.line() << '\n';
        return 1;
    }
    // The lines exactly as the page's scene description names them.
    std::set<std::pair<std::string, std::string>> lines;
    for (const auto& entry : build.list.scenes) {
        ts::Engine engine;
        ts::SceneLoadResult loaded = ts::build_scene_from_file(engine, entry.path, entry.name);
        if (!loaded.ok()) {
            std::cerr << loaded.error() << '\n';
            return 1;
        }
        engine.replace_scene(std::move(loaded.scene));
        ts::session::describe_scene(engine, [&lines](const std::string& text, const std::string& voice) {
            lines.emplace(text, voice);
            return std::string();
        });
    }

    std::error_code ec;
    fs::create_directories(argv[2], ec);
    if (!fs::is_directory(argv[2], ec)) {
        std::cerr << "toysim_web_speech: cannot make " << argv[2] << '\n';
        return 1;
    }
    ts::app::SpeechCache cache(argc > 3 ? argv[3] : ts::app::default_speech_cache_dir());
    for (const auto& [text, voice] : lines) {
        const ts::app::SpeechCache::Result r = cache.render(text, voice);
        if (!r.file) {
            std::cerr << "toysim_web_speech: \"" << text << "\" (" << voice << "): " << r.error << '\n';
            return 1;
        }
        const fs::path to = fs::path(argv[2]) / (ts::app::SpeechCache::key(text, voice) + ".wav");
        std::string bytes;
        if (std::string why = ts::app::SpeechCache::read(*r.file, bytes); !why.empty()) {
            std::cerr << "toysim_web_speech: " << why << '\n';
            return 1;
        }
        {
            std::ofstream out(to, std::ios::binary | std::ios::trunc);
            if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) ec = std::make_error_code(std::errc::io_error);
        }
        // The cache is private; the site's copy is read by whatever user the web server is.
        if (!ec) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                                 fs::perm_options::replace, ec);
        if (ec) {
            std::cerr << "toysim_web_speech: cannot write " << to.string() << ": " << ec.message() << '\n';
            return 1;
        }
    }
    std::cout << lines.size() << " spoken lines in " << argv[2] << '\n';
    return 0;
}
