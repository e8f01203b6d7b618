// Our own copy format: a range of a document's items with the styles they use, as a tagged block
// placed on the clipboard under kRtClipMime beside its plain text. Items of the module's own kinds
// carry their records through a codec the module gives; the block read back is outside data
// (another program or another document may have put it there): it is bounded like a loaded
// document, and a malformed block is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/pagora/rt/RtEdit.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora::rt {

inline constexpr char kRtClipMime[] = "application/x-kiv-document-fragment";

// Bounds of a block read back.
inline constexpr size_t kRtClipMaxItems = 1'000'000;
inline constexpr size_t kRtClipMaxTableCells = 10'000;
inline constexpr int kRtClipMaxDepth = 8;

// How the module's own items store their records in a block: Store writes what Load makes a new
// item for the list from; the block's common fields (styles, paragraph, flags, text) are then set
// on that item. False from Store leaves the item's common fields alone in the block (the item is
// read back as the model's plain kind); nullptr from Load makes the block malformed.
class TRtClipCodec {
public:
    virtual ~TRtClipCodec() = default;
    virtual bool Store(const TCustomRVItemInfo& item, kiv::TTaggedWriter& writer) const = 0;
    virtual std::unique_ptr<TCustomRVItemInfo> Load(TCustomRVData& list, kiv::TTaggedReader& reader) const = 0;
    // A copy of an item of the module's kinds for a list of the same document (tables included);
    // nullptr lets the format copy it.
    virtual std::unique_ptr<TCustomRVItemInfo> Clone(const TCustomRVItemInfo& /*item*/, TCustomRVData& /*list*/) const {
        return nullptr;
    }
};

// The block of the range [start, end) of one list (text items cut at the ends), with every style
// its items use; a range in one list only.
std::vector<uint8_t> SaveClip(const TRtPos& start, const TRtPos& end, const TRVStyle& style,
                              const TRtClipCodec* codec);
// The items of a block appended to into (a list on the sheet style, which gains the styles the
// block's items need: an equal style is reused). False, with into cleared and the sheet as it was,
// for a malformed or oversized block.
bool LoadClip(std::span<const uint8_t> block, TCustomRVData& into, TRVStyle& style, const TRtClipCodec* codec);

// A copy of the item at index of list for the list into of the same document: the codec's, else
// through the format; nullptr when it cannot be copied.
std::unique_ptr<TCustomRVItemInfo> CloneItem(const TCustomRVData& list, size_t index, TCustomRVData& into,
                                             const TRtClipCodec* codec);

// The plain text of a range as the clipboard takes it (paragraphs with "\n", cells with "\t").
std::u16string ClipText(const TRtPos& start, const TRtPos& end);

}  // namespace pagora::rt
