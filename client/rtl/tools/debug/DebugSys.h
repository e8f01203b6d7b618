// Source locations of code addresses, from the outside debug-information library when it is
// installed beside the program (libtessik.so); without it call stacks carry addresses only. Also
// the memory tracker, which shows the memory usage in the caption of the active form.
#pragma once

#include <string>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// The location provider that the main program installs with SetLocationInformationProc.
bool GetLocationInfo(const void* addr, TLocationInformation& info);

// Writes a text into the caption of the screen's active form; the user interface installs it,
// and without one the tracker's texts go nowhere.
using TActiveFormCaptionWriter = void (*)(const std::string& caption);
void SetActiveFormCaptionWriter(TActiveFormCaptionWriter writer);

// Starts the memory tracker once: every 1,000 ms the one-line memory-usage report, with blanks
// between its items, goes into the caption of the active form. On the GUI thread, once the
// application object exists (before that nothing starts).
void InitMemoryTracker();

}  // namespace kiv
