#pragma once
// Assets declared by a scene: sprites and sound clips. The engine holds no media; each
// asset carries the stand-in look or sound that the page uses to show or play it.
#include <string>

#include "platform/handle.h"
#include "platform/value.h"

namespace ts {

class Asset : public Tracked {
public:
    explicit Asset(std::string name, Value stand_in = {}) : name_(std::move(name)), stand_in_(std::move(stand_in)) {}
    virtual ~Asset() = default;
    const std::string& name() const { return name_; }
    const Value& stand_in() const { return stand_in_; }

private:
    std::string name_;
    Value stand_in_;
};

class Sprite : public Asset {
public:
    using Asset::Asset;
};

class Clip : public Asset {
public:
    Clip(std::string name, double length, Value stand_in = {}) : Asset(std::move(name), std::move(stand_in)), length_(length) {}
    double length() const { return length_; }  // seconds

private:
    double length_;
};

}  // namespace ts
