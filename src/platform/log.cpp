#include "platform/log.h"

#include <string>

#include "platform/trace.h"

namespace ts {

std::string_view log_level_name(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        default: return "error";
    }
}

void Log::write(LogLevel level, std::string_view source, std::string_view message) {
    std::string kind = "log.";
    kind += log_level_name(level);
    trace_.record(std::move(kind), std::string(source),
                  ValueMap{{"level", std::string(log_level_name(level))}, {"message", std::string(message)}});
}

}  // namespace ts
