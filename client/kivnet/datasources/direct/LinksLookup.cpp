/*
 * Each question makes a LinksLookupResult, sets its public fields, calls Send once to write the
 * body and run the request, and leaves the reply to Next. FindLinksOf hands the object to the
 * caller, who steps through the pairs, while GetFirstLink and HasLink take at most one pair and
 * let the object go. The fields must be set before Send, which decides by them what enters the
 * body. Exceptions stop here: they become *error, or a log line in Next.
 */
#include "kivnet/datasources/direct/LinksLookup.h"

#include <exception>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/Error.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

enum : uint32_t { kFindLinks = 45, kFirstLink = 46, kHasLink = 48 };

class LinksRequest final : public Request {
public:
    LinksRequest(uint32_t command, double nodeId, uint32_t route) {
        SetCommand(command);
        SetNodeId(nodeId);
        // As a uint32_t, -1 is 4294967295, the word with all bits set.
        SetSessionId(static_cast<uint32_t>(-1));
        SetRoute(route);
        SetSynchronous(true);
    }
};

// Drops the error of an earlier call, so that its reference is not lost and it cannot pass for an
// error of the new call.
void ClearError(kiv::IError** error) noexcept {
    if (error && *error) {
        (*error)->Release();
        *error = nullptr;
    }
}

// A result that releases its reference unless it is handed out.
struct ResultHold {
    LinksLookupResult* result;
    ~ResultHold() {
        if (result) result->Release();
    }
    // Emptying the hold keeps the destructor from releasing the reference that now goes to the
    // caller.
    LinksLookupResult* Take() { return std::exchange(result, nullptr); }
};

}  // namespace

LinksLookupResult::~LinksLookupResult() {
    delete reader_;
    if (request_) request_->Destroy();
}

bool LinksLookupResult::Send(uint32_t command, double firstId, kiv::IError** error) {
    {
        adt::TaggedBufferWriter writer(body_);
        // For table 7, row 20 and kind 3 the body is 2 (7), 3 (20), 8 (3); with kind 0 it is 1
        // (0), 2 (7), 3 (20).
        if (kind == 0) writer.WriteInt(1, 0);
        if (table_id != 0) writer.WriteTag(2, &table_id, 8);
        if (row_id != 0) writer.WriteTag(3, &row_id, 8);
        if (link_id != 0) writer.WriteTag(4, &link_id, 8);
        if (second_id != 0) writer.WriteTag(5, &second_id, 8);
        if (kind != 0) writer.WriteInt(8, kind);
        writer.Flush();
    }
    request_ = new LinksRequest(command, firstId, route_);
    request_->SetBody(body_.Data(), body_.Size());
    // On failure reader_ stays null, so a later Next returns false.
    if (!request_->Execute(error, true)) return false;
    request_->CopyResult(reply_);
    reader_ = new adt::TaggedBufferReader(reply_);
    return true;
}

bool LinksLookupResult::Next() noexcept {
    if (!reader_) return false;
    try {
        reader_->NextTag();
        if (!reader_->Ready()) return false;
        reader_->ReadExpected(6, &resultTableId_, 8);
        reader_->ReadExpected(7, &resultRowId_, 8);
        return true;
    } catch (const std::exception& e) {
        // The answers end here; the host has no error to take from an enumeration.
        adt::StringBuilder line;
        line.Append("LinksLookupResult::Next: ").Append(e.what());
        adt::LogWrite(adt::kLogError, line.c_str());
        delete reader_;
        reader_ = nullptr;
        return false;
    }
}

void LinksLookup::FindLinks(double tableId, double rowId, kiv::ILinksLookupResult** result,
                            kiv::IError** error) noexcept {
    FindLinksOf(tableId, rowId, 0, result, error);
}

void LinksLookup::FindLinksOf(double tableId, double rowId, double linkId, kiv::ILinksLookupResult** result,
                              kiv::IError** error) noexcept {
    if (result) *result = nullptr;
    ClearError(error);
    try {
        ResultHold hold{new LinksLookupResult(route_)};
        hold.result->table_id = tableId;
        hold.result->row_id = rowId;
        hold.result->link_id = linkId;
        // With a null result the request still runs and can report an error; the hold then
        // releases the object.
        if (hold.result->Send(kFindLinks, tableId, error) && result) *result = hold.Take();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void LinksLookup::GetFirstLink(double firstId, double secondId, double& resultTableId, double& resultRowId,
                               kiv::IError** error) noexcept {
    // Cleared first, so that no link and a failed request both leave 0 and 0; *error tells them
    // apart.
    resultTableId = 0;
    resultRowId = 0;
    ClearError(error);
    try {
        ResultHold hold{new LinksLookupResult(route_)};
        // firstId goes out twice, as tag 4 in the body and as the node in the request's header.
        hold.result->link_id = firstId;
        hold.result->second_id = secondId;
        if (hold.result->Send(kFirstLink, firstId, error) && hold.result->Next()) {
            hold.result->GetTableId(resultTableId);
            hold.result->GetRowId(resultRowId);
        }
    } catch (const std::exception& e) {
        resultTableId = 0;
        resultRowId = 0;
        SetErrorFromException(error, e);
    }
}

bool LinksLookup::HasLink(double tableId, double rowId, double linkId, int32_t kind, kiv::IError** error) noexcept {
    ClearError(error);
    try {
        ResultHold hold{new LinksLookupResult(route_)};
        hold.result->table_id = tableId;
        hold.result->row_id = rowId;
        hold.result->link_id = linkId;
        hold.result->kind = kind;
        // True needs one readable pair in the reply. False can also mean that the request failed,
        // which *error shows.
        return hold.result->Send(kHasLink, tableId, error) && hold.result->Next();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    return false;
}

}  // namespace kivnet
