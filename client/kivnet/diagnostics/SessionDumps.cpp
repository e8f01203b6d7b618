/*
 * Builds two plain-text dumps by appending to the caller's builder, which is never cleared, so
 * text already in it stays. The first prints the owner thread's call stack and then walks a
 * snapshot of the library's threads, giving each a label and a stack. The second writes a heading
 * for each request queue and lets the queue, and lastly the inspector, add its own lines.
 */
#include "kivnet/diagnostics/SessionDumps.h"

#include "kivnet/adt/core/CallStack.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {
namespace {

// Compared with Thread::Type(); a thread of another type is labelled with its description instead.
constexpr int32_t kSenderThread = 1;
constexpr int32_t kReceiverThread = 2;

void AppendStack(adt::StringBuilder& text, uint32_t threadId) {
    adt::CallStack stack{adt::CallStack::Empty{}};
    stack.Capture(threadId);
    stack.Print(0, text, "\t");
}

}  // namespace

void AppendConnectionDebugInfo(adt::StringBuilder& text, uint32_t ownerThreadId) {
    text.Append("Main(op:").AppendInt(ConnectionOperation()).Append("):");
    AppendStack(text, ownerThreadId);
    // The index i serves both threads[i] and Description(i), so both must come from this one
    // snapshot.
    adt::ThreadListSnapshot threads;
    for (size_t i = 0; i < threads.Count(); ++i) {
        adt::Thread& thread = *threads[i];
        if (thread.Type() == kSenderThread) {
            text.Append("\nSender(op:").AppendInt(thread.CurrentOperation());
        } else if (thread.Type() == kReceiverThread) {
            text.Append("\nReceiver(op:").AppendInt(thread.CurrentOperation());
        } else {
            text.Append("\nThread(");
            // A string_view need not end in a zero, so its length goes along with the pointer.
            const std::string_view description = threads.Description(i);
            text.AppendBuffer(description.data(), static_cast<int32_t>(description.size()));
        }
        text.Append("):");
        AppendStack(text, thread.ThreadId());
    }
}

void AppendRequestsDebugInfo(adt::StringBuilder& text, RequestInspector& inspector) {
    text.Append("requests_to_recive:\n");
    AwaitingQueue().GetDebugInfo(text);
    text.Append("\nrequests_to_send:\n");
    SendQueue().GetDebugInfo(text);
    text.Append("\ncanceled_requests:\n");
    CanceledRequests().GetDebugInfo(text);
    text.Append("\nprocessed_requests:\n");
    FinishedQueue().GetDebugInfo(text);
    text.Append("\nrequest_inspector:\n");
    inspector.AppendDebugLines(text, RequestClock());
}

}  // namespace kivnet
