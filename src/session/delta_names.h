#pragma once
// The member names of what the page is sent of a session's state: a frame's delta, an
// object's members in it and in a whole state, written once. The fold writes them through
// these constants; the page reads them from web/js/names.js, which page_names_module()
// generates from the same list (a test keeps the file in step).
#include <string>

namespace ts::session {

#define TS_DELTA_NAMES(X)                                                                                          \
    /* a frame's delta and a whole state */                                                                        \
    X(from) X(seq) X(t) X(frame) X(time) X(scene) X(gone) X(objects) X(ad) X(bloom) X(frameRate) X(quit) X(unit)   \
    X(since)                                                                                                       \
    /* an object's members */                                                                                      \
    X(created) X(shown) X(sprite) X(color) X(catches) X(text) X(enabled) X(interactable) X(anim) X(state) X(sound) \
    X(clip) X(playing) X(volume) X(pitch) X(blend) X(loop) X(particles) X(lifetime) X(speed) X(lightning) X(main)  \
    X(glow) X(slider) X(order) X(scale)

namespace names {
#define TS_DELTA_NAME(id) inline constexpr const char* id = #id;
TS_DELTA_NAMES(TS_DELTA_NAME)
#undef TS_DELTA_NAME
}  // namespace names

// The page's module of these names and of the input kinds: web/js/names.js.
std::string page_names_module();

}  // namespace ts::session
