#include "kivnet/connection/SendingThread.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/connection/MetadataLocksQueue.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/diagnostics/EventLog.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/wire/DecimalText.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

constexpr int kRequestsPerPass = 16;
constexpr uint32_t kDeflateAbove = 255;
// A caller writes only a request this small itself: a larger one could wait for the socket.
constexpr uint32_t kDirectLimit = 16 * 1024;

enum Operation : int32_t {
    kOpConnect = 102,
    kOpCancel = 104,
    kOpSendPass = 106,
    kOpWaitEvent = 134,
    kOpPause = 135,
};

void Log(int level, const std::string& text) noexcept { adt::LogWrite(level, text); }

}  // namespace

int32_t AwaitingOn(uint32_t route) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::HasActivity");
    return AwaitingQueue().CountOn(route);
}

void NameThreadForHost(const char* name) noexcept {
    if (kiv::IHostInfo* host = adt::HostInfo()) host->SetCurrentThreadName(name);
}

SendingThread::SendingThread(ServerConnection& connection) noexcept : connection_(connection) {
    SetType(kSendingThreadType);
}

void SendingThread::GetDescription(adt::StringBuilder& out) const {
    out.Append(" SendingThread");
    Thread::GetDescription(out);
}

void SendingThread::ThreadInit() {
    NameThreadForHost("SendingThread");
    OfferDirectSend(connection_.Route(), *this);
}

bool SendingThread::SendNow(Request& request) {
    if (uint64_t{request.BodySize()} + request.ExtraBlockSize() > kDirectLimit) return false;
    std::unique_lock<std::mutex> send(sendLock_, std::try_to_lock);
    if (!send.owns_lock() || directFailure_ || connection_.GetConnectionState() != CS_CONNECTED) return false;
    const uint32_t route = connection_.Route();
    if (CanceledRequests().HasFor(route)) return false;
    {
        // The same choice as a pass of this thread's, which cannot run meanwhile.
        adt::MutexLock lock(QueueLock(), "SendingThread::SendNow");
        if (Chunks().HasFor(route) || SendQueue().FirstFor(route) != &request) return false;
        if (static_cast<uint32_t>(AwaitingQueue().CountOn(route)) >= kMaxAwaiting && !request.Urgent()) return false;
        request.SetRoute(route);
    }
    try {
        SendRequest(request);
        connection_.Writer().Flush();
    } catch (const std::exception&) {
        directFailure_ = std::current_exception();
        SendEvent().Signal();
    } catch (...) {
        // The caller's thread is being stopped mid-write: the stream is cut.
        directFailure_ = std::make_exception_ptr(adt::IOException("the write of a request was cut off"));
        SendEvent().Signal();
        throw;
    }
    return true;
}

void SendingThread::ThreadBody() {
    try {
        while (!connection_.IsLogouting()) {
            try {
                switch (connection_.GetConnectionState()) {
                    case CS_CONNECTED: ConnectedCycle(); break;
                    case CS_RECONNECT: ConnectCycle(); break;
                    default:
                        SetCurrentOperation(kOpWaitEvent);
                        connection_.WaitEvent(connection_.Timings().eventWaitMs, "SendingThread::Wait");
                        break;
                }
            } catch (const adt::ThreadDeath&) {
                throw;
            } catch (const std::exception& e) {
                Failed(e);
            }
            CheckTerminate();
        }
    } catch (const adt::ThreadDeath&) {
        Log(adt::kLogError, "SendingThread death");
        throw;
    }
    // Logging out: the connection goes down now (state 0), which the closing session waits for.
    connection_.Disconnect();
    Log(adt::kLogInfo, "SendingThread normal exit");
}

void SendingThread::Failed(const std::exception& e) {
    connection_.SetErrorFromException(e);
    if (dynamic_cast<const adt::SocketException*>(&e) && exceptionLogged_) {
        Log(adt::kLogError, e.what());
    } else {
        adt::StringBuilder text;
        adt::AppendExceptionText(e, text);
        Log(adt::kLogError, std::string(text.c_str(), text.Length()));
        exceptionLogged_ = true;
    }
    if (!connection_.IsKilledByServer() && connection_.HasNotifyWindow()) {
        connection_.CleanupRequests();
        connection_.SetConnectionState(CS_RECONNECT);
    }
    SetCurrentOperation(kOpPause);
    Sleep(connection_.Timings().failurePauseMs);
}

void SendingThread::ConnectedCycle() {
    std::unique_lock<std::mutex> send(sendLock_);
    if (directFailure_) std::rethrow_exception(std::exchange(directFailure_, nullptr));
    const ConnectionTimings& t = connection_.Timings();
    const uint32_t now = RequestClock();
    const uint32_t idle = now - connection_.LastReceive();
    const bool awaiting = AwaitingOn(connection_.Route()) > 0;
    if (idle >= t.pingAwaitingMs && (idle >= t.pingIdleMs || awaiting)) {
        connection_.SetLastReceive(now);
        if (connection_.RebalanceSupported() &&
            ((idle > 10 * t.pingAwaitingMs && awaiting) || idle > 10 * t.pingIdleMs)) {
            connection_.RequireRebalance();
        }
        Log(adt::kLogInfo, "SendingThread::PING");
        WriteEmpty(connection_.Writer(), tag::kPing);
        connection_.Writer().Flush();
    }
    // Only what may go on this connection counts: another session's requests and cancels are its
    // own connection's to send.
    const uint32_t route = connection_.Route();
    if (CanceledRequests().HasFor(route)) {
        SetCurrentOperation(kOpCancel);
        if (const uint32_t number = CanceledRequests().Get(route)) {
            WriteCancel(connection_.Writer(), number);
            connection_.Writer().Flush();
            const std::string text = "Request canceled [" + DecimalText(number) + "]";
            Log(adt::kLogWarn, text);
            ConnectionEvents().Add(text.c_str());
        }
    }
    bool chunks = false, sendEmpty = false, urgentFirst = false;
    int32_t awaitingCount = 0;
    {
        adt::MutexLock lock(QueueLock(), "SendingThread::Choose");
        chunks = Chunks().HasFor(route);
        const Request* first = SendQueue().FirstFor(route);
        sendEmpty = !first;
        awaitingCount = AwaitingQueue().CountOn(route);
        urgentFirst = first && first->Urgent();
        // Told here, under the lock the ends leave the awaiting queue under, so that no end
        // between this count and the wait below goes unseen.
        connection_.SetHoldingBack(!chunks && first && static_cast<uint32_t>(awaitingCount) >= kMaxAwaiting &&
                                   !urgentFirst);
    }
    if (chunks) {
        SendPass();
    } else if (sendEmpty) {
        // Callers may write their own requests meanwhile.
        send.unlock();
        SendQueue().WaitFor(route, t.sendWaitMs);
    } else if (static_cast<uint32_t>(awaitingCount) < kMaxAwaiting || urgentFirst) {
        SendPass();
    } else {
        send.unlock();
        SetCurrentOperation(kOpWaitEvent);
        connection_.WaitEvent(t.eventWaitMs, "SendingThread::Wait");
    }
    if (send.owns_lock()) send.unlock();
    // The new connection of a rebalance is wanted at once.
    if (connection_.RebalanceSupported() && connection_.CheckRebalance()) reconnectDelay_ = 0;
}

void SendingThread::ConnectCycle() {
    SetCurrentOperation(kOpConnect);
    const ConnectionTimings& t = connection_.Timings();
    bool idle = false;
    {
        adt::MutexLock lock(QueueLock(), "RequestQueue::HasActivity");
        const uint32_t route = connection_.Route();
        idle = !Chunks().HasFor(route) && !SendQueue().FirstFor(route) && AwaitingQueue().CountOn(route) == 0;
    }
    if (idle && !neverConnected_) SendQueue().WaitFor(connection_.Route(), 200);
    uint32_t delay = std::min(reconnectDelay_, t.reconnectDelayCapMs);
    if (delay != 0) {
        Log(adt::kLogInfo, "random sleep");
        Sleep(delay);
    }
    // The host may want the session closed rather than connected again; it answers on this
    // thread and never waits for its GUI thread.
    if (kiv::IHostInfo* host = adt::HostInfo(); host && host->NeedLogout()) {
        connection_.SetLogouting(true);
        return;
    }
    reconnectDelay_ = delay + ((RequestClock() - 12) & 511);
    // The socket and its streams are made anew here. The login makes the connection one a caller
    // may write on; the send lock keeps callers off it until what the break interrupted is queued
    // again ahead of them, or a request written at once would be resent as well, and a change
    // applied twice.
    std::unique_lock<std::mutex> send(sendLock_);
    directFailure_ = nullptr;
    if (connection_.ConnectToServer()) {
        const bool hadConnected = !neverConnected_;
        neverConnected_ = false;
        exceptionLogged_ = false;
        reconnectDelay_ = RequestClock() & 4095;
        // Which command stores a configuration content depends on the server's version.
        NodeContentCache& routeCache = ContentCacheOf(connection_.Route());
        routeCache.SetServerVersion(connection_.ServerVersion(), connection_.PackedServerVersion());
        // A clipboard copy names the server it came from.
        routeCache.SetServerIdentity(connection_.ServerIdentity());
        // And the rows of its datamodels fill their automatic columns from the login.
        routeCache.SetLoginValues(connection_.LoggedInValues());
        // So does which command fetches a blob value.
        OriginBlobValueStorage::Instance().SetServer(BlobServer{connection_.ServerVersion()});
        AwaitingQueue().ReSend(connection_.Route());
        MetadataLocks().ReLockAll(connection_.Route());
        bool held = false;
        {
            adt::MutexLock lock(QueueLock(), "RequestQueue::operator bool");
            held = static_cast<bool>(HeldQueue());
        }
        if (held) HeldQueue().MoveTo(SendQueue());
        send.unlock();
        // A server that rebalances after reconnects wants the connection that a break moved moved
        // once more, when it is idle; the rebalance's own reconnect is not marked again, or an idle
        // connection would be moved for ever.
        const bool ownReconnect = connection_.TakeRebalanceReconnect();
        if (connection_.RebalanceSupported() && connection_.RebalanceAfterReconnect() && hadConnected && !ownReconnect)
            connection_.RequireRebalance();
        return;
    }
    send.unlock();
    if (neverConnected_) return;
    const uint32_t code = connection_.ErrorCode();
    const uint32_t now = RequestClock();
    delay = reconnectDelay_;
    if (code == 0) {
        delay = std::max<uint32_t>(delay, 14000) + (now & 2047);
    } else if ((code & 0xF000) == 0) {
        delay += now & 4095;
    } else if ((code & 0xF000) == 0x1000) {
        delay = std::max<uint32_t>(delay, 9000) + (now & 2047);
    } else {
        return;  // protocol, login and attempt-limit failures: no retry
    }
    reconnectDelay_ = delay;
    if (connection_.GetConnectionState() == CS_ERROR) connection_.SetConnectionState(CS_RECONNECT);
}

void SendingThread::SendPass() {
    SetCurrentOperation(kOpSendPass);
    adt::TaggedWriter& writer = connection_.Writer();
    // Owned here from the queue on: a write that throws on a broken connection must not keep it.
    std::unique_ptr<ChunkedRequestParam> chunk;
    {
        adt::MutexLock lock(QueueLock(), "ChunkQueue::Get");
        chunk.reset(Chunks().Get(connection_.Route()));
    }
    if (chunk) {
        const adt::MemoryBuffer& bytes = chunk->Bytes();
        WriteChunk(writer, chunk->WireNumber(),
                   std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
        writer.Flush();
    }
    for (int i = 0; i < kRequestsPerPass; ++i) {
        Request* request = nullptr;
        {
            adt::MutexLock lock(QueueLock(), "RequestQueue::GetTop");
            // Taking a request binds it to this connection, so that no other sending thread
            // sends it as well.
            request = SendQueue().FirstFor(connection_.Route());
            if (!request) break;
            request->SetRoute(connection_.Route());
            request->AddRef();
        }
        SendRequest(*request);
        request->Release();
    }
    writer.Flush();
}

void SendingThread::SendRequest(Request& request) {
    request.ChangeState(Request::kSending);
    if (request.GetState() != Request::kSending) {
        // Ended meanwhile: make sure it leaves the send queue.
        adt::MutexLock lock(QueueLock(), "RequestQueue::Remove");
        if (request.Queue() == &SendQueue()) SendQueue().Remove(request);
        return;
    }
    RequestHeader header;
    header.number = request.RequestNumber();
    header.command = request.Command();
    header.nodeId = request.NodeId();
    header.sessionId = request.SessionId();
    const std::string_view body(reinterpret_cast<const char*>(request.Body()), request.BodySize());
    std::string deflated;
    if (connection_.CompressionAllowed() && body.size() > kDeflateAbove) {
        deflated = Deflate(body);
        if (deflated.size() + kDeflateAbove >= body.size()) deflated.clear();
    }
    const auto headerBytes = EncodeRequestHeader(header);
    adt::TaggedWriter& writer = connection_.Writer();
    // The extra parameter block goes first, under a copy of the header that names its request.
    if (request.ExtraBlockSize() > 0) {
        writer.WriteTag(tag::kExtraHeader, headerBytes.data(), static_cast<uint32_t>(headerBytes.size()));
        writer.WriteTag(tag::kExtraBlock, request.ExtraBlock(), request.ExtraBlockSize());
    }
    writer.WriteTag(tag::kRequest, headerBytes.data(), static_cast<uint32_t>(headerBytes.size()));
    request.ChangeState(Request::kSent);
    if (!deflated.empty()) {
        writer.WriteTag(tag::kDeflated, deflated.data(), static_cast<uint32_t>(deflated.size()));
    } else {
        writer.WriteTag(tag::kData, body.data(), static_cast<uint32_t>(body.size()));
    }
}

void SendingThread::ThreadFinalize() {
    WithdrawDirectSend(connection_.Route());
    SendQueue().FailAll(connection_.Route());
}

}  // namespace kivnet
