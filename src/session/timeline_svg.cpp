/*
 * Records effects and inputs as timed items and draws them as an SVG picture on request. Each
 * incoming item is turned into a label in label_, interned in texts_ and pushed into a ring that
 * holds only numbers for its texts; with a limit set, a full ring first gives up its oldest item.
 * Dropped items are counted, so a scene's start, kept as a number counted from the session's
 * beginning, can still be turned into a ring index. write changes none of this state: it picks the
 * range, settles the scale, lanes and legend, then emits elements from back to front.
 */
#include "session/timeline_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ranges>
#include <unordered_map>

#include "platform/effect_payload.h"

namespace ts::session {

namespace {

constexpr double kLeft = 300;    // lane names
constexpr double kTop = 120;     // seconds and input labels
constexpr double kLane = 38;
constexpr double kRight = 220;   // room for the last labels
constexpr double kLegend = 70;
constexpr std::size_t kLabelChars = 34;
constexpr std::size_t kTitleChars = 80;  // a mark's tooltip: its target and label, each at most this long
constexpr double kMaxSecondLines = 900;  // beyond, a line every labelled step only

// Makes text fit for XML content and double-quoted attributes. Control characters other than tab
// are dropped, newlines included, since XML 1.0 forbids most of them. Where a text is also
// shortened, that comes first, so that a cut cannot fall inside an entity.
std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default:
                // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be
                // negative there and be dropped as control characters.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

// At most `n` characters (code points), with an ellipsis when cut.
std::string shorten(std::string_view s, std::size_t n, bool keep_end = false) {
    // The byte offset at which each code point begins; UTF-8 continuation bytes have 10 as their
    // top bits and are skipped. The ellipsis counts as one of the n characters, so n must be at
    // least 1. For five one-byte characters and n = 3, keep_end cuts at starts[3] and keeps the
    // last two, while the other cut ends at starts[2] and keeps the first two.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= n) return std::string(s);
    if (keep_end) return "…" + std::string(s.substr(starts[starts.size() - n + 1]));
    return std::string(s.substr(0, starts[n - 1])) + "…";
}

std::string num(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", d);
    return buf;
}

// A member as a label shows it.
void append_text(std::string& out, const std::string& s) { out += s; }
void append_text(std::string& out, bool b) { out += b ? "on" : "off"; }
void append_number(std::string& out, double d) {
    char buf[32];
    // %g gives up to six significant digits without trailing zeros: 0.5 reads 0.5, and 1234567
    // reads 1.23457e+06. That is far shorter than the buffer, so n is the length really written.
    const int n = std::snprintf(buf, sizeof buf, "%g", d);
    out.append(buf, static_cast<std::size_t>(n));
}
void append_text(std::string& out, double d) { append_number(out, d); }
void append_text(std::string& out, int i) { append_number(out, i); }
void append_text(std::string& out, std::int64_t i) { append_number(out, static_cast<double>(i)); }
// Must stay below the plain overloads: for a bool or a number, the call inside finds only
// functions declared before the template, as built-in types bring no namespace of their own to
// search.
template <class T>
void append_text(std::string& out, const std::optional<T>& o) {
    if (o) append_text(out, *o);
    else out += "none";
}

std::string css_color(const std::optional<Color>& c) {
    if (!c) return "#999";
    // Clamping first keeps each channel within 0 to 255 even for components above 1 or below 0;
    // 0.5 gives 127.5, which lround takes to 128.
    auto ch = [](float x) { return static_cast<int>(std::lround(std::clamp(double{x}, 0.0, 1.0) * 255)); };
    char buf[32];
    std::snprintf(buf, sizeof buf, "rgb(%d,%d,%d)", ch(c->r), ch(c->g), ch(c->b));
    return buf;
}

// The shape of a mark at (x, y), by kind.
std::string shape(EffectKind kind, double x, double y, const std::optional<Color>& color) {
    const std::string X = num(x), Y = num(y);
    // Points are offsets from the mark's centre. In SVG y grows downwards, so the Show triangle
    // with its tip at -6 points up and the Hide triangle with its tip at 6 points down.
    auto poly = [&](std::initializer_list<std::pair<double, double>> pts, const char* fill, const char* stroke = "none") {
        std::string p;
        for (auto [dx, dy] : pts) p += num(x + dx) + "," + num(y + dy) + " ";
        return "<polygon points=\"" + p + "\" fill=\"" + fill + "\" stroke=\"" + stroke + "\"/>";
    };
    if (kind == EffectKind::Show) return poly({{-6, 5}, {6, 5}, {0, -6}}, "#2e9e5b");
    if (kind == EffectKind::Hide) return poly({{-6, -5}, {6, -5}, {0, 6}}, "#8a8f98");
    if (kind == EffectKind::Create) return "<path d=\"M" + num(x - 6) + " " + Y + "h12M" + X + " " + num(y - 6) + "v12\" stroke=\"#2e9e5b\" stroke-width=\"2.5\"/>";
    if (kind == EffectKind::Destroy) return "<path d=\"M" + num(x - 5) + " " + num(y - 5) + "l10 10M" + num(x + 5) + " " + num(y - 5) + "l-10 10\" stroke=\"#c0392b\" stroke-width=\"2.5\"/>";
    if (kind == EffectKind::Anim) return poly({{0, -7}, {7, 0}, {0, 7}, {-7, 0}}, "#3b6fd8");
    if (kind == EffectKind::SoundPlay) return "<circle cx=\"" + X + "\" cy=\"" + Y + "\" r=\"6\" fill=\"#e08a1e\"/>";
    if (kind == EffectKind::SoundStop) return "<circle cx=\"" + X + "\" cy=\"" + Y + "\" r=\"5\" fill=\"#fff\" stroke=\"#e08a1e\" stroke-width=\"2\"/>";
    // Comes after the tests for SoundPlay and SoundStop, so those two keep their own circles
    // whatever else is_sound accepts.
    if (is_sound(kind)) return "<circle cx=\"" + X + "\" cy=\"" + Y + "\" r=\"3.5\" fill=\"none\" stroke=\"#e08a1e\" stroke-width=\"1.5\"/>";
    if (kind == EffectKind::Sprite) return "<rect x=\"" + num(x - 5) + "\" y=\"" + num(y - 5) + "\" width=\"10\" height=\"10\" fill=\"#8e44ad\"/>";
    if (kind == EffectKind::Tint)
        return "<rect x=\"" + num(x - 5) + "\" y=\"" + num(y - 5) + "\" width=\"10\" height=\"10\" fill=\"" + css_color(color) + "\" stroke=\"#333\"/>";
    if (kind == EffectKind::Text) return "<rect x=\"" + num(x - 2) + "\" y=\"" + num(y - 7) + "\" width=\"4\" height=\"14\" fill=\"#16a085\"/>";
    if (is_button(kind) || kind == EffectKind::ImageCatches)
        return "<rect x=\"" + num(x - 6) + "\" y=\"" + num(y - 4) + "\" width=\"12\" height=\"8\" rx=\"3\" fill=\"#1abc9c\"/>";
    if (is_particle(kind))
        return poly({{0, -7}, {2, -2}, {7, -2}, {3, 1}, {5, 7}, {0, 3}, {-5, 7}, {-3, 1}, {-7, -2}, {-2, -2}}, "#f1c40f", "#b7950b");
    if (kind == EffectKind::Lightning)
        return "<polyline points=\"" + num(x - 3) + "," + num(y - 7) + " " + num(x + 2) + "," + num(y - 1) + " " + num(x - 2) + "," +
               num(y + 1) + " " + num(x + 3) + "," + num(y + 7) + "\" fill=\"none\" stroke=\"#6c5ce7\" stroke-width=\"2\"/>";
    if (kind == EffectKind::Bloom) return "<circle cx=\"" + X + "\" cy=\"" + Y + "\" r=\"6\" fill=\"#fff6c2\" stroke=\"#e1b12c\" stroke-width=\"2\"/>";
    if (is_log(kind)) {
        const char* c = kind == EffectKind::LogError ? "#c0392b" : kind == EffectKind::LogWarn ? "#d68910" : "#2c7fb8";
        return "<path d=\"M" + num(x - 5) + " " + num(y - 5) + "l10 10M" + num(x + 5) + " " + num(y - 5) + "l-10 10\" stroke=\"" + c +
               "\" stroke-width=\"2\"/>";
    }
    if (kind == EffectKind::SceneLoad) return "<rect x=\"" + num(x - 2) + "\" y=\"" + num(y - 9) + "\" width=\"4\" height=\"18\" fill=\"#34495e\"/>";
    // A kind matched by no test above still gets a mark, so no effect is missing from its lane.
    return "<circle cx=\"" + X + "\" cy=\"" + Y + "\" r=\"3\" fill=\"#7f8c8d\"/>";
}

// What a mark of `e` is labelled with, into `out`.
void label_of(const Effect& e, std::string& out) {
    using K = EffectKind;
    // The caller passes the same string each time. Clearing it here means that a case which adds
    // nothing leaves an empty label, and write draws no text for that.
    out.clear();
    auto with = [&](const char* before, const auto& member, const char* after = "") {
        out += before;
        append_text(out, member);
        out += after;
    };
    // There is no default case: a kind without one here gets an empty label.
    switch (e.kind) {
        case K::Anim: return append_text(out, read_payload<K::Anim>(e).state);
        // These three kinds are all read through SoundPlay's payload, so their payloads must
        // remain readable as that one. The log kinds below depend on LogInfo's in the same way.
        case K::SoundPlay:
        case K::SoundStop:
        case K::SoundClip: return append_text(out, read_payload<K::SoundPlay>(e).clip);
        case K::SoundVolume: {
            const auto& p = read_payload<K::SoundVolume>(e);
            out += p.clip;
            return with(" volume ", p.volume);
        }
        case K::SoundPitch: {
            const auto& p = read_payload<K::SoundPitch>(e);
            out += p.clip;
            return with(" pitch ", p.pitch);
        }
        case K::SoundBlend: {
            const auto& p = read_payload<K::SoundBlend>(e);
            out += p.clip;
            return with(" blend ", p.blend);
        }
        case K::Sprite: return append_text(out, read_payload<K::Sprite>(e).sprite);
        case K::Text: return with("“", read_payload<K::Text>(e).text, "”");
        case K::ButtonEnabled: return append_text(out, read_payload<K::ButtonEnabled>(e).enabled);
        case K::Bloom: return append_text(out, read_payload<K::Bloom>(e).enabled);
        case K::ButtonInteractable: return with("interactable ", read_payload<K::ButtonInteractable>(e).interactable);
        case K::ImageCatches: return with("catches ", read_payload<K::ImageCatches>(e).catches);
        case K::LogInfo:
        case K::LogWarn:
        case K::LogError: return append_text(out, read_payload<K::LogInfo>(e).message);
        case K::SceneLoad: return append_text(out, read_payload<K::SceneLoad>(e).scene);
        case K::SettingsSet: {
            const auto& p = read_payload<K::SettingsSet>(e);
            out += p.key;
            return with("=", p.value);
        }
        case K::AppFrameRate: return with("", read_payload<K::AppFrameRate>(e).fps, " fps");
        case K::ParticleLifetime: return with("lifetime ", read_payload<K::ParticleLifetime>(e).lifetime);
        case K::ParticleSpeed: return with("speed ", read_payload<K::ParticleSpeed>(e).speed);
        case K::Slider: return append_text(out, read_payload<K::Slider>(e).value);
        case K::Sort: return with("order ", read_payload<K::Sort>(e).order);
        case K::Show:
        case K::Hide:
        case K::Create:
        case K::Destroy:
        case K::Tint:
        case K::Lightning:
        case K::ParticlePlay:
        case K::ParticleStop: return;
        case K::Scale:
        case K::Transform:
        case K::AppQuit: out += name(e.kind); return;
        case K::AdSelfCheck:
        case K::AdInit:
        case K::AdInitialized:
        case K::AdInitFailed:
        case K::AdCreate:
        case K::AdLoad:
        case K::AdLoaded:
        case K::AdLoadFailed:
        case K::AdShow:
        case K::AdDisplayed:
        case K::AdDisplayFailed:
        case K::AdClosed:
        case K::AdClicked:
        // Takes the kind's name from its fourth character on; a name of fewer than three
        // characters would make substr throw.
        case K::AdDestroy: out += name(e.kind).substr(3); return;
    }
}

}  // namespace

// Dropping and counting belong together: an input's ring index plus inputs_dropped_ is its number
// since the session began, and scene_input_ is such a number.
void TimelineSvg::drop_input() {
    inputs_.pop_front();
    ++inputs_dropped_;
}

void TimelineSvg::compact_texts() {
    // With a limit of 100 this waits for 8 * 100 + 1024 = 1824 texts. At most 300 can still be in
    // use, two for each mark and one for each input, so a compaction leaves room for over 1500 new
    // texts before the next. Without a limit nothing is dropped, so there is nothing to clear out.
    if (!limit_ || texts_.size() < kTextsPerItem * limit_ + kTextsBeyond) return;
    // Addresses of the ids inside the rings, which compact rewrites in place. Every id still held
    // must be listed, as one left out would keep its old number and name another text or none.
    std::vector<std::uint32_t*> ids;
    ids.reserve(2 * marks_.size() + inputs_.size());
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        ids.push_back(&marks_[i].target);
        ids.push_back(&marks_[i].label);
    }
    for (std::size_t i = 0; i < inputs_.size(); ++i) ids.push_back(&inputs_[i].label);
    texts_.compact(ids);
}

void TimelineSvg::effect(const Effect& e) {
    // Taken before the push, this is the number the scene load's own mark is about to get.
    // Dropping the oldest mark does not change it: with 40 dropped and 100 kept it is 140, and
    // after the drop and push the mark sits at index 99 with 41 dropped.
    if (e.kind == EffectKind::SceneLoad) {
        scene_mark_ = marks_dropped_ + marks_.size();
        scene_input_ = inputs_dropped_ + inputs_.size();
    }
    // Has to come before the new texts are interned: their ids live only in m until the push, so a
    // compaction in between would neither keep nor renumber them.
    compact_texts();
    label_of(e, label_);
    Mark m{e.time, e.kind, texts_.intern(e.target), texts_.intern(label_), std::nullopt};
    if (e.kind == EffectKind::Tint) m.color = read_payload<EffectKind::Tint>(e).color;
    // Room is made before the push, because push_back on a full ring would grow its storage past
    // the limit.
    const bool dropping = marks_.full();
    if (dropping) {
        marks_.pop_front();
        ++marks_dropped_;
    }
    marks_.push_back(m);
    // Runs after the push so that front() exists even with a limit of 1, where the pop empties the
    // ring. Inputs at the same time as the oldest mark stay.
    if (dropping)
        while (!inputs_.empty() && inputs_.front().t < marks_.front().t) drop_input();
}

void TimelineSvg::input(double time, std::string_view what, std::string_view target) {
    label_.assign(what);
    if (!target.empty()) {
        // Only the last part of the path goes into the label: "click" on "Canvas/Menu/Play"
        // becomes "click Play". A target without a slash is used whole.
        const auto slash = target.rfind('/');
        label_ += ' ';
        label_ += slash == std::string_view::npos ? target : target.substr(slash + 1);
    }
    compact_texts();
    if (inputs_.full()) drop_input();
    inputs_.push_back({time, texts_.intern(label_)});
}

void TimelineSvg::write(std::ostream& out, const std::string& title, double end, const View& view) const {
    // The current scene's part: what came from its scene load on.
    const std::size_t first_mark =
        view.current_scene ? static_cast<std::size_t>(std::min<std::uint64_t>(marks_.size(), scene_mark_ > marks_dropped_ ? scene_mark_ - marks_dropped_ : 0)) : 0;
    // As with first_mark, the session-wide number is turned into a ring index. A scene start of
    // 140 with 120 dropped gives 20; with 150 dropped it gives 0, since all that is left came
    // after it. The min keeps the index within the size, so that the counts below cannot wrap
    // round.
    const std::size_t first_input =
        view.current_scene ? static_cast<std::size_t>(std::min<std::uint64_t>(inputs_.size(), scene_input_ > inputs_dropped_ ? scene_input_ - inputs_dropped_ : 0)) : 0;
    auto mark = [&](std::size_t i) -> const Mark& { return marks_[first_mark + i]; };
    auto input_at = [&](std::size_t i) -> const Input& { return inputs_[first_input + i]; };
    const std::size_t mark_count = marks_.size() - first_mark, input_count = inputs_.size() - first_input;

    const bool fitted = view.width > 0;
    const double left = fitted ? 150 : kLeft, right = fitted ? 30 : kRight, lane_h = fitted ? 26 : kLane;
    const std::size_t lane_chars = fitted ? 22 : 40;

    std::vector<std::uint32_t> lanes;  // their targets' texts
    // Equal targets share one number in texts_, so lanes can be told apart by id without comparing
    // the texts.
    std::unordered_map<std::uint32_t, std::size_t> lane_of;
    // The rings are oldest first, so the first mark and the first input are enough to find the
    // start, given that items arrive in time order. The end is searched for over all of them.
    double start = mark_count == 0 ? 0 : mark(0).t;
    if (input_count > 0) start = mark_count == 0 ? input_at(0).t : std::min(start, input_at(0).t);
    start = std::floor(start);
    for (std::size_t i = 0; i < mark_count; ++i) {
        end = std::max(end, mark(i).t);
        if (lane_of.emplace(mark(i).target, lanes.size()).second) lanes.push_back(mark(i).target);
    }
    for (std::size_t i = 0; i < input_count; ++i) end = std::max(end, input_at(i).t);
    // Leaves at least a quarter of a second after the last item and ends on a whole second: 12.5
    // gives 13, 12.9 gives 14. With nothing recorded and no end asked for, the axis runs from 0 to
    // 1.
    end = std::ceil(std::max(end, start) + 0.25);
    const double span = std::max(1.0, end - start);
    // 120 px a second, less for long runs so the picture stays within about 7200 px; or
    // whatever fills the width asked for (never more than twice the usual spread).
    const double pps = fitted ? std::clamp((view.width - left - right) / span, 0.01, 240.0) : std::clamp(7200.0 / span, 8.0, 120.0);
    // Labels slanted above their marks read at 40 px a second or more; below, the marks'
    // tooltips carry them.
    const bool labels = !fitted || pps >= 40;
    // Slanted input labels need room above the lanes; without them the seconds alone need less.
    const double top = fitted ? (labels ? 96 : 48) : kTop;
    const double width = left + span * pps + right;
    auto x_of = [&](double t) { return left + (t - start) * pps; };

    // The legend, in rows that fit the width.
    using K = EffectKind;
    const std::pair<EffectKind, const char*> legend[] = {{K::Show, "show"},         {K::Hide, "hide"},          {K::Anim, "animation state"},
                                                         {K::SoundPlay, "sound"},   {K::SoundStop, "sound stop"}, {K::Sprite, "sprite"},
                                                         {K::Text, "text"},         {K::ButtonEnabled, "button"}, {K::ParticlePlay, "particles"},
                                                         {K::Lightning, "lightning"}, {K::Bloom, "bloom"},       {K::LogInfo, "log"}};
    struct Key {
        double x, y;
        EffectKind kind;
        const char* name;
    };
    // The keys are placed before anything is written, since the number of legend rows decides the
    // height in the opening svg element.
    std::vector<Key> keys;
    const double lanes_bottom = top + static_cast<double>(std::max<std::size_t>(lanes.size(), 1)) * lane_h;
    double lx = 20, ly = lanes_bottom + 30;
    // An estimate, as no font is measured: 24 px for the shape and gaps plus 7 px a character, so
    // "show" takes 52.
    auto item_width = [](const char* name) { return 24 + 7.0 * static_cast<double>(std::string_view(name).size()); };
    for (const auto& [kind, name] : legend) {
        // The lx > 20 test stops an entry wider than the whole row from leaving an empty row
        // before it.
        if (fitted && lx > 20 && lx + item_width(name) > width - 10) {
            lx = 20;
            ly += 22;
        }
        keys.push_back({lx, ly, kind, name});
        lx += item_width(name);
    }
    // Keeps 50 px for the input entry, which is drawn last at the lx and ly left here.
    if (fitted && lx + 50 > width - 10) {
        lx = 20;
        ly += 22;
    }
    const double height = ly + kLegend - 30;

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\"" << num(height) << "\" viewBox=\"0 0 "
        << num(width) << " " << num(height) << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\">\n";
    out << "<title>" << escape(title) << "</title>\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbfd\"/>\n";
    out << "<text x=\"12\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" << escape(fitted ? shorten(title, 40) : title) << "</text>\n";

    // Lanes, alternately shaded, with their object's path.
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const double y = top + static_cast<double>(i) * lane_h;
        if (i % 2 == 0) out << "<rect x=\"0\" y=\"" << num(y) << "\" width=\"" << num(width) << "\" height=\"" << num(lane_h) << "\" fill=\"#eef1f6\"/>\n";
        const std::string_view lane = texts_[lanes[i]];
        // A long path is cut at its front, because its end names the object itself. An effect with
        // an empty target gets the "(application)" lane.
        const std::string name = lane.empty() ? "(application)" : shorten(lane, lane_chars, true);
        out << "<text x=\"" << num(left - 10) << "\" y=\"" << num(y + lane_h * 0.62) << "\" text-anchor=\"end\">" << escape(name) << "</text>\n";
    }
    // Whole seconds; over a long span a labelled step grows so that their number stays
    // bounded, and labels stay at least 40 px apart.
    std::int64_t every = pps >= 40 ? 1 : pps >= 15 ? 5 : 10;
    // The steps must rise: each is taken only while the current one gives too many lines or labels
    // too close together. At 0.5 px a second over 840 s, 10, 30 and 60 put labels 5, 15 and 30 px
    // apart, so 300 is taken at 150 px and the later steps are passed over. If even a day is too
    // short, the step grows tenfold until it fits.
    for (const std::int64_t step : {30, 60, 300, 600, 1800, 3600, 21600, 86400})
        if (span / static_cast<double>(every) > kMaxSecondLines || static_cast<double>(every) * pps < 40) every = step;
    while (span / static_cast<double>(every) > kMaxSecondLines || static_cast<double>(every) * pps < 40) every *= 10;
    // Plain lines between the labelled ones are drawn for each second only while there are few
    // enough of them and they lie at least 4 px apart.
    const std::int64_t line_every = span > kMaxSecondLines || pps < 4 ? every : 1;
    const double bottom = lanes_bottom;
    // Both are already whole numbers after floor and ceil, so the casts lose nothing.
    const auto first = static_cast<std::int64_t>(start), last = static_cast<std::int64_t>(end);
    // Starts at the first multiple of line_every not before the start: from 7 with a step of 5, 7
    // + (5 - 2) % 5 = 10. The outer remainder turns a full step into 0, so a start of 10 stays at
    // 10.
    for (std::int64_t s = first + (line_every - first % line_every) % line_every; s <= last; s += line_every) {
        const double x = x_of(static_cast<double>(s));
        const bool labelled = s % every == 0;
        out << "<line x1=\"" << num(x) << "\" y1=\"" << num(top - 6) << "\" x2=\"" << num(x) << "\" y2=\"" << num(bottom) << "\" stroke=\""
            << (labelled ? "#b8bfcc" : "#dde1e8") << "\"/>\n";
        if (labelled) out << "<text x=\"" << num(x) << "\" y=\"" << num(top - 10) << "\" text-anchor=\"middle\" fill=\"#555\">" << s << " s</text>\n";
    }
    // Inputs across every lane.
    for (std::size_t i = 0; i < input_count; ++i) {
        const Input& in = input_at(i);
        const std::string_view label = texts_[in.label];
        const double x = x_of(in.t);
        out << "<line x1=\"" << num(x) << "\" y1=\"" << num(top - 28) << "\" x2=\"" << num(x) << "\" y2=\"" << num(bottom)
            << "\" stroke=\"#d63031\" stroke-width=\"1.5\" stroke-dasharray=\"5 3\"/>";
        if (labels)
            out << "\n<text x=\"" << num(x + 3) << "\" y=\"" << num(top - 30) << "\" fill=\"#d63031\" transform=\"rotate(-20 " << num(x + 3) << " "
                << num(top - 30) << ")\">" << escape(shorten(label, kLabelChars)) << "</text>";
        else
            out << "<title>" << escape(shorten(label, kLabelChars)) << "</title>";
        out << "\n";
    }
    // Marks, labelled above and to the right, slanted so that close marks stay readable.
    for (std::size_t i = 0; i < mark_count; ++i) {
        const Mark& m = mark(i);
        const std::string_view target = texts_[m.target], label = texts_[m.label];
        const double x = x_of(m.t);
        // The lane is sure to be in the map, since the first pass entered the target of each mark
        // drawn here. The 0.62 matches the lane name's baseline, so marks line up with it.
        const double y = top + static_cast<double>(lane_of[m.target]) * lane_h + lane_h * 0.62;
        char at[32];
        std::snprintf(at, sizeof at, "%.3f s", m.t);
        // The title inside the group serves as the tooltip for both the shape and its label, with
        // longer texts than the label has room for.
        out << "<g><title>" << at << " " << escape(name(m.kind)) << " " << escape(shorten(target, kTitleChars, true)) << " "
            << escape(shorten(label, kTitleChars)) << "</title>"
            << shape(m.kind, x, y, m.color);
        if (labels && !label.empty())
            out << "<text x=\"" << num(x + 5) << "\" y=\"" << num(y - 8) << "\" font-size=\"10\" transform=\"rotate(-25 " << num(x + 5) << " "
                << num(y - 8) << ")\">" << escape(shorten(label, kLabelChars)) << "</text>";
        out << "</g>\n";
    }
    // Legend.
    for (const auto& k : keys)
        out << shape(k.kind, k.x, k.y, std::nullopt) << "<text x=\"" << num(k.x + 10) << "\" y=\"" << num(k.y + 4) << "\">" << k.name << "</text>\n";
    // Drawn by hand in the inputs' dashed style, because an input is not an EffectKind and shape
    // has nothing for it.
    out << "<line x1=\"" << num(lx) << "\" y1=\"" << num(ly - 8) << "\" x2=\"" << num(lx) << "\" y2=\"" << num(ly + 8)
        << "\" stroke=\"#d63031\" stroke-width=\"1.5\" stroke-dasharray=\"5 3\"/><text x=\"" << num(lx + 6) << "\" y=\"" << num(ly + 4)
        << "\">input</text>\n";
    out << "</svg>\n";
}

}  // namespace ts::session
