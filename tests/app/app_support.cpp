/*
 * Gives command tests a component to drive and runs the commands inside the test process. check()
 * and play() replace the standard streams with strings and return the exit code with both outputs.
 * Probe's operations are bound by name, and its sequence plays sounds at known times, so a test
 * can predict the output. TempDir holds the scratch files.
 */
#include "app_support.h"

#include <atomic>
#include <fstream>

#include "platform/engine.h"

namespace ts::testing {

// A field or operation missing here cannot be reached through the binder.
void Probe::bind(Binder<Probe>& b) {
    TS_FIELD(b, ProbeSound);
    TS_FIELD(b, ProbeTarget);
    TS_FIELD(b, ProbeList);
    TS_FIELD(b, Count);
    TS_FIELD(b, Speed);
    TS_FIELD(b, IsOn);
    TS_FIELD(b, Label);
    TS_FIELD(b, Tint);
    TS_OPERATION(b, Ping);
    TS_OPERATION(b, Say);
    TS_OPERATION(b, Add);
    TS_OPERATION(b, Scale);
    TS_OPERATION(b, Flag);
    TS_OPERATION(b, Stamp);
    TS_OPERATION(b, Sound);
    TS_OPERATION(b, Keep);
    TS_OPERATION(b, Blink);
    TS_OPERATION(b, Retire);
}
TS_REGISTER_COMPONENT(Probe)

void Probe::Stamp() {
    log_info("clock " + std::to_string(static_cast<long long>(engine().wall_clock().now() * 1000)) + " random " +
             std::to_string(engine().random().range(1000000)));
}

void Probe::Keep() { engine().keep_across_loads(object()); }

void Probe::Blink() { start_sequence("BlinkSeq", BlinkSeq()); }

void Probe::Retire() { engine().destroy(object(), 5); }

// Plays at 0, 1.5 and 5.5 s after the start, as the waits add up.
Sequence Probe::BlinkSeq() {
    ProbeSound->play();
    co_await wait_seconds(1.5);
    ProbeSound->play();
    co_await wait_seconds(4);
    ProbeSound->play();
}

TempDir::TempDir() {
    static std::atomic<int> n{0};
    // The process id keeps parallel test programs apart, the counter the folders within one.
    dir_ = std::filesystem::temp_directory_path() /
           ("toysim-app-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(getpid()) + "-" +
            std::to_string(n++));
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
    const auto p = dir_ / name;
    // The temporary stream closes at the end of the statement, so the file is complete when its
    // path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

Outcome check(std::vector<std::string> files, std::string script) {
    app::CheckOptions o;
    o.files = std::move(files);
    o.script = std::move(script);
    std::ostringstream out, err;
    std::istringstream in;
    Outcome r;
    r.code = app::run_check(o, out, err, in);
    r.out = out.str();
    r.err = err.str();
    return r;
}

Outcome play(app::PlayOptions options, const std::string& stdin_text) {
    std::ostringstream out, err;
    std::istringstream in(stdin_text);
    Outcome r;
    r.code = app::run_play(options, out, err, in);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string source_dir() {
    // The environment wins over the path compiled in.
    const char* env = std::getenv("TOYSIM_SOURCE_DIR");
    return env ? env : TOYSIM_SOURCE_DIR;
}

}  // namespace ts::testing
