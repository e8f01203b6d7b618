// Decimal texts of numbers for log lines and wire texts, without the standard library's number
// formatting templates (whose instances a loaded module would otherwise export).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kivnet {

inline std::string DecimalText(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

}  // namespace kivnet
