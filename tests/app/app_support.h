#pragma once
// Shared by the command tests: a scratch folder for scene files and a small component
// whose fields and operations cover every kind a scene or a script can set.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "platform/binder.h"
#include "platform/sound_source.h"

namespace ts::testing {

class Probe : public Component {
    TS_COMPONENT(Probe)
public:
    Ref<SoundSource> ProbeSound;
    Ref<Object> ProbeTarget;
    List<Ref<Object>> ProbeList;
    int Count = 0;
    float Speed = 1;
    bool IsOn = false;
    std::string Label;
    Color Tint;

    void Ping() { log_info("ping"); }
    void Say(std::string text) { log_info("say " + text); }
    void Add(int n) { Count += n; log_info("count " + std::to_string(Count)); }
    void Scale(float f) { log_info("scale " + std::to_string(f)); }
    void Flag(bool b) { IsOn = b; log_info(b ? "on" : "off"); }
    // What a run can read of the outside: the date and the random source.
    void Stamp();
    void Sound() { ProbeSound->play(); }
    void Keep();
    void Blink();
    // Destroys its own object 5 s from now.
    void Retire();

private:
    Sequence BlinkSeq();
};

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string write(const std::string& name, const std::string& text) const;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

struct Outcome {
    int code = 0;
    std::string out, err;
};
Outcome check(std::vector<std::string> files, std::string script = {});
Outcome play(app::PlayOptions options, const std::string& stdin_text = {});

std::string source_dir();

}  // namespace ts::testing
