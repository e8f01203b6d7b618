// Arbitrary bytes as the reply of a multiple links request (47) over five entries (masters 11, 12,
// 13, 12 again and one past the end), cut into parts where byte 0 says: no crash, no sanitizer
// report, no error but the tag stream's and the packed record's own, never more records stored
// than the reply has bytes, and every entry's cursor complete once the request ended.
//
// Input: byte 0 is the number of bytes of each part but the last (0: one part), the rest the reply.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/table/GetMultiLinksRequest.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

// The rows cache: the layout {1 integer, 2 text, 3 double}, the records counted.
class Receiver final : public kivnet::CursorRecordReceiver {
public:
    Receiver() {
        for (const auto& [id, type] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}}) {
            kivnet::FieldDescriptor& f = metadata_->AppendField();
            f.id = id;
            f.type = type;
        }
        metadata_->EndFilling();
    }
    bool IsRowDeleted(double) override { return false; }
    kivnet::RowsetMetadata* RecordLayout() override { return metadata_; }
    void AddRecord(double, const void*, uint32_t) override { ++records; }
    kivnet::CursorRecordReceiver* VirtualReceiverOf(kivnet::DataSource&) override { return nullptr; }
    size_t records = 0;

private:
    kivnet::ParamMetadata* metadata_ = new kivnet::ParamMetadata;  // lives as long as the run
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (adt::StartStaticObjects(), true);
    (void)started;
    static Receiver receiver;
    if (size == 0) return 0;
    receiver.records = 0;
    std::vector<std::unique_ptr<kivnet::CachedCursor>> cursors;
    for (int i = 0; i < 4; ++i) cursors.push_back(std::make_unique<kivnet::CachedCursor>(1, nullptr, 0, 0));
    const std::vector<kivnet::GetMultiLinksRequest::Entry> entries = {
        {11, cursors[0].get()}, {12, cursors[1].get()}, {13, cursors[2].get()}, {12, cursors[3].get()}, {0, nullptr}};
    auto* request = new kivnet::GetMultiLinksRequest(3, receiver, 500, entries, 400);
    const size_t step = data[0] == 0 ? size : data[0];
    bool failed = false;
    try {
        for (size_t at = 1; at < size; at += step) {
            const size_t n = std::min(step, size - at);
            request->ProcessChunck(data + at, static_cast<uint32_t>(n));
        }
    } catch (const adt::Exception& e) {
        failed = true;
        request->SetError(e.what(), nullptr, nullptr);
    }
    if (!failed) request->EndOfResult(false);
    if (receiver.records > size) std::abort();
    for (const auto& cursor : cursors)
        if (cursor->state != kivnet::CachedCursor::COMPLETE) std::abort();
    request->Destroy();
    return 0;
}
