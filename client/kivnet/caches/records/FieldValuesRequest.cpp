/*
 * Collects field items, sends them to the server as one synchronous request and turns the tagged
 * reply into a list of results. Items are added first; Execute then writes them with WriteParams,
 * waits for the answer and lets ReadReply append to the results. A failed request and an error
 * text inside the reply both leave through Report. The items stay after a call, so a second
 * Execute sends them again unless ClearItems comes between.
 */
#include "kivnet/caches/records/FieldValuesRequest.h"

#include <memory>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {
namespace {

constexpr uint32_t kFieldValues = 96;

class FieldValuesCommand final : public Request {
public:
    FieldValuesCommand(double ownerId, double tableId, int64_t ownerContentStamp, int32_t agentSessionId) {
        SetCommand(kFieldValues);
        SetNodeId(tableId);
        SetSessionId(static_cast<uint32_t>(agentSessionId));
        kiv::TExecutorContext context;
        context.table = tableId;
        context.owner = ownerId;
        SetContext(context);
        SetOwnerContentStamp(ownerContentStamp);
        SetSynchronous(true);
    }
};

// The error goes to the caller, or without one to the asynchronous error list.
void Report(kiv::IError** error, Error* made) {
    if (error) {
        // An error already in the slot is released before it is overwritten, so the caller's
        // pointer must be null or a valid error on entry.
        if (*error) (*error)->Release();
        *error = made;
        return;
    }
    AsyncErrors().Add(made->GetText());
    made->Release();
}

}  // namespace

FieldValuesRequest::FieldValuesRequest(double ownerId, double tableId, int64_t ownerContentStamp,
                                       int32_t agentSessionId)
    : ownerId_(ownerId), tableId_(tableId), ownerContentStamp_(ownerContentStamp), agentSessionId_(agentSessionId) {}

FieldValuesRequest::~FieldValuesRequest() { ClearItems(); }

void FieldValuesRequest::AddAutoValueItems(const RowsetMetadata& metadata) {
    for (const FieldDescriptor& f : metadata.Fields()) {
        if (f.auto_value_kind != 0 && f.auto_value_kind != 11) AddItem(f.id, f.auto_value_kind, f.text.c_str());
    }
}

void FieldValuesRequest::AddItem(int32_t fieldId, int32_t kind, const char* text) {
    // A null text becomes an empty one, which WriteParams then leaves out.
    items_.push_back({fieldId, kind, adt::String(text ? text : "")});
}

void FieldValuesRequest::WriteParams(adt::MemoryBuffer& body) const {
    adt::TaggedBufferWriter writer(body);
    // An item {fieldId 12, kind 3, no text} is written as tag 1 = 3, tag 2 = 12, with no tag 3.
    for (const Item& item : items_) {
        writer.WriteInt(1, item.kind);
        writer.WriteInt(2, item.fieldId);
        if (!item.text.IsEmpty()) writer.WriteString(3, item.text.c_str());
    }
    writer.Flush();
}

bool FieldValuesRequest::ReadReply(const adt::MemoryBuffer& reply, kiv::IError** error) {
    adt::TaggedBufferReader reader(reply);
    // The field id of the last tag 2 holds for the values after it: 2 = 12, 50 = 345, 2 = 14, 53 =
    // "A" gives {12, 345} and {14, "A"}. A value that comes before an id is dropped.
    int32_t field = 0;
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        switch (tag) {
            case 2: reader.ReadFixed(&field, 4); break;
            case 50: {
                double value = 0;
                reader.ReadFixed(&value, 8);
                if (field != 0) results_.push_back({field, value, {}, false});
                break;
            }
            case 52:
            case 53: {
                adt::String text;
                reader.ReadUtf8String(text);
                // The length is passed along, so a zero character inside the text does not cut it.
                if (field != 0) results_.push_back({field, 0, std::string(text.c_str(), text.Length()), true});
                break;
            }
            case 51: {
                adt::String text;
                reader.ReadUtf8String(text);
                Report(error, new Error(text.c_str(), nullptr, nullptr));
                return false;
            }
            default: break;  // the next tag skips it
        }
    }
    return true;
}

const std::vector<FieldValuesRequest::Result>& FieldValuesRequest::Execute(kiv::IError** error) {
    // The returned reference is to this member: the next Execute empties what an earlier caller
    // still looks at.
    results_.clear();
    adt::MemoryBuffer body;
    WriteParams(body);
    std::unique_ptr<Request, RequestDestroyer> request(
        new FieldValuesCommand(ownerId_, tableId_, ownerContentStamp_, agentSessionId_));
    request->CopyBody(body.Data(), body.Size());
    request->ChangeState(Request::kPosted);
    if (!request->WaitResult(true) || request->GetState() == Request::kFailed) {
        Report(error,
               new Error(request->Message().c_str(), request->ExtraText().c_str(), request->Detailing().c_str()));
        return results_;
    }
    adt::MemoryBuffer reply;
    request->CopyResult(reply);
    // The outcome is not passed on: after an error text the caller gets the partial results and
    // learns of the failure through the error alone.
    ReadReply(reply, error);
    return results_;
}

}  // namespace kivnet
