// The stored settings of a data source: the elements of its tag stream that every kind shares, and
// the settings block (tag 6) with the nested elements the base reads from it.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class TaggedReader;
}

namespace kivnet {

using SortFields = std::vector<kiv::TSortFieldInfo>;

struct DataSourceSettings {
    adt::String identificator;
    adt::String caption;
    adt::String secondText;
    double unique = 0;
    SortFields defaultSort;
    bool defaultOrderManual = false;
    bool manualOrderActive = false;
    int32_t cacheMode = 0;  // 0..2
    int32_t blobReceiving = 0;
    int32_t geoFormat = 0;
    int32_t privateCursorList = 0;  // 0..1
    bool customMove = false;
    int32_t accessMask = 0;
    bool inheritAccessMask = true;
    adt::MemoryBuffer block;
    // Read from the block.
    int32_t nullSortType = 0;
    bool reloadAllCursors = false;
    bool clearBlobValues = false;

    // One element of the source's stream: false when the tag is not one of these (the caller
    // goes on with it). Tag 19 of the block goes to defaultExecutionType.
    bool Read(uint8_t tag, adt::TaggedReader& reader, int32_t* defaultExecutionType);
    // Copies another's settings block with what it said.
    void CopyBlobFrom(const DataSourceSettings& other);
};

// {field id, text} pairs of the settings block: each tag 30 names the field of the non-empty tag 48
// texts after it.
struct RequiredValueMessage {
    int32_t fieldId = 0;
    adt::String text;
};
std::vector<RequiredValueMessage> ReadRequiredValueMessages(const adt::MemoryBuffer& block);

}  // namespace kivnet
