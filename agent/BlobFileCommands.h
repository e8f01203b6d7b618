// Whole files in a blob-file field, moved in checksummed pieces: 521 (what kva holds of a file),
// 520 (the upload of the pieces kva lacks, as parameter chunks) and 522 (the download of the
// pieces the client lacks). agent/PROTOCOL.md describes each code.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// nil when code is none of these.
const Command* FindBlobFileCommand(uint32_t code) noexcept;

}  // namespace kva
