#pragma once
// `toysim serve --watch`: the build list, every scene file it names and the pictures they
// name are watched (file_watch.h). On a save, the changed files are checked as `toysim
// check` checks them, and their faults go to the server's log and to the pages, which show
// them over the stage; the scene that plays goes on as it was. A save that passes and
// touches the scene that plays reloads it: a fresh session on that scene, whose engine is
// given the inputs since the scene's load again (up to the first whose object the changed
// scene no longer has) and runs at once to the same moment; then it takes the place of
// the session that played, as "Start again" does, and the pages join it.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/file_watch.h"
#include "app/serve_hub.h"

namespace ts::app {

class ServeWatch {
public:
    struct Host {
        std::function<std::shared_ptr<ServedEngine>()> current;
        // A fresh session on `scene` in place of the current one: `prepare` readies it before
        // it starts and returns what the pages of the one it replaces are told ("reload").
        // "" or why there is none.
        std::function<std::string(const std::string& scene, const std::function<std::string(ServedEngine&)>& prepare)> renew;
        std::function<void(const std::string&)> log;  // a line of the server's log
    };

    ServeWatch(const ServeOptions& options, Host host);
    ~ServeWatch();
    ServeWatch(const ServeWatch&) = delete;
    ServeWatch& operator=(const ServeWatch&) = delete;

    // Starts watching the files the build list leads to: "" or why not (also a build list
    // that names a file outside the scenes folder).
    std::string open();
    FileWatch::Mode mode() const { return files_.mode(); }
    std::size_t watched() const { return files_.watched(); }
    // The thread that waits for saves and handles them.
    void start();
    void stop();

    // What a save of these files (relative to the scenes folder) does, on the calling
    // thread: the loop's work, for tests.
    void saved(const std::vector<std::string>& files);
    // The files the build list leads to, relative to the scenes folder, as last read.
    std::vector<std::string> files() const;

private:
    struct Checked {
        std::vector<SceneIssue> issues;
        std::vector<std::string> covered;  // the files whose faults these replace
    };
    Checked check_build_list() const;
    Checked check_scene(const std::string& rel) const;
    // The build list's scenes and their pictures read again, and watched.
    void follow(bool log_refusals);
    std::string path_of(const std::string& rel) const;
    std::string faults_json(const std::vector<std::string>& changed, const std::string& summary, const std::string& note) const;
    void reload(const std::string& scene, const std::vector<std::string>& changed, const std::string& faults);
    void run();

    const ServeOptions options_;
    Host host_;
    FileWatch files_;
    std::vector<std::string> scenes_;                         // build order, relative
    std::map<std::string, std::vector<std::string>> images_;  // scene -> its pictures, relative
    std::map<std::string, std::vector<SceneIssue>> faults_;   // by file, as they stand
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace ts::app
