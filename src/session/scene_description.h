#pragma once
// What the page draws a scene from: its assets with their stand-ins (sprites: shape,
// colour, label, and the address of a picture; clips: tone, chirp, noise, a synth recipe
// or a spoken line), and its object tree with
// each object's layout, own shown flag and the engine elements on it with their field
// values (animation states with their stand-in motions). Game components are named
// only: the page never calls them, it sends touches.
#include <functional>
#include <string>

#include "platform/value.h"

namespace ts {
class Engine;
}

namespace ts::session {

// The name a spoken line is rendered and fetched under: 16 hex digits, stable across builds.
std::string speech_key(const std::string& text, const std::string& voice);

// The address at which the page fetches a spoken line rendered to audio.
using SpeechUrl = std::function<std::string(const std::string& text, const std::string& voice)>;

// The active scene and the objects kept across loads. Page units: a root's parent is
// kPageWidth x kPageHeight.
Value describe_scene(Engine& engine, const SpeechUrl& speech_url = {});

inline constexpr int kPageWidth = 1080;
inline constexpr int kPageHeight = 1920;

}  // namespace ts::session
