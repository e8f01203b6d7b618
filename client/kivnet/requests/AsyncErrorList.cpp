/*
 * Collects message texts in one growing buffer per list and lets a reader copy or take them. Two
 * process-wide instances of the same class keep errors and server lines apart. The public methods
 * enter the instance's lock and leave the shared work to AppendLocked and HandOver, which take no
 * lock and rely on the caller holding it. Taking or clearing empties the text alone; the count,
 * the first node id and the accept flag live on.
 */
#include "kivnet/requests/AsyncErrorList.h"

#include <cstring>

#include "kivnet/Startup.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {
namespace {

adt::StaticObject<AsyncErrorList> g_errors(adt::StaticOrder::AsyncRequestErrors);
adt::StaticObject<AsyncErrorList> g_serverLog(adt::StaticOrder::ServerLogRecords);

}  // namespace

AsyncErrorList& AsyncErrors() { return *g_errors; }
AsyncErrorList& ServerLogRecords() { return *g_serverLog; }

void AsyncErrorList::AppendLocked(const char* text) {
    if (!text || !*text) return;
    text_.Append(text).Append("\r\n");
    ++count_;
}

void AsyncErrorList::Add(const char* text) {
    adt::MutexLock lock(lock_, "AsyncErrorList::Add");
    AppendLocked(text);
}

void AsyncErrorList::Put(const char* text) {
    adt::MutexLock lock(lock_, "AsyncErrorList::Put");
    AppendLocked(text);
}

void AsyncErrorList::SetFirstNodeId(double nodeId) {
    adt::MutexLock lock(lock_, "AsyncErrorList::SetFirstNodeId");
    // 0 marks the slot as free: after 5 and then 7 the list keeps 5, while a node id of 0 leaves
    // it open for the next one.
    if (firstNodeId_ == 0) firstNodeId_ = nodeId;
}

void AsyncErrorList::HandOver(std::string& out) {
    if (kiv::IStringManager* strings = StringManager()) strings->FromPChar(out, text_.c_str());
}

void AsyncErrorList::GetContent(std::string& out) {
    adt::MutexLock lock(lock_, "AsyncErrorList::GetContent");
    HandOver(out);
}

void AsyncErrorList::TakeContent(std::string& out) {
    adt::MutexLock lock(lock_, "AsyncErrorList::GetContent");
    HandOver(out);
    text_.Clear();
}

void AsyncErrorList::GetErrors(char* buffer, int32_t size) {
    adt::MutexLock lock(lock_, "AsyncErrorList::GetErrors");
    if (size <= 0 || !buffer) return;
    uint32_t n = text_.Length();
    // One byte is kept for the zero: with size 4 and the text "abcdef", n becomes 3 and the buffer
    // gets "abc"; with size 1 it gets only the zero. The check for size <= 0 must come first, or
    // size - 1 would turn into a huge unsigned number.
    if (n > static_cast<uint32_t>(size - 1)) n = static_cast<uint32_t>(size - 1);
    if (n) std::memcpy(buffer, text_.c_str(), n);
    buffer[n] = '\0';
}

void AsyncErrorList::Clear() {
    adt::MutexLock lock(lock_, "AsyncErrorList::Clear");
    text_.Clear();
}

void AsyncErrorList::SetAcceptAllErrors(bool accept) {
    adt::MutexLock lock(lock_, "AsyncErrorList::SetAcceptAllErrors");
    acceptAllErrors_ = accept;
}

bool AsyncErrorList::AcceptAllErrors() {
    adt::MutexLock lock(lock_, "AsyncErrorList::AcceptAllErrors");
    return acceptAllErrors_;
}

int32_t AsyncErrorList::Count() {
    adt::MutexLock lock(lock_, "AsyncErrorList::GetErrorCount");
    return count_;
}

double AsyncErrorList::FirstNodeId() {
    adt::MutexLock lock(lock_, "AsyncErrorList::GetFirstNodeId");
    return firstNodeId_;
}

}  // namespace kivnet
