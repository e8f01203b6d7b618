// Arbitrary bytes read as RTF into a document model: no crash, no sanitizer report, one of the
// reader's codes; every item refers to styles and lists the sheet has, every table position is
// held by a cell; and what was read, written as RTF, reads back whole.
#include <cstdlib>
#include <string_view>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rt/RtRtfReader.h"
#include "modules/pagora/rt/RtRtfWriter.h"

namespace {

namespace rt = pagora::rt;

void Check(rt::TCustomRVData& items, const rt::TRVStyle& style) {
    items.EnumItems([&style](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        const int32_t text = item.TextStyleNo();
        if (text >= 0 && static_cast<size_t>(text) >= style.TextStyles.size()) std::abort();
        if (item.ParaNo < 0 || static_cast<size_t>(item.ParaNo) >= style.ParaStyles.size()) std::abort();
        if (const auto* marker = dynamic_cast<const rt::TRVMarkerItemInfo*>(&item)) {
            if (marker->ListNo < 0 || static_cast<size_t>(marker->ListNo) >= style.ListStyles.size()) std::abort();
            const auto& levels = style.ListStyles[static_cast<size_t>(marker->ListNo)].Levels;
            if (marker->Level < 0 || static_cast<size_t>(marker->Level) >= levels.size()) std::abort();
        }
        if (const auto* table = dynamic_cast<const rt::TRVTableItemInfo*>(&item)) {
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c) {
                    size_t ownerRow = r, ownerCol = c;
                    table->CellOwner(r, c, ownerRow, ownerCol);
                    const rt::TRVTableCellData* owner = table->Cell(ownerRow, ownerCol);
                    if (!owner || owner->ItemCount() == 0) std::abort();
                }
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    rt::TRVStyle style;
    rt::TCustomRVData items(&style);
    const int code = rt::ReadRtf(rtf, items, style);
    if (code < rt::rtfOk || code > rt::rtfTableTooLarge) std::abort();
    Check(items, style);
    rt::TRVStyle backStyle;
    rt::TCustomRVData back(&backStyle);
    if (rt::ReadRtf(rt::WriteRtf(items, style), back, backStyle) != rt::rtfOk) std::abort();
    Check(back, backStyle);
    return 0;
}
