#include "platform/log.h"

#include <string>

#include "platform/effect_payload.h"

namespace ts {

std::string_view log_level_name(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        default: return "error";
    }
}

namespace {
EffectKind log_kind(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return EffectKind::LogInfo;
        case LogLevel::Warn: return EffectKind::LogWarn;
        default: return EffectKind::LogError;
    }
}
}  // namespace

void Log::write(LogLevel level, std::string_view source, std::string_view message) {
    trace_.record(log_kind(level), std::string(source),
                  payload::to_map(payload::Log{std::string(log_level_name(level)), std::string(message)}));
}

}  // namespace ts
