// The crypto suites hand out host strings and byte arrays: the host's managers as the tests play
// them, installed once for the program.
#pragma once

#include "../../support/HostManagers.h"
#include "kivnet/adt/host/LibraryValues.h"

namespace kivtest {

inline void UseHostManagers() {
    static HostStrings strings;
    static HostArrays arrays;
    adt::SetSessionManagers(&strings, nullptr, &arrays);
}

}  // namespace kivtest
