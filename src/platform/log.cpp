/*
 * Turns a log line into an effect on the trace, with the effect kind chosen by level and the
 * level's name passed beside source and message.
 */
#include "platform/log.h"

#include <string>

#include "platform/trace.h"

namespace ts {

std::string_view log_level_name(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        // Error and a value outside the enum both end here, as in write.
        default: return "error";
    }
}

void Log::write(LogLevel level, std::string_view source, std::string_view message) {
    const std::string_view l = log_level_name(level);
    switch (level) {
        case LogLevel::Info: return trace_.record<EffectKind::LogInfo>(source, l, message);
        case LogLevel::Warn: return trace_.record<EffectKind::LogWarn>(source, l, message);
        default: return trace_.record<EffectKind::LogError>(source, l, message);
    }
}

}  // namespace ts
