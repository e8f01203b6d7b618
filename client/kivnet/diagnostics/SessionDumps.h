// The diagnostic texts of the session for the host's views and for support staff: the stacks and
// operation markers of the threads, the request queues with the request inspector (the datamodels give
// their own text). Their wording and order are fixed; each section is read under its own lock, so the
// sections are consistent one by one, not with each other.
#pragma once

#include <cstdint>

namespace adt {
class StringBuilder;
}

namespace kivnet {

class RequestInspector;

// "Main(op:" with the process-wide marker and the stack of the owner thread (0: the calling
// thread), then every running library thread: Sender, Receiver or its description, and its stack.
void AppendConnectionDebugInfo(adt::StringBuilder& text, uint32_t ownerThreadId);

// The awaiting, send, cancelled and finished queues, then the newest inspected requests.
void AppendRequestsDebugInfo(adt::StringBuilder& text, RequestInspector& inspector);

}  // namespace kivnet
