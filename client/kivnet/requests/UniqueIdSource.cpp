/*
 * Holds one process-wide function pointer that supplies new ids.
 */
#include "kivnet/requests/UniqueIdSource.h"

#include <atomic>

#include "kivnet/adt/core/AdtException.h"

namespace kivnet {

namespace {
std::atomic<UniqueIdGenerator> source{nullptr};
}

void SetUniqueIdSource(UniqueIdGenerator generator) noexcept { source.store(generator); }

double NextUniqueId() {
    // Loaded once, so unregistering between the test and the call cannot leave a nil pointer here.
    const UniqueIdGenerator generator = source.load();
    if (!generator) throw adt::Exception("no unique-number source");
    return generator();
}

}  // namespace kivnet
