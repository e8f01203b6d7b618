#include "rtl/core/web/WebUndoBuffer.h"

namespace kiv {

namespace {
IWebUndoActions* gActions = nullptr;
}

void SetWebUndoActions(IWebUndoActions* actions) noexcept { gActions = actions; }
IWebUndoActions* WebUndoActions() noexcept { return gActions; }

}  // namespace kiv
