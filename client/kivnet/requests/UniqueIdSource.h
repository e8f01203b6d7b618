// Where new row ids come from for the rooms that make rows (table writers, rows caches): the
// session's unique-number generator lives above them, so the session registers it here when it
// opens. Tests register a source of their own.
#pragma once

namespace kivnet {

using UniqueIdGenerator = double (*)();

// Nil unregisters; process-wide.
void SetUniqueIdSource(UniqueIdGenerator generator) noexcept;
// The next id of the registered source; raises the library's error "no unique-number source"
// when none is registered.
double NextUniqueId();

}  // namespace kivnet
