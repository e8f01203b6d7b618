// The names of the control types of client forms, by the type numbers that form headers store.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

struct TFormControlTypeEntry {
    int32_t Value = 0;  // the control type number stored in form headers
    std::string Name;
};

int GetFormControlTypeCount();
// The entry at index (0 to the count - 1); {0, "NONE"} for any other index.
TFormControlTypeEntry GetFormControlTypeEntry(int index);

}  // namespace kiv
