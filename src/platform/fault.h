#pragma once
// A fault of the scene: an empty reference used, an index outside a list, a value
// the operation cannot work with. Thrown where it is met and caught at the entry point
// (input operation, sequence step, delayed call, lifecycle hook), which logs it once.
#include <stdexcept>
#include <string>

namespace ts {

class SceneFault : public std::runtime_error {
public:
    // `where` names the component whose field is at fault ("OrvaSystem on Canvas/Orva"),
    // `field` the field ("PunchButton", "VormExplosionParticle[3]").
    SceneFault(std::string where, std::string field, std::string what)
        : std::runtime_error(what), where_(std::move(where)), field_(std::move(field)) {}

    const std::string& where() const { return where_; }
    const std::string& field() const { return field_; }

private:
    std::string where_;
    std::string field_;
};

}  // namespace ts
