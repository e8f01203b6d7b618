// The text of an item list as the editing tests compare it: "¶" where a paragraph starts, "|"
// where a line starts inside one, and a mark for each item that is no text.
#pragma once

#include <string>

#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt::test {

inline std::string Lines(const TCustomRVData& list) {
    std::string out;
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = list.Item(i);
        if (i > 0 && !item.SameAsPrev) out += "¶";
        else if (i > 0 && item.BR) out += "|";
        if (dynamic_cast<const TRVTabItemInfo*>(&item)) out += "\\t";
        else if (dynamic_cast<const TRVGraphicItemInfo*>(&item)) out += "[pic]";
        else if (dynamic_cast<const TRVMarkerItemInfo*>(&item)) out += "[*]";
        else if (dynamic_cast<const TRVTableItemInfo*>(&item)) out += "[table]";
        else out += item.Text();
    }
    return out;
}

}  // namespace pagora::rt::test
