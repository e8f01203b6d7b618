// Which records link to a record, asked of the server without a datamodel: all links (45), the
// first link (46), whether a link of a kind exists (48). Each question is one synchronous
// request; the answers of 45 are read lazily, pair by pair. Both objects are used on one thread at
// a time.
#pragma once

#include <cstdint>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// One question and its answers: the request, the body it sent and a reader over its reply.
class LinksLookupResult final : public adt::InterfacedObject, public kiv::ILinksLookupResult {
public:
    // One reference, the caller's; route: the session's.
    explicit LinksLookupResult(uint32_t route) noexcept : route_(route) { AddRef(); }
    ~LinksLookupResult() override;

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    // A damaged reply is logged and ends the answers.
    bool Next() noexcept override;
    void GetTableId(double& id) noexcept override { id = resultTableId_; }
    void GetRowId(double& id) noexcept override { id = resultRowId_; }

    // The body: 1 (0) only for kind 0, then 2, 3, 4, 5 and 8 each only when not 0. The header
    // names firstId, the session word is -1; false with the request's error in *error.
    bool Send(uint32_t command, double firstId, kiv::IError** error);

    double table_id = 0, row_id = 0, link_id = 0, second_id = 0;
    int32_t kind = 0;

private:
    uint32_t route_;
    double resultTableId_ = 0;
    double resultRowId_ = 0;
    adt::MemoryBuffer body_;
    adt::MemoryBuffer reply_;
    adt::TaggedBufferReader* reader_ = nullptr;
    Request* request_ = nullptr;
};

class LinksLookup final : public adt::InterfacedObject, public kiv::ILinksLookup {
public:
    // One reference, the caller's.
    explicit LinksLookup(uint32_t route) noexcept : route_(route) { AddRef(); }

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void FindLinks(double tableId, double rowId, kiv::ILinksLookupResult** result,
                   kiv::IError** error) noexcept override;
    void GetFirstLink(double firstId, double secondId, double& resultTableId, double& resultRowId,
                      kiv::IError** error) noexcept override;
    void FindLinksOf(double tableId, double rowId, double linkId, kiv::ILinksLookupResult** result,
                     kiv::IError** error) noexcept override;
    bool HasLink(double tableId, double rowId, double linkId, int32_t kind, kiv::IError** error) noexcept override;

private:
    uint32_t route_;
};

}  // namespace kivnet
