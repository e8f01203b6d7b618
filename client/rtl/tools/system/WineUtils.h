// Whether the program runs under Wine. The client is a native Linux program, so it never does;
// callers that work around Wine's gaps keep asking here.
#pragma once

namespace kiv {

bool GetWineAvailable();

}  // namespace kiv
