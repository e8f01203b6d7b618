// The library-wide busy counter: raised while a state slice puts rowset positions back (and by the
// other work that must not open the host's wait window meanwhile); the wait window is allowed only
// while it is 0.
#pragma once

#include <cstdint>

namespace kivnet {

int32_t LibraryBusyCount() noexcept;

// Raises the counter for its lifetime.
class LibraryBusy {
public:
    LibraryBusy() noexcept;
    ~LibraryBusy();
    LibraryBusy(const LibraryBusy&) = delete;
    LibraryBusy& operator=(const LibraryBusy&) = delete;
};

}  // namespace kivnet
