// The two process-wide lists of texts that nobody waited for: the error list (failures of
// requests without a waiter, and exceptions reported by ReportAsyncException) and the server-log
// list (log lines and messages the server attached to running requests). The host reads them
// through the session's diagnostic interfaces. Each list has its own lock, taken for the whole of
// every operation.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {

class AsyncErrorList {
public:
    AsyncErrorList() noexcept : lock_("AsyncErrorList") {}
    AsyncErrorList(const AsyncErrorList&) = delete;
    AsyncErrorList& operator=(const AsyncErrorList&) = delete;

    // Appends the text and "\r\n" and counts it; a null or empty text changes nothing.
    void Add(const char* text);
    // Add for the lines that arrive with a request's server progress.
    void Put(const char* text);
    // Stores the node id of the first request that contributed, while none is stored.
    void SetFirstNodeId(double nodeId);
    // The whole text, made by the host's string manager.
    void GetContent(std::string& out);
    // GetContent and Clear in one entry of the lock, so that no line added meanwhile is lost.
    void TakeContent(std::string& out);
    // Nothing when size <= 0; else min(length, size - 1) characters and a zero.
    void GetErrors(char* buffer, int32_t size);
    // Empties the text; the count stays.
    void Clear();
    void SetAcceptAllErrors(bool accept);
    bool AcceptAllErrors();

    // Texts added since start.
    int32_t Count();
    double FirstNodeId();

private:
    void AppendLocked(const char* text);
    void HandOver(std::string& out);

    adt::NamedMutex lock_;
    adt::StringBuilder text_;
    int32_t count_ = 0;
    bool acceptAllErrors_ = false;
    double firstNodeId_ = 0;
};

// The error list and the server-log list.
AsyncErrorList& AsyncErrors();
AsyncErrorList& ServerLogRecords();

}  // namespace kivnet
