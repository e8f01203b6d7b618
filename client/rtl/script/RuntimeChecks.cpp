/*
 * Answers null itself and leaves other pointers to the live-object lookup.
 */
#include "rtl/script/RuntimeChecks.h"

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::RuntimeChecks {

bool IsObject(const void* p) noexcept { return p != nullptr && IsLiveObject(p); }

}  // namespace kiv::RuntimeChecks
