/*
 * Runs host requests on the calling thread and hands back the reply as a request object or as
 * bytes, on some paths with its result info. The public operations clear the error, choose their
 * outputs in a Hand and end up in Run, which builds, executes and settles one request. Receiver,
 * container, context and note are kept between calls for later requests. Run turns exceptions into
 * the error output, since one that left a noexcept method would end the process.
 */
#include "kivnet/requests/SyncExecutor.h"

#include <exception>
#include <new>

#include "kivnet/Startup.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/ExecutorRequest.h"
#include "kivnet/requests/Request.h"

namespace kivnet {

// Nil without a manager; HostLength then gives 0, so the two together still describe an empty
// block.
const uint8_t* HostBytes(const std::vector<uint8_t>& bytes) noexcept {
    kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
    // The manager's reading does not change the array; its declaration only takes it as the
    // host's variable.
    return arrays ? arrays->GetBytes(const_cast<std::vector<uint8_t>&>(bytes)) : nullptr;
}

uint32_t HostLength(const std::vector<uint8_t>& bytes) noexcept {
    kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
    const int32_t n = arrays ? arrays->GetLength(bytes) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

SyncExecutor::SyncExecutor(double owner, uint32_t route) noexcept : tags_(owner, route) {}

kiv::HRESULT SyncExecutor::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t SyncExecutor::AddRef() noexcept { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }

// fetch_sub answers the count before the step, so the last holder gets 1 - 1 = 0 and deletes the
// object.
uint32_t SyncExecutor::Release() noexcept {
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

bool SyncExecutor::Run(const kiv::TRequestHeader& header, const void* params, uint32_t size,
                       const std::vector<uint8_t>* extra, bool withNote, const Hand& hand, kiv::IError** error,
                       bool* cancelled) noexcept {
    *cancelled = false;
    AssyncRequest* request = nullptr;
    try {
        request = new AssyncRequest;
        request->SetRoute(tags_.route);
        // The reference this call owns: from here each way out either releases it or hands it to
        // the caller.
        request->AddRef();
        request->SetChunkReceiver(receiver_.Get());
        request->SetChunkContainer(container_.Get());
        request->SetSynchronous(true);
        FillRequest(*request, header, params, size, tags_.context, withNote ? tags_.note.c_str() : nullptr);
        if (extra) request->CopyExtraBlock(HostBytes(*extra), HostLength(*extra));
        // On failure the cancelled flag is read before the release, which may destroy the request.
        if (!request->Execute(error, true)) {
            *cancelled = request->Cancelled();
            request->Release();
            return false;
        }
        if (hand.bytes) request->CopyResultBytes(*hand.bytes);
        if (hand.info) request->GetResultInfo(*hand.info);
        // Comes after the copies: if one of them raises, the request is still owned here and the
        // release at the end is the only one.
        if (hand.request)
            *hand.request = static_cast<kiv::IInputStream*>(request);
        else
            request->Release();
        return true;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it.
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    } catch (...) {
        SetErrorOut(error, "Неизвестная ошибка", "SyncExecutor", nullptr);
    }
    // Nil when creating the request itself failed. An exception counts as an end on this side, not
    // as the server's answer, hence cancelled.
    if (request) request->Release();
    *cancelled = true;
    return false;
}

// True does not mean success: a request the server refused gives true with *error set, while false
// is left for one that was cancelled or broke off here. Callers must look at the error as well.
bool SyncExecutor::RunBytes(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                            const std::vector<uint8_t>* extra, const Hand& hand, kiv::IError** error) noexcept {
    bool cancelled = false;
    if (Run(header, HostBytes(params), HostLength(params), extra, true, hand, error, &cancelled)) return true;
    // A failure the server answered is told by the error alone.
    return !cancelled;
}

void SyncExecutor::Execute(const kiv::TRequestHeader& header, const void* params, int32_t paramsSize,
                           kiv::IUnknown** result, kiv::IError** error) noexcept {
    *error = nullptr;
    bool cancelled = false;
    Hand hand;
    hand.request = result;
    // A negative size counts as 0. No note goes with the request on this path, even if SetNote
    // gave one.
    Run(header, params, paramsSize > 0 ? static_cast<uint32_t>(paramsSize) : 0, nullptr, false, hand, error,
        &cancelled);
}

bool SyncExecutor::ExecuteBytes(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                                std::vector<uint8_t>& result, kiv::IError** error) noexcept {
    *error = nullptr;
    Hand hand;
    hand.bytes = &result;
    return RunBytes(header, params, nullptr, hand, error);
}

bool SyncExecutor::ExecuteBytesEx(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                                  const std::vector<uint8_t>& extra, std::vector<uint8_t>& result,
                                  kiv::IError** error) noexcept {
    *error = nullptr;
    Hand hand;
    hand.bytes = &result;
    return RunBytes(header, params, &extra, hand, error);
}

// The answer of RunBytes is dropped, so *error is the only sign of failure.
void SyncExecutor::ExecuteBytesWithInfo(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                                        std::vector<uint8_t>& result, std::vector<uint8_t>& resultInfo,
                                        kiv::IError** error) noexcept {
    *error = nullptr;
    Hand hand;
    hand.bytes = &result;
    hand.info = &resultInfo;
    RunBytes(header, params, nullptr, hand, error);
}

// The caller gets the request itself and must release it; unlike Execute, this path also sends the
// note.
void SyncExecutor::ExecuteWithInfo(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                                   kiv::IUnknown** result, std::vector<uint8_t>& resultInfo,
                                   kiv::IError** error) noexcept {
    *error = nullptr;
    Hand hand;
    hand.request = result;
    hand.info = &resultInfo;
    RunBytes(header, params, nullptr, hand, error);
}

// Kept until replaced; Run passes it to each request before executing it.
void SyncExecutor::SetChunkReceiver(kiv::IChunkReceiver* receiver) noexcept {
    receiver_ = kiv::ComPtr<kiv::IChunkReceiver>(receiver);
}

void SyncExecutor::SetChunkContainer(kiv::IChunkContainer* container) noexcept {
    container_ = kiv::ComPtr<kiv::IChunkContainer>(container);
}

void SyncExecutor::SetContext(const kiv::TExecutorContext* context) noexcept { tags_.SetContext(context); }

void SyncExecutor::SetNote(const std::string& note) noexcept { tags_.SetNote(note); }

}  // namespace kivnet
