#pragma once
// The log: three levels. The default log records each line on the effect trace
// (log.info, log.warn, log.error) with the path of the object that wrote it.
#include <string_view>

namespace ts {

class Trace;

enum class LogLevel { Info, Warn, Error };
std::string_view log_level_name(LogLevel l);  // "info", "warn", "error"

class Log {
public:
    explicit Log(Trace& trace) : trace_(trace) {}
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view source, std::string_view message);
    void info(std::string_view source, std::string_view m) { write(LogLevel::Info, source, m); }
    void warn(std::string_view source, std::string_view m) { write(LogLevel::Warn, source, m); }
    void error(std::string_view source, std::string_view m) { write(LogLevel::Error, source, m); }

protected:
    Trace& trace_;
};

}  // namespace ts
