// Source locations of code addresses, from the outside debug-information library when it is
// installed beside the program (libtessik.so); without it call stacks carry addresses only.
#pragma once

#include "rtl/tools/Bugs.h"

namespace kiv {

// The location provider that the main program installs with SetLocationInformationProc.
bool GetLocationInfo(const void* addr, TLocationInformation& info);

}  // namespace kiv
