#include "kivnet/connection/ReceivingThread.h"

#include <atomic>
#include <string>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/connection/SendingThread.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/diagnostics/DiagnosticFiles.h"
#include "kivnet/diagnostics/EventLog.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/wire/DecimalText.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

enum Operation : int32_t {
    kOpPass = 109,
    kOpWaitData = 121,
    kOpItem = 110,
    kOpPart = 111,
    kOpEnd = 116,
    kOpError = 117,
    kOpProgress = 215,
    kOpNotification = 118,
    kOpMessage = 119,
    kOpPong = 115,
    kOpKilled = 120,
    kOpWaitEvent = 134,
    kOpPause = 135,
};

// The server closed the connection (end of the stream, item 16 or item 72).
class CloseConnectionException : public adt::Exception {
public:
    using adt::Exception::Exception;
};

void Log(int level, const std::string& text) noexcept { adt::LogWrite(level, text); }

// The awaited request of a wire number on the route, with a reference for the caller; nil when
// none. Wire numbers are unique in the process, so an answer naming a request of another
// connection is this server's fault: it is logged and touches nothing of the other session.
Request* Awaited(uint32_t number, uint32_t route) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::Get");
    Request* request = AwaitingQueue().Get(number);
    if (!request) return nullptr;
    if (!RouteTakes(route, request->Route())) {
        Log(adt::kLogError,
            "protocol fault: the server answered for a request of another connection rqno: " + DecimalText(number));
        return nullptr;
    }
    request->AddRef();
    return request;
}

ServerTimes TimesOf(const ResultBlock& b) {
    ServerTimes t;
    const uint32_t words[8] = {b.mark1, b.unused,      b.mark2,       b.mark4,
                               b.mark3, b.readingTime, b.runningTime, b.standingTime};
    std::copy(std::begin(words), std::end(words), t.words);
    // Durations the server left at 0 follow from its marks.
    if (t.words[5] == 0) t.words[5] = b.mark2 - b.mark1;
    if (t.words[6] == 0) t.words[6] = b.mark3 - b.mark2;
    return t;
}

std::string Ids(const ResultBlock& b) { return DecimalText(b.number) + " rq: " + DecimalText(b.command); }

}  // namespace

ReceivingThread::ReceivingThread(ServerConnection& connection) noexcept : connection_(connection) {
    SetType(kReceivingThreadType);
}

void ReceivingThread::GetDescription(adt::StringBuilder& out) const {
    out.Append(" ReceivingThread");
    Thread::GetDescription(out);
}

void ReceivingThread::ThreadInit() { NameThreadForHost("ReceivingThread"); }

void ReceivingThread::ThreadBody() {
    try {
        while (!connection_.IsLogouting()) {
            if (connection_.GetConnectionState() != CS_CONNECTED) {
                SetCurrentOperation(kOpWaitEvent);
                connection_.WaitEvent(connection_.Timings().eventWaitMs, "ReceivingThread::Wait");
                continue;
            }
            connection_.SetReceivingWorking(true);
            // A connection taken down on purpose meanwhile (a rebalance) ends at its server as
            // expected: that is no break of the connection that replaces it.
            const uint32_t rebalances = connection_.Rebalances();
            try {
                ReceivePass();
            } catch (const CloseConnectionException& e) {
                connection_.SetReceivingWorking(false);
                if (connection_.Rebalances() == rebalances) Broken(true, e.what());
            } catch (const adt::ThreadDeath&) {
                throw;
            } catch (const std::exception& e) {
                connection_.SetReceivingWorking(false);
                if (connection_.Rebalances() != rebalances) continue;
                connection_.SetErrorFromException(e);
                adt::StringBuilder text;
                adt::AppendExceptionText(e, text);
                Broken(false, text.c_str());
            }
            connection_.SetReceivingWorking(false);
            CheckTerminate();
        }
    } catch (const adt::ThreadDeath&) {
        connection_.SetReceivingWorking(false);
        Log(adt::kLogError, "ReceivingThread death");
        throw;
    }
    Log(adt::kLogInfo, "ReceivingThread normal exit");
}

void ReceivingThread::Broken(bool closedByServer, const char* text) {
    Log(closedByServer ? adt::kLogWarn : adt::kLogError, text);
    if (closedByServer) connection_.Disconnect();
    // A connection that logs out is not connected again.
    if (!connection_.IsKilledByServer() && !connection_.IsLogouting() && connection_.HasNotifyWindow()) {
        connection_.CleanupRequests();
        connection_.SetConnectionState(CS_RECONNECT);
        SetCurrentOperation(kOpPause);
        Sleep(closedByServer ? connection_.Timings().closePauseMs : connection_.Timings().failurePauseMs);
    }
}

void ReceivingThread::ReceivePass() {
    SetCurrentOperation(kOpPass);
    adt::TaggedReader& reader = connection_.Reader();
    adt::Socket& socket = connection_.Stream().GetSocket();
    // Nothing is asked of the socket before the wait: the wait returns at once for data already
    // there. Nor after it: a server that closed the connection makes the socket readable, and
    // reading it then gives the end of the stream, which the item reader reports as the end; a
    // count of waiting bytes on every reply would be one more system call for the same answer.
    if (reader.Buffered() == 0) {
        SetCurrentOperation(kOpWaitData);
        const bool awaiting = AwaitingOn(connection_.Route()) > 0;
        if (!socket.WaitReadable(awaiting ? 200 : 12)) return;
    }
    connection_.SetLastReceive(RequestClock());
    SetCurrentOperation(kOpItem);
    ServerItemReader items(reader);
    ServerUnit unit = items.Next();
    Dispatch(unit);
}

namespace {
std::atomic<void (*)(double, std::string_view)> g_replications{nullptr};
std::atomic<void (*)(double)> g_metadataOutOfDate{nullptr};
}  // namespace

void SetTableChangeHandlers(const TableChangeHandlers& handlers) noexcept {
    g_replications.store(handlers.replications, std::memory_order_release);
    g_metadataOutOfDate.store(handlers.metadataOutOfDate, std::memory_order_release);
}

// A notification the caches cannot read is logged and dropped: it belongs to no request, and the
// connection is still in step, the item having been read whole.
void ReceivingThread::ApplyChangeNotification(const std::string& data) {
    std::vector<ChangeEntry> entries;
    try {
        entries = DecodeChangeNotification(data);
    } catch (const std::exception& e) {
        Log(adt::kLogError, std::string("ReceivingThread::ChangeNotification ") + e.what());
        return;
    }
    for (const ChangeEntry& entry : entries) {
        if (entry.kind == ChangeEntry::NodeOutOfDate)
            ContentCacheOf(connection_.Route()).SetContentOutOfDate(entry.id);
        else if (entry.kind == ChangeEntry::ClearContent)
            ContentCacheOf(connection_.Route()).Clear();
        else if (entry.kind == ChangeEntry::Replications) {
            if (auto* apply = g_replications.load(std::memory_order_acquire)) {
                try {
                    apply(entry.id, entry.records);
                } catch (const std::exception& e) {
                    Log(adt::kLogError, std::string("ReceivingThread::ApplyReplications ") + e.what());
                }
            }
        } else if (entry.kind == ChangeEntry::TableMetadataOutOfDate) {
            if (auto* mark = g_metadataOutOfDate.load(std::memory_order_acquire)) mark(entry.id);
            ContentCacheOf(connection_.Route()).SetContentOutOfDate(entry.id);
        }
    }
}

void ReceivingThread::Dispatch(ServerUnit& unit) {
    switch (unit.kind) {
        case ServerUnit::End: throw CloseConnectionException("the server closed the connection");
        case ServerUnit::Close: throw CloseConnectionException("the server closes the connection");
        case ServerUnit::SessionEnded:
            SetCurrentOperation(kOpKilled);
            connection_.SetKilledByServer();
            throw CloseConnectionException("the server ended the session");
        case ServerUnit::Pong:
            SetCurrentOperation(kOpPong);
            if (unit.tag == tag::kPing) {
                ConnectionEvents().Add("pong");
            } else {
                Log(adt::kLogInfo, "ReceivingThread::PONG");
            }
            return;
        case ServerUnit::Message:
            SetCurrentOperation(kOpMessage);
            connection_.PushImMessage(std::move(unit.data));
            return;
        case ServerUnit::Notification:
            SetCurrentOperation(kOpNotification);
            ApplyChangeNotification(unit.data);
            return;
        case ServerUnit::Progress: {
            SetCurrentOperation(kOpProgress);
            if (Request* request = Awaited(unit.block.number, connection_.Route())) {
                Deliver(*request, unit.block, [&] {
                    request->ProcessServerRequestState(unit.data.data(), static_cast<uint32_t>(unit.data.size()));
                });
                request->Release();
            }
            return;
        }
        case ServerUnit::Part: {
            SetCurrentOperation(kOpPart);
            Request* request = Awaited(unit.block.number, connection_.Route());
            if (!request) {
                Log(adt::kLogInfo, "result header skiped rqno: " + Ids(unit.block));
                return;
            }
            if (request->Cancelled()) Log(adt::kLogWarn, "receive cancelled result rqno: " + Ids(unit.block));
            Deliver(*request, unit.block, [&] {
                if (!unit.fault.empty()) throw WireFormatException(unit.fault.c_str());
                if (unit.hasData) {
                    request->ProcessChunck(unit.data.data(), static_cast<uint32_t>(unit.data.size()));
                } else {
                    request->ProcessChunck(nullptr, 0);
                }
                if (unit.hasResultInfo) {
                    request->ProcessResultInfo(unit.resultInfo.data(), static_cast<uint32_t>(unit.resultInfo.size()));
                }
            });
            {
                // The queue lock, which the sending thread and the callers want as well, is taken
                // once for the state change and the release (the wakes wait until it is left).
                adt::DeferredWakes wakes;
                adt::MutexLock lock(QueueLock(), "ConnectionThread::Part");
                if (request->GetState() == Request::kSent && (unit.block.flags & kResultDelivering)) {
                    request->ChangeState(Request::kReceiving);
                }
                request->Release();
            }
            return;
        }
        case ServerUnit::Finished: {
            SetCurrentOperation(kOpEnd);
            if (Request* request = Awaited(unit.block.number, connection_.Route())) {
                request->EndOfResult(false);
                {
                    // The woken caller takes the receive lock at once: it is woken once that is left.
                    // The queue lock is taken once for the times, the end, the release and the look
                    // at the awaiting requests.
                    adt::DeferredWakes wakes;
                    adt::MutexLock lock(ReceiveLock(), "ConnectionThread::Recv 1");
                    adt::MutexLock queue(QueueLock(), "ConnectionThread::Recv 1");
                    request->SetServerTimes(TimesOf(unit.block));
                    request->ChangeState(Request::kDone);
                    request->Release();
                    LetSendingGoOn();
                }
            } else {
                Log(adt::kLogInfo, "result skiped id: " + Ids(unit.block));
            }
            return;
        }
        case ServerUnit::Error: {
            SetCurrentOperation(kOpError);
            // The server sends compact text; the library's errors hold UTF-8, as their users read them.
            const ErrorTexts t{Utf8FromCompactText(unit.texts.message), Utf8FromCompactText(unit.texts.extra),
                               Utf8FromCompactText(unit.texts.detailing)};
            if (Request* request = Awaited(unit.block.number, connection_.Route())) {
                adt::DeferredWakes wakes;  // as for the end of a result
                adt::MutexLock lock(ReceiveLock(), "ConnectionThread::ProcessError");
                if (request->IsBackground() || (AsyncErrors().AcceptAllErrors() && !request->IsSynchronous())) {
                    for (const std::string* text : {&t.message, &t.extra, &t.detailing}) {
                        if (!text->empty()) AsyncErrors().Add(text->c_str());
                    }
                }
                request->SetServerTimes(TimesOf(unit.block));
                request->FailFromServer(t.message.c_str(), t.extra.c_str(), t.detailing.c_str());
                request->Release();
                LetSendingGoOn();
            } else {
                Log(adt::kLogError, "error result skiped id: " + Ids(unit.block) + " e:(" + EscapedText(t.message) +
                                        "," + EscapedText(t.extra) + "," + EscapedText(t.detailing) + ")");
            }
            return;
        }
    }
}

template <class F>
void ReceivingThread::Deliver(Request& request, const ResultBlock& block, F&& hand) {
    try {
        hand();
    } catch (const std::exception& e) {
        // The item was read whole, so the stream is still in step: only this request fails.
        adt::StringBuilder text;
        adt::AppendExceptionText(e, text);
        Log(adt::kLogError, "bad result data rqno: " + Ids(block) + " " + text.c_str());
        adt::MutexLock lock(ReceiveLock(), "ConnectionThread::ProcessError");
        request.FailWith(nullptr, e.what(), nullptr, nullptr);
        LetSendingGoOn();
    }
}

void ReceivingThread::LetSendingGoOn() {
    if (connection_.HoldingBack() && static_cast<uint32_t>(AwaitingOn(connection_.Route())) < kMaxAwaiting)
        connection_.ConnectionEvent().Signal();
}

void ReceivingThread::ThreadFinalize() { AwaitingQueue().FailAll(connection_.Route()); }

}  // namespace kivnet
