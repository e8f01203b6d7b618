// Values of a new row that the server makes (request 96): the row id of a table whose ids the
// server generates, and the automatic values of fields whose kind the server computes. Made by
// the caller for one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kiv {
class IError;
}

namespace kivnet {

class FieldValuesRequest {
public:
    struct Item {
        int32_t fieldId = 0;
        int32_t kind = 0;
        adt::String text;
    };
    // A value or, with isText, a text of the server's. The text is kept whole: an automatic value
    // is committed as it came.
    struct Result {
        int32_t fieldId = 0;
        double value = 0;
        std::string text;
        bool isText = false;
    };

    // agentSessionId: -1 for a shared agent session.
    FieldValuesRequest(double ownerId, double tableId, int64_t ownerContentStamp, int32_t agentSessionId);
    FieldValuesRequest(const FieldValuesRequest&) = delete;
    FieldValuesRequest& operator=(const FieldValuesRequest&) = delete;
    ~FieldValuesRequest();

    // One item per field whose automatic-value kind is neither 0 nor 11 (the kinds the client
    // makes itself are kept apart in the metadata): {field, kind, its tag-71 text}.
    void AddAutoValueItems(const RowsetMetadata& metadata);
    void AddItem(int32_t fieldId, int32_t kind, const char* text);
    const std::vector<Item>& Items() const noexcept { return items_; }
    void ClearItems() noexcept { items_.clear(); }

    // Synchronous. A failed request, or the server's error text in the reply, goes to the out
    // error or, without one, to the asynchronous error list; the values read before it are the
    // result. A reply cut short raises "Tag stream unexpected eof".
    const std::vector<Result>& Execute(kiv::IError** error);

    // The parameters of the items: per item 1 the kind, 2 the field id, 3 a text that is not empty.
    void WriteParams(adt::MemoryBuffer& body) const;
    // Reads a reply into the results; false when the server's error text ended it.
    bool ReadReply(const adt::MemoryBuffer& reply, kiv::IError** error);

private:
    double ownerId_;
    double tableId_;
    int64_t ownerContentStamp_;
    int32_t agentSessionId_;
    std::vector<Item> items_;
    std::vector<Result> results_;
};

}  // namespace kivnet
