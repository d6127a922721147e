/*
 * Turns saves of watched files into checks, fault reports and, where the playing scene is touched
 * and the checks found no error, a reload. The thread in run() waits on the file watcher and hands
 * the changed names to saved(), which checks, updates faults_, has follow() read the lists again
 * and then reports or calls reload(). File names are relative to the scenes folder in scenes_ and
 * images_, but full paths in faults_ and the checks. These members have no lock: open() comes
 * before start(), and afterwards they belong to the watch thread.
 */
#include "app/serve_watch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/json_value.h"
#include "session/scene_check.h"

namespace ts::app {

namespace fs = std::filesystem;

namespace {

bool has(const std::vector<std::string>& list, const std::string& x) { return std::find(list.begin(), list.end(), x) != list.end(); }

std::string seconds(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", t);
    return buf;
}

Value texts(const std::vector<std::string>& items) {
    ValueList list;
    for (const auto& i : items) list.emplace_back(i);
    return Value(std::move(list));
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// The pictures a scene file's sprites name, relative to its folder; none when it does not read.
std::optional<std::vector<std::string>> pictures_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // The whole file is read before parsing. A file caught half written usually fails to parse and
    // takes the nullopt way out, which follow() treats differently from an empty list.
    const std::string bytes = std::move(text).str();
    const auto doc = JsonTree::parse(bytes);
    if (!doc) return std::nullopt;
    std::vector<std::string> out;
    // A node that is not there has no members to look into.
    const auto root = doc->root();
    const auto assets = root.is_map() ? root.find("assets") : JsonTree::Node();
    const auto sprites = assets.valid() && assets.is_map() ? assets.find("sprites") : JsonTree::Node();
    // A document that parses but has no list of sprites is an answer too: an empty list, which
    // makes follow() drop the pictures the scene named before.
    if (!sprites.valid() || !sprites.is_list()) return out;
    for (const auto& s : sprites.elements()) {
        const auto image = s.is_map() ? s.find("image") : JsonTree::Node();
        if (image.valid() && image.is_string()) out.emplace_back(image.as_string());
    }
    return out;
}

}  // namespace

ServeWatch::ServeWatch(const ServeOptions& options, Host host) : options_(options), host_(std::move(host)), files_(options.scenes) {}

// A std::thread that is destroyed while joinable ends the program, so the destructor goes through
// stop(), which joins it.
ServeWatch::~ServeWatch() { stop(); }

// By the rules of std::filesystem an absolute `rel` replaces the folder instead of being appended
// to it, so names are put to files_.refused() before their files are opened.
std::string ServeWatch::path_of(const std::string& rel) const { return (fs::path(options_.scenes) / rel).string(); }

std::string ServeWatch::open() {
    std::string fallback;
    if (std::string why = files_.open(options_.watch_poll, &fallback); !why.empty()) return "--watch: " + why;
    // A filled `fallback` is no failure: watching goes on by polling, and the reason is merely
    // logged.
    if (!fallback.empty()) host_.log("toysim serve: --watch: " + fallback + "; the files are polled instead");
    // Opened only inside the scenes folder: a build list that leads out of it is refused.
    const Checked outside = check_build_list();
    // Picks out the refusal made in check_build_list() by a piece of its message, so the two
    // wordings must change together. Other errors in the build list do not stop the start; they
    // can be mended while the watch runs.
    for (const auto& i : outside.issues)
        if (!i.warning && i.message.find("toysim serve --watch") != std::string::npos) return "--watch: " + i.line();
    follow(true);
    return {};
}

void ServeWatch::follow(bool log_refusals) {
    BuildListResult build = load_build_list(path_of("build.json"));
    // A build list that does not load leaves scenes_ as it was, so the scenes known last stay
    // watched while the list is being mended.
    if (build.ok()) {
        scenes_.clear();
        for (const auto& e : build.list.scenes)
            if (files_.refused(e.file).empty()) scenes_.push_back(e.file);
    }
    std::map<std::string, std::vector<std::string>> images;
    std::vector<std::string> files{"build.json"};
    for (const auto& scene : scenes_) {
        files.push_back(scene);
        const auto read = pictures_of(path_of(scene));
        // A scene that does not read keeps the pictures it named last.
        auto& list = images[scene];
        if (read) {
            const fs::path folder = fs::path(scene).parent_path();
            // A picture's name counts from its scene's folder: "art/b.png" in "levels/a.json"
            // becomes "levels/art/b.png", the form that saved() looks for among the changed names.
            for (const auto& p : *read) list.push_back((folder / p).generic_string());
        } else if (auto it = images_.find(scene); it != images_.end()) {
            list = it->second;
        }
        files.insert(files.end(), list.begin(), list.end());
    }
    // Replaced after the loop, because the loop still copies from the old map for scenes that did
    // not read. Scenes that left the build list drop out here.
    images_ = std::move(images);
    const std::vector<std::string> refused = files_.watch(files);
    if (log_refusals)
        for (const auto& line : refused) host_.log("toysim serve: --watch: " + line);
}

std::vector<std::string> ServeWatch::files() const {
    std::vector<std::string> out{"build.json"};
    for (const auto& scene : scenes_) {
        out.push_back(scene);
        // at() finds an entry for each scene because follow() fills images_ from scenes_ itself. A
        // picture that two scenes name is listed twice.
        const auto& list = images_.at(scene);
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

ServeWatch::Checked ServeWatch::check_build_list() const {
    Checked c;
    const std::string path = path_of("build.json");
    c.covered.push_back(path);
    // Both the scenes followed so far and those in the list as it now reads are covered, so the
    // faults of a scene that was just taken off the list go away too.
    for (const auto& scene : scenes_) c.covered.push_back(path_of(scene));
    BuildListResult build = load_build_list(path);
    for (const auto& e : build.list.scenes) c.covered.push_back(path_of(e.file));
    // Its scene files are opened only when each lies inside the scenes folder.
    for (const auto& e : build.list.scenes)
        if (!files_.refused(e.file).empty())
            c.issues.push_back({path, "$.scenes[" + std::to_string(e.position) + "].file",
                                e.file + " is not a file inside the scenes folder, and toysim serve --watch opens none outside it", false});
    // The full check opens the scene files, so it runs only when the loop above refused none of
    // them.
    if (c.issues.empty()) c.issues = session::check_build_list(path);
    return c;
}

ServeWatch::Checked ServeWatch::check_scene(const std::string& rel) const {
    Checked c;
    const std::string path = path_of(rel);
    session::FileCheck checked = session::check_file(path);
    c.covered.push_back(path);
    // Checking a scene also loads a build list. That list's file, and the files its issues name,
    // count as covered, so that their old faults are replaced rather than added again at each
    // save.
    if (!checked.build.list.file.empty()) c.covered.push_back(checked.build.list.file);
    for (const auto& i : checked.build.issues)
        if (!has(c.covered, i.file)) c.covered.push_back(i.file);
    c.issues = std::move(checked.issues);
    return c;
}

std::string ServeWatch::faults_json(const std::vector<std::string>& changed, const std::string& summary, const std::string& note) const {
    std::vector<std::string> lines;
    int errors = 0, warnings = 0;
    // Goes over all standing faults, not just those of this save, so its counts can be higher than
    // those in `summary`. With no fault left the result is "", which set_faults() takes as none.
    for (const auto& [file, issues] : faults_)
        for (const auto& i : issues) {
            lines.push_back(i.line());
            (i.warning ? warnings : errors) += 1;
        }
    if (lines.empty()) return {};
    std::vector<std::string> saved;
    for (const auto& rel : changed) saved.push_back(path_of(rel));
    return Value(ValueMap{{"lines", texts(lines)},
                          {"errors", errors},
                          {"warnings", warnings},
                          {"saved", texts(saved)},
                          {"summary", summary},
                          {"note", note}})
        .to_json();
}

void ServeWatch::saved(const std::vector<std::string>& changed) {
    try {
        std::vector<Checked> checks;
        // The check of the build list covers its scenes as well, so a save of build.json together
        // with a scene makes one check and not two.
        if (has(changed, "build.json")) {
            checks.push_back(check_build_list());
        } else {
            for (const auto& scene : scenes_) {
                const auto& pictures = images_[scene];
                const bool named = std::any_of(pictures.begin(), pictures.end(), [&](const std::string& p) { return has(changed, p); });
                if (has(changed, scene) || named) checks.push_back(check_scene(scene));
            }
        }
        // A changed file that belongs to no scene followed now leaves nothing to check or report,
        // but the lists are still read again.
        if (checks.empty()) return follow(false);

        std::vector<std::string> saved_paths;
        for (const auto& rel : changed) saved_paths.push_back(path_of(rel));
        host_.log("toysim serve: saved " + joined(saved_paths) + "; checked as toysim check checks it:");
        int errors = 0, warnings = 0;
        for (const auto& c : checks) {
            // Old faults are erased check by check, just before the new ones go in. When two
            // scenes are checked and both report a fault in the build list, the second check wipes
            // the first one's copy and the fault stands once.
            for (const auto& f : c.covered) faults_.erase(f);
            for (const auto& i : c.issues) {
                host_.log(i.line());
                (i.warning ? warnings : errors) += 1;
                faults_[i.file].push_back(i);
            }
        }
        const std::string summary = session::check_summary(checks.size(), errors, warnings);
        host_.log(summary);
        // Comes before the decision below, so that a picture the save has just added to a scene
        // already counts as one of its files. It also runs when there were errors, which keeps the
        // watched set current.
        follow(false);

        const auto current = host_.current();
        const std::string playing = current->hub().scene_name();
        // Counts the errors of this save alone: an older error in another scene does not hold back
        // the reload, nor do warnings.
        if (errors) {
            const std::string note = playing + " plays on as it was";
            host_.log("toysim serve: " + note);
            current->hub().set_faults(faults_json(changed, summary, note));
            return;
        }
        // A save reloads the scene that plays when it touched that scene's file, a picture it
        // names, or the build list.
        BuildListResult build = load_build_list(path_of("build.json"));
        // Null when the playing scene is not in the list; then only a save of build.json leads to
        // a reload.
        const BuildEntry* entry = build.list.by_name(playing);
        bool touches = has(changed, "build.json");
        if (entry && images_.count(entry->file)) {
            touches = touches || has(changed, entry->file);
            for (const auto& p : images_.at(entry->file)) touches = touches || has(changed, p);
        }
        if (!touches) {
            const std::string note = playing + " plays on: none of its files changed";
            host_.log("toysim serve: " + note);
            // Sent although nothing reloads: the save may have cleared the last fault of another
            // scene, and the empty text takes the notice off the pages.
            current->hub().set_faults(faults_json(changed, summary, note));
            return;
        }
        reload(playing, changed, summary);
    } catch (const std::exception& e) {
        // An exception that left the thread's function would end the program; here it costs this
        // one save, and the loop waits for the next.
        host_.log(std::string("toysim serve: --watch: ") + e.what());
    }
}

void ServeWatch::reload(const std::string& playing, const std::vector<std::string>& changed, const std::string& summary) {
    const auto old = host_.current();
    // The old session holds still from here: it is where the new one will be, and touches
    // that come during the reload wait for the new one rather than being lost.
    const ReplayPoint point = old->replay_point(true);
    struct Release {
        ServedEngine& e;
        // Lets the old engine go on at each way out, by return or exception; without it a failed
        // reload would leave the old session standing still. Declared after `old`, so it runs
        // while that pointer still holds the engine.
        ~Release() { e.release(); }
    } release{*old};
    std::vector<std::string> saved;
    for (const auto& rel : changed) saved.push_back(path_of(rel));
    std::string message;
    // The callback works on the new engine before its thread starts, as replay() requires. It
    // fills `message`, which the log line at the end uses once renew() has succeeded.
    const std::string why = host_.renew(point.scene, [&](ServedEngine& next) {
        const ReplayResult r = next.replay(point);
        const std::size_t given = point.inputs.size();
        message = point.scene + " reloaded (" + joined(saved) + ")";
        Value stopped;
        // `replayed` is also the index of the first input not given. With 3 of 5 replayed the text
        // says "input 4 of 5", while "index" in the JSON is 3. A replay cut by its time limit lost
        // no target and is told apart here.
        if (r.replayed < given && !r.cut) {
            const session::Input& in = point.inputs[r.replayed].input;
            const std::string kind(session::kInputKindNames[static_cast<std::size_t>(in.kind)]);
            message += " with the inputs since its load up to input " + std::to_string(r.replayed + 1) + " of " + std::to_string(given) +
                       " (" + kind + " on " + in.path + " at " + seconds(r.until) +
                       "), whose object the changed scene no longer has: it plays on from there";
            stopped = ValueMap{{"index", static_cast<std::int64_t>(r.replayed)}, {"input", kind}, {"target", in.path}, {"t", r.until}};
        } else if (given == 0) {
            message += ", " + seconds(r.until) + " after its load, with no input since";
        } else {
            message += " with the " + std::to_string(r.replayed) + (r.replayed == 1 ? " input" : " inputs") +
                       " since its load, to the same moment (" + seconds(r.until) + " after the load)";
        }
        if (!point.complete)
            message += "; only the first " + std::to_string(session::Session::kKeptInputs) + " inputs since the load were kept";
        if (r.cut) message += "; the replay goes no further than " + seconds(ServedEngine::kMaxReplaySeconds) + " after the load";
        next.hub().set_faults(faults_json(changed, summary, message));
        return Value(ValueMap{{"scene", point.scene},
                              {"saved", texts(saved)},
                              {"changed", texts(changed)},
                              {"message", message},
                              {"inputs", static_cast<std::int64_t>(given)},
                              {"replayed", static_cast<std::int64_t>(r.replayed)},
                              {"until", r.until},
                              {"stopped", std::move(stopped)}})
            .to_json();
    });
    // No new session took over, so the faults and the reason go to the old hub, whose pages are
    // still connected.
    if (!why.empty()) {
        const std::string note = playing + " was not reloaded: " + why + "; it plays on as it was";
        host_.log("toysim serve: " + note);
        old->hub().set_faults(faults_json(changed, summary, note));
        return;
    }
    host_.log("toysim serve: " + message);
}

void ServeWatch::start() {
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void ServeWatch::stop() {
    // Set before the interrupt, so that the woken thread finds it true and leaves its loop. The
    // join means stop() must not be called from a Host callback, as those run on the watch thread;
    // without a started thread it does nothing more.
    stopping_ = true;
    files_.interrupt();
    if (thread_.joinable()) thread_.join();
}

void ServeWatch::run() {
    while (!stopping_) {
        files_.wait(std::chrono::seconds(1));
        // Asked again after the wait, so that a save that arrives along with stop() starts no
        // check or reload.
        if (stopping_) break;
        const std::vector<std::string> changed = files_.changes(FileWatch::Clock::now());
        if (!changed.empty()) saved(changed);
    }
}

}  // namespace ts::app
