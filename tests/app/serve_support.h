#pragma once
// A served session for tests: scenes and a page folder in a scratch directory, the
// session on a free loopback port, every effect it makes, and small HTTP helpers.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/serve.h"
#include "app_support.h"

namespace ts::testing {

// One page's event stream, read on its own thread.
class EventStream {
public:
    struct Event {
        std::string name, data, id;
    };
    EventStream(int port, std::string path = "/api/events");
    ~EventStream();
    // Waits until `pred` holds for the events so far; false on timeout.
    bool wait(const std::function<bool(const std::vector<Event>&)>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::vector<Event> events();
    int status() const { return status_.load(); }
    void close();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Event> events_;
    std::string buffer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> status_{0};
    std::mutex client_m_;
    httplib::Client* client_ = nullptr;
    std::thread thread_;
};

class Served : public ::testing::Test {
protected:
    ~Served() override;
    // Writes the files (scenes, build.json) into scenes/, a page into web/, and serves.
    void serve(const std::map<std::string, std::string>& scene_files, app::ServeOptions options = {});
    httplib::Client client();
    httplib::Result touch(const std::string& body);
    // Waits until an effect satisfies `pred`; false on timeout.
    bool wait_effect(const std::function<bool(const Effect&)>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits until the engine reached game time `t`.
    void wait_time(double t);
    std::vector<Effect> effects();
    std::size_t count(std::string_view kind, std::string_view target = {});

    TempDir dir;
    std::unique_ptr<app::ServeSession> session;
    int port = 0;

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Effect> effects_;
};

}  // namespace ts::testing
