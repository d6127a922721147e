/*
 * Runs a simulated session one frame at a time and turns what each frame did into JSON text.
 * open() has to succeed first, since it starts the session; after that input() only queues, and
 * step() runs the frame that takes the queue in. publish() hands a frame's effects to both the
 * rewind store and the fold, whose messages gather in messages_ until step() returns them.
 * Replaying and going back both open a fresh session and feed it kept inputs, so they depend on
 * the same start scene, seed, frame rate and settings.
 */
#include "web/page_session.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/json_value.h"
#include "platform/timeline.h"

namespace ts::web {

namespace {

session::SessionOptions session_options(const PageOptions& o) {
    session::SessionOptions so;
    so.build_file = o.build_file;
    so.start = o.start;
    so.seed = o.seed;
    so.fps = o.fps;
    // The session is always recorded: its clock starts at the play epoch, as a recorded
    // served session's does, so that a replay reads the very same clock.
    so.epoch = session::kPlayEpoch;
    so.settings_file = o.settings_file;
    // Spoken lines were rendered when the site was built, under the key the server uses.
    so.speech_url = [](const std::string& text, const std::string& voice) { return "speech/" + session::speech_key(text, voice) + ".wav"; };
    return so;
}

}  // namespace

// The lambda reads options_, not the parameter, which has been moved from by then. This needs
// options_ to stay declared before session_. The record callback keeps `this`, so the object must
// stay where it was built.
PageSession::PageSession(PageOptions options) : options_(std::move(options)), session_([this] {
    session::SessionOptions so = session_options(options_);
    so.record = [this](const std::string& line) { record(line); };
    return so;
}()) {}

std::string PageSession::open() {
    if (!options_.settings_file.empty()) {
        // What a replay needs to start from the same settings.
        std::ifstream in(options_.settings_file, std::ios::binary);
        // Read before session_.open(), so that nothing this session writes can be in it. Text that
        // does not parse to a map counts as {}. An empty settings_at_start_ therefore means that
        // there is no settings file, which recording() relies on.
        std::ostringstream text;
        text << in.rdbuf();
        auto doc = parse_json(text.str());
        settings_at_start_ = doc && doc->is_map() ? doc->to_json() : "{}";
    }
    if (std::string why = session_.open(); !why.empty()) return why;
    if (!options_.settings_file.empty()) {
        // The page keeps each written key in the browser's storage.
        SettingsStore& store = session_.engine().settings();
        // The callback already there is kept and called first, as replacing it would cut off
        // whoever set it. Only the key is noted: step() reads the value after the frame, so a key
        // set three times in a frame is sent once, with its last value. Hooked in before start(),
        // so writes made there count too.
        auto recorded = store.on_set;
        store.on_set = [this, recorded](std::string_view key, const std::string& value) {
            if (recorded) recorded(key, value);
            settings_written_.insert(std::string(key));
        };
    }
    session_.start();
    // Needed although its messages are dropped: fold_ and rewind_ must take in the first scene's
    // effects.
    publish();
    messages_.clear();  // the snapshot carries the first scene
    return {};
}

// Appends to messages_ without the outer brackets, which step() adds: two messages read
// ["a",{}],["b",{}]. The data goes in as it is and must already be JSON; the event name is not
// escaped either.
void PageSession::publish() {
    const Engine& engine = session_.engine();
    rewind_.keep(session_.gathered(), engine.frame(), engine.time());
    fold_.publish(session_.gathered(), engine.time(), engine.frame(), [this](const char* event, const std::string& data, std::uint64_t) {
        if (!messages_.empty()) messages_ += ',';
        messages_ += "[\"";
        messages_ += event;
        messages_ += "\",";
        messages_ += data;
        messages_ += ']';
    });
}

void PageSession::record(const std::string& line) {
    if (record_full_) return;
    if (recorded_.size() >= options_.record_limit) {
        record_full_ = true;
        return;
    }
    recorded_.push_back(line);
}

std::string PageSession::recording() const {
    const std::string start = "scenes/" + session_.start_entry().file;
    std::string out = session_.recording_header("toysim page session", start, "scenes/build.json", "session.play");
    // Joins the command that ends the header, so the line end may only follow after this.
    if (!settings_at_start_.empty()) out += " --settings FILE";
    out += "\n";
    if (!settings_at_start_.empty()) out += "# where FILE holds the settings the session started with: " + settings_at_start_ + "\n";
    for (const auto& l : recorded_) out += l + "\n";
    if (record_full_)
        out += "# the recording stopped after " + std::to_string(recorded_.size()) + " lines; the session went on\n";
    else
        out += session_.recording_footer();
    return out;
}

// A non-empty answer means that nothing was queued. The check runs against the state folded so
// far, not the state the input will meet in its frame.
std::string PageSession::input(Input kind, const std::string& path, double value) {
    if (session_.replaying()) return "a recorded session is playing; its inputs come first";
    if (session_.queued() >= kMaxPending) return "too many inputs wait for the next frame";
    session::Input in{kind, path, value};
    if (std::string bad = fold_.check(in); !bad.empty()) return bad;
    session_.submit(std::move(in));
    return {};
}

std::string PageSession::step() {
    // Cleared before the quit test, so a session that has quit gives "[]" and runs no further
    // frame.
    messages_.clear();
    if (quit()) return "[]";
    session_.step();
    publish();
    if (!settings_written_.empty()) {
        const SettingsStore& store = session_.engine().settings();
        // The fallback marks a value that is not an integer: a stored 3 goes out as a number,
        // other values as text.
        constexpr std::int64_t kNotInt = std::numeric_limits<std::int64_t>::min();
        ValueMap written;
        for (const auto& key : settings_written_) {
            // A key set and then removed within the frame has no value to send.
            if (!store.has_key(key)) continue;
            const std::int64_t i = store.get_int(key, kNotInt);
            if (i != kNotInt) written.emplace_back(key, i);
            else written.emplace_back(key, store.get_string(key));
        }
        settings_written_.clear();
        if (!messages_.empty()) messages_ += ',';
        messages_ += "[\"settings\"," + Value(std::move(written)).to_json() + "]";
    }
    return "[" + messages_ + "]";
}

std::string PageSession::snapshot() const {
    const Engine& engine = session_.engine();
    return fold_.snapshot(engine.time(), engine.frame(), session_.build_json());
}

std::string PageSession::timeline_svg(const session::TimelineView& view) const {
    std::ostringstream out;
    fold_.picture().write(out, view.current_scene ? "toysim: " + fold_.state().scene() + " so far" : "toysim: the session so far",
                          session_.engine().time(), view);
    return std::move(out).str();
}

namespace {

std::string write_settings(const std::string& file, const std::string& json) {
    if (file.empty()) return {};
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << json;
    // Closed before the test, so that a write failing only at the final flush is reported as well.
    out.close();
    return out ? "" : "cannot write the settings to " + file;
}

}  // namespace

// The settings are written before open(), which reads them, and the inputs are handed over after
// it. Start scene, seed and frame rate come from the recording and replace the caller's; the other
// options stay.
std::unique_ptr<PageSession> PageSession::play_recording(std::string_view text, PageOptions options, std::string& why) {
    BuildListResult build = load_build_list(options.build_file);
    if (!build.ok()) {
        why = build.issues.front().line();
        return nullptr;
    }
    session::RecordedSession recorded;
    if (why = session::read_recording(text, build.list, recorded); !why.empty()) return nullptr;
    options.start = recorded.start;
    options.seed = recorded.seed;
    options.fps = recorded.fps;
    if (why = write_settings(options.settings_file, recorded.settings); !why.empty()) return nullptr;
    auto s = std::make_unique<PageSession>(std::move(options));
    if (why = s->open(); !why.empty()) return nullptr;
    s->session_.replay(recorded.inputs, recorded.inputs.size());
    return s;
}

std::unique_ptr<PageSession> PageSession::continue_from(std::int64_t frame, const std::string& settings_file, std::string& why) const {
    // Replaying a list with inputs missing would lead to a different state, so it is refused.
    if (!session_.session_inputs_complete()) {
        why = "the session has more than " + std::to_string(session::Session::kKeptInputs) + " inputs: it cannot be played again from an earlier moment";
        return nullptr;
    }
    if (rewind_.empty() || frame < rewind_.first_frame() || frame > rewind_.last_frame()) {
        why = "frame " + std::to_string(frame) + " is not in the scene's time kept (frames " + std::to_string(rewind_.first_frame()) + " to " +
              std::to_string(rewind_.last_frame()) + ")";
        return nullptr;
    }
    PageOptions o = options_;
    // The new session gets its own file, and it starts from the settings this one started with,
    // not from those it has now.
    o.settings_file = settings_file;
    if (why = write_settings(settings_file, settings_at_start_.empty() ? "{}" : settings_at_start_); !why.empty()) return nullptr;
    auto s = std::make_unique<PageSession>(std::move(o));
    if (why = s->open(); !why.empty()) return nullptr;
    const auto& inputs = session_.session_inputs();
    s->session_.replay(inputs, inputs.size());
    // The frames run as the page's do, folded and kept for rewinding; nobody reads their messages.
    while (s->session_.engine().frames_run() == 0 || s->session_.engine().frame() < frame) {
        s->session_.step();
        s->publish();
        s->messages_.clear();
    }
    // Drops the inputs after `frame`; until then input() would refuse the page's own.
    s->session_.stop_replay();
    return s;
}

std::string PageSession::rewind_range() const {
    if (rewind_.empty()) return "null";
    ValueList marks;
    for (const auto& m : rewind_.marks()) marks.push_back(ValueList{m.frame, m.time, m.input, m.target});
    return Value(ValueMap{{"first", rewind_.first_frame()},
                          {"last", rewind_.last_frame()},
                          {"from", rewind_.time_of(rewind_.first_frame())},
                          {"to", rewind_.time_of(rewind_.last_frame())},
                          {"fromLoad", rewind_.from_load()},
                          {"marks", std::move(marks)},
                          {"bytes", static_cast<std::int64_t>(rewind_.bytes())},
                          {"states", static_cast<std::int64_t>(rewind_.states_kept())},
                          {"stateBytes", static_cast<std::int64_t>(rewind_.state_bytes())},
                          {"effects", static_cast<std::int64_t>(rewind_.effects_kept())}})
        .to_json();
}

std::string PageSession::seek(std::int64_t frame) {
    if (rewind_.empty()) return "null";
    // With frames 100 to 250 kept, a seek to 300 shows 250, and the answer names 250.
    frame = std::clamp(frame, rewind_.first_frame(), rewind_.last_frame());
    Value now = rewind_.state_at(frame).to_value(rewind_.time_of(frame));
    std::string out = session::state_change_json(shown_, now);
    // Must follow every answer, since the next change is worked out against it.
    shown_ = std::move(now);
    // The frame the state is at, first: the page reads it before the rest.
    return "{\"frame\":" + std::to_string(frame) + "," + out.substr(1);
}

std::string PageSession::timeline_jsonl() const {
    std::ostringstream out;
    {
        // Scoped so that the printer is gone before the text is taken from `out`.
        TimelinePrinter printer(out, TimelineFormat::Jsonl);
        rewind_.each_effect([&printer](const Effect& e) { printer.effect(e); });
    }
    return std::move(out).str();
}

}  // namespace ts::web
