#pragma once
// One play session, whatever carries it (the page's engine, `toysim serve`): the build
// list and its first scene, scene loads, the inputs a person gives with the engine's
// checks, the frame-rate rule, the recording, and the fold of the effects into what a
// page draws (typed per-frame deltas), the timeline's rows and the snapshot a joining
// page starts from. A transport only moves what comes out of it.
//
// It has two halves, so that the server can read the fold from other threads while the
// engine runs a frame:
//   Session  the engine side: opens, takes inputs into the next frame, delivers them,
//            records them, and gathers the frame's effects, scene loads and inputs;
//   Fold     the page side: folds what a frame gathered into the state, the rows, the
//            log and the picture, and says each stream message as it makes it.
// On one thread (the page) the transport calls both in turn; the server calls the Fold
// under its lock.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "session/effect_rows.h"
#include "session/frame_rate.h"
#include "session/scene_description.h"
#include "session/state_snapshot.h"
#include "session/timeline_svg.h"

namespace ts::session {

// X(enumerator, name): what a person hands a session, in the order the page numbers them.
#define TS_INPUT_KINDS(X) \
    X(Down, "down")       \
    X(Up, "up")           \
    X(Click, "click")     \
    X(Drag, "drag")       \
    X(AdClose, "ad")      \
    X(Online, "online")   \
    X(Offline, "offline")

enum class InputKind : std::uint8_t {
#define TS_INPUT_KIND_ENUMERATOR(id, text) id,
    TS_INPUT_KINDS(TS_INPUT_KIND_ENUMERATOR)
#undef TS_INPUT_KIND_ENUMERATOR
    // What only a play script hands a session: a call of a bound operation and a field
    // set. A page touches objects; it calls nothing.
    Call,
    Set,
};
inline constexpr std::string_view kInputKindNames[] = {
#define TS_INPUT_KIND_NAME(id, text) text,
    TS_INPUT_KINDS(TS_INPUT_KIND_NAME)
#undef TS_INPUT_KIND_NAME
};
inline constexpr std::size_t kInputKindCount = std::size(kInputKindNames);  // the page's

// Touches name an object of the current scene; a drag's value is the slider's position
// from 0 to 1; the advertisement's closing and the network name nothing. A call or a set
// names a component by its type and its object's path ("" for the scene's one component
// of that type), and the operation or field.
struct Input {
    using Kind = InputKind;
    // Every member has its default, so that {kind, path, value} and designated
    // initializers naming only some of them stay as they were before calls.
    Kind kind = Kind::Click;
    std::string path{};
    double value = 0;
    std::string type{}, member{};
    Value argument{};  // a call's argument (null for none), a set's value
};

// What an input reached, or why nothing: the engine's checks. A touch or a drag reaches
// only an object active in the hierarchy (an up still releases what its down pressed,
// wherever that is); a call reaches a component on a hidden object too, as the scene's own
// event lists and delayed calls do; a refused input changes nothing, not even what the
// pointer holds.
enum class Refusal : std::uint8_t {
    None,
    Missing,          // no object or component under the name it gives (gone, or never there, or more than one)
    Hidden,           // a touch or a drag on an object that is hidden or in an inactive hierarchy
    NoSlider,         // a drag on an object without a slider
    NoAdvertisement,  // the advertisement's closing with none on screen
    BadValue,         // a set whose value the field does not take
};
struct Delivery {
    Refusal refusal = Refusal::None;
    std::string target;   // the path of the object it reached, else the name it gave
    std::string problem;  // a script's line shows it: why its target is missing or its value bad
    double value = 0;     // a drag: the slider's value it sets
    bool reached() const { return refusal == Refusal::None; }
};

// Delivers `input` now, with the engine's checks. `names`: a script's input, which may
// name an object by its unique name (a page's names it by its path). `told` hears what it
// reached, or why nothing, just before it acts (a set, which makes no effect, once done).
// What every transport and `toysim play` deliver through; a Session keeps what it delivers.
Delivery deliver_input(Engine& engine, const Input& input, bool names, const std::function<void(const Delivery&)>& told = {});
// The same into `d`, whose texts keep their room: what a session delivers every input with.
void deliver_input(Engine& engine, const Input& input, bool names, Delivery& d, const std::function<void(const Delivery&)>& told = {});

// An input as it reached the engine: its time counted from the load of the scene it was
// given in, so that it replays onto that scene freshly loaded.
struct TimedInput {
    double after_load = 0;
    Input input;
};

// A scene as it loaded: what the page draws it from, and its state before its creation hooks.
struct SceneLoad {
    std::string description;  // JSON
    StateSnapshot seed;
    std::unordered_set<std::string> sliders;  // objects with a Slider
};

// What a frame gathered for the fold, in trace order.
struct Published {
    Effect effect;                           // an input's time, frame and target when `input` is set
    std::shared_ptr<const SceneLoad> scene;  // set on a scene.load
    std::string input;                       // an input that reached the engine: "down", "ad close", ...
};

// What frames gathered, in trace order. Its items are kept from frame to frame and
// written over, so that once warm a frame's gathering takes nothing from the heap: the
// n-th item of a frame has the room of every n-th item before it, and the n-th payload of
// a kind in a frame that of every n-th payload of that kind (a play that does again what
// it did before takes no more room for it).
class Gathered {
public:
    Published* begin() { return items_.data(); }
    Published* end() { return items_.data() + count_; }
    const Published* begin() const { return items_.data(); }
    const Published* end() const { return items_.data() + count_; }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    void clear();
    // The next item, to be written over whole.
    Published& next() {
        if (count_ == items_.size()) {
            items_.emplace_back();
            pooled_.push_back(false);
        }
        pooled_[count_] = false;
        return items_[count_++];
    }
    // The next item, holding a copy of `e`.
    Published& next(const Effect& e);

private:
    std::vector<Published> items_;
    std::vector<bool> pooled_;  // the item's payload came from its kind's pool
    std::size_t count_ = 0;
    template <class P>
    using Pool = std::vector<P>;
    payload::Types::each<Pool> pools_;
    std::array<std::size_t, std::variant_size_v<Payload>> taken_{};
};

// What an engine's trace gives a fold, gathered as the engine makes it: each effect, and
// at a scene load what the page draws the new scene from. Inputs are noted beside them.
class Gathering {
public:
    // `on_load` is told of each scene load once it is gathered.
    Gathering(Engine& engine, SpeechUrl speech_url, std::function<void(const Effect&)> observer = {},
              std::function<void(const Effect&)> on_load = {});
    ~Gathering();
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;

    // The scene as the engine holds it now, as a scene load gives it.
    static std::shared_ptr<SceneLoad> scene_now(Engine& engine, const SpeechUrl& speech_url);
    // An input that reached the engine, at the engine's time and frame.
    void note_input(std::string_view what, std::string_view target);
    Gathered& items() { return items_; }

private:
    Engine& engine_;
    SpeechUrl speech_url_;
    std::function<void(const Effect&)> observer_, on_load_;
    int sink_;
    Gathered items_;
};

struct SessionOptions {
    std::string build_file;
    std::string start;  // the scene to start with, by name; "" is the build list's first
    std::uint64_t seed = 0;
    int fps = 60;       // frames per second while the scene sets no target frame rate
    double epoch = kPlayEpoch;  // the wall clock's reading at game time 0
    std::string settings_file;  // "" keeps the settings in memory
    SpeechUrl speech_url;       // where the page fetches a spoken line
    std::function<void(const Effect&)> observer;  // told of every effect as it is made
    std::function<void(const std::string&)> record;  // each line of the recording, as it happens
    // Whether the frames' effects are gathered for a Fold (a page's or the server's); a
    // session that only plays (toysim play, soak, a check of the engine alone) gathers nothing.
    bool fold = true;
};

class Session {
public:
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the build list and builds the start scene: "" or one error line. Nothing runs yet.
    std::string open();
    // Makes the opened scene the active one (its load is the first thing gathered).
    void start();

    // Queued for the start of the next frame, in arrival order. Checked by the Fold first
    // (what the page can know); the engine's own checks come at delivery.
    void submit(Input input) { inputs_.push_back(std::move(input)); }
    std::size_t queued() const { return inputs_.size(); }
    // One frame at the frame rate's step, the queued inputs delivered in it.
    void step();
    // Delivers an input now, with the engine's checks (deliver_input): what they refuse is
    // not recorded. Returns whether the input reached the engine.
    bool deliver(const Input& input) { return deliver_input(input).reached(); }
    // The same, saying what it reached or why nothing (until the next input).
    const Delivery& deliver_input(const Input& input);
    // Replaying. The inputs that reached the engine since the current scene loaded, in
    // order: at most kKeptInputs, past which inputs_complete() is false. The list is made
    // when asked for and stays as it is until the next input or scene load.
    static constexpr std::size_t kKeptInputs = 100000;
    const std::vector<TimedInput>& inputs_since_load() const;
    bool inputs_complete() const { return since_load_.complete; }
    // The first of `inputs` that names an object the current scene does not hold: its
    // index, or inputs.size() when each finds its target.
    std::size_t first_missing_target(const std::vector<TimedInput>& inputs) const;
    // Queues the first `count` of `inputs`, each for the first frame at its time after the
    // current scene's load; they are delivered (and checked) as any input is, until
    // stop_replay() drops those not yet delivered.
    void replay(const std::vector<TimedInput>& inputs, std::size_t count);
    void stop_replay();
    std::size_t replaying() const { return replaying_; }  // replayed inputs not yet delivered
    double loaded_at() const { return loaded_at_; }
    // The inputs that reached the engine since the session started, at their times after
    // its first scene's load (game time 0): a fresh session that replays them plays this
    // one again. At most kKeptInputs, past which session_inputs_complete() is false.
    const std::vector<TimedInput>& session_inputs() const { return session_inputs_.list(); }
    bool session_inputs_complete() const { return session_inputs_.complete; }
    // Steps until frame `frame` has run (nothing when it has).
    void run_until(std::int64_t frame);

    // What the frames gathered since the last take, for the Fold.
    Gathered& gathered() { return gathering_ ? gathering_->items() : nothing_gathered_; }

    Engine& engine() { return engine_; }
    const Engine& engine() const { return engine_; }
    const BuildList& build() const { return build_; }
    const BuildEntry& start_entry() const { return *start_; }
    const std::string& build_json() const { return build_json_; }
    int fps() const { return fps_; }
    // The recording's first two lines, without the last newline: how to replay it. `what`
    // names the session ("toysim serve session"); the files are as the replay names them.
    std::string recording_header(std::string_view what, const std::string& start_file, const std::string& build_file,
                                 const std::string& script) const;
    // The recording's last line: its length.
    std::string recording_footer() const;

private:

    bool recording() const { return static_cast<bool>(options_.record); }
    void note_input(std::string_view what, std::string_view target);
    void record(const std::string& line) {
        if (options_.record) options_.record(line);
    }
    void keep(const Input& input);

    SessionOptions options_;
    int fps_;
    Engine engine_;
    BuildList build_;
    const BuildEntry* start_ = nullptr;
    std::string build_json_;
    std::unique_ptr<Scene> opened_;
    std::unique_ptr<Gathering> gathering_;
    Gathered nothing_gathered_;
    int sink_ = 0;  // without a gathering: the session's own look at the trace
    bool started_ = false;  // the first scene's load is the start, not a line of the recording
    std::vector<Input> inputs_;
    // The inputs of the frame being stepped: each queued delivery names its place here,
    // which a call that small needs no room of its own for.
    std::vector<Input> stepping_;
    std::vector<bool> stepped_;
    std::string what_;  // an input as the fold is told of it ("drag 0.5"), kept for its room
    Delivery delivery_;  // the last input's, kept for its room
    double loaded_at_ = 0;
    // Inputs kept compactly (their paths in one text) so that keeping one takes nothing
    // from the heap once warm; their list is made from them when asked for. At most
    // kKeptInputs, past which the log is not complete.
    class InputLog {
    public:
        void reserve();
        void clear();
        void add(double at, const Input& in);
        const std::vector<TimedInput>& list() const;
        bool complete = true;

    private:
        struct Kept {
            double at = 0;
            InputKind kind{};
            double value = 0;
            std::size_t path_at = 0, path_size = 0;
            std::size_t call = kNoCall;  // a call's or a set's other members, in calls_
        };
        static constexpr std::size_t kNoCall = static_cast<std::size_t>(-1);
        std::vector<Kept> kept_;
        std::string paths_;
        std::vector<Input> calls_;
        mutable std::vector<TimedInput> list_;
        mutable bool made_ = true;
    };
    InputLog since_load_;      // at their times after the current scene's load
    InputLog session_inputs_;  // at their game times
    std::size_t replaying_ = 0;
    std::uint64_t replay_run_ = 0;  // a replayed input of an earlier run is dropped
};

// What a page shows of a session, folded from what its frames gathered, and the stream
// messages that tell a following page: "scene", "effect", "fold", "input", "delta"
// (docs/serve-api.md).
class Fold {
public:
    static constexpr std::size_t kHistory = 300;  // effects a new page sees in its timeline
    static constexpr std::size_t kLogHistory = 100;
    // The timeline picture keeps the latest marks and inputs: its size has a bound
    // whatever the session did.
    static constexpr std::size_t kPictureMarks = 4000;

    // A stream message: its event, its JSON and, for an effect, the effect's number.
    using Emit = std::function<void(const char* event, const std::string& data, std::uint64_t seq)>;

    // Folds a frame's gathering, which it empties, telling `emit` each message in order,
    // the frame's delta last.
    void publish(Gathered& gathered, double time, std::int64_t frame, const Emit& emit);
    // The same in two halves: the gathering's messages, then what the frame changed.
    void fold(Gathered& gathered, const Emit& emit);
    FrameDelta take_delta(double time, std::int64_t frame) { return state_.take_delta(time, frame); }
    // Starts over from a scene as it stands (a fold that joins an engine already running).
    void reset(std::shared_ptr<const SceneLoad> scene);

    // What is wrong with an input for the current scene, or "": an object it names must be
    // in the scene, a drag's must carry a slider and its value be from 0 to 1, and the
    // advertisement's closing needs one on screen.
    std::string check(const Input& input) const;

    // The stream's first message: the scene, its state now and the latest effects and log lines.
    std::string snapshot(double time, std::int64_t frame, const std::string& build_json) const;
    std::string scene_json() const { return scene_ ? scene_->description : "null"; }
    const StateSnapshot& state() const { return state_; }
    const TimelineSvg& picture() const { return picture_; }

private:
    // Sends the frame's delta, if it holds anything, at `time` of `frame`.
    void send_delta(double time, std::int64_t frame, const Emit& emit);
    void send_rows(std::uint64_t sequence, const Emit& emit);
    std::string log_json() const;

    std::shared_ptr<const SceneLoad> scene_;
    StateSnapshot state_;
    EffectRows history_{kHistory};
    // The latest log lines as JSON, a ring of kLogHistory texts that keep their room.
    std::vector<std::string> log_ = std::vector<std::string>(kLogHistory);
    std::size_t log_first_ = 0, log_count_ = 0;
    TimelineSvg picture_{kPictureMarks};
    // Messages as they are made, their texts kept for their room.
    EffectRows::Messages rows_;
    std::string message_;
};

// The fold of an engine driven without a Session (scene tests, tools): what a transport
// does frame by frame, over the same gathering and fold.
class LiveState {
public:
    explicit LiveState(Engine& engine);
    const StateSnapshot& state() {
        fold();
        return fold_.state();
    }
    FrameDelta take_delta() {  // at the engine's time and frame
        fold();
        return fold_.take_delta(engine_.time(), engine_.frame());
    }

private:
    void fold();
    Engine& engine_;
    Gathering gathering_;
    Fold fold_;
};

}  // namespace ts::session
