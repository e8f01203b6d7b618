// A defensive test of whether an arbitrary pointer is a live object of the host's class system,
// for diagnostics that print objects. It reads nothing at the address: live objects of the
// interfaced bases (and so every host object of the scripts) are known by their addresses.
#pragma once

namespace kiv::RuntimeChecks {

// Any thread; never raises.
bool IsObject(const void* p) noexcept;

}  // namespace kiv::RuntimeChecks
