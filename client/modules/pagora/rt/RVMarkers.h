// The markers of an item list in document order, and their numbering: each marker's counter and
// the text it shows, from its list style's level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagora::rt {

class TRVMarkerItemInfo;
class TRVStyle;
struct TRVListInfo;

class TRVMarkerList {
public:
    void Add(TRVMarkerItemInfo& marker) { markers_.push_back(&marker); }
    void Clear() { markers_.clear(); }
    size_t Count() const { return markers_.size(); }
    TRVMarkerItemInfo& Marker(size_t index) const { return *markers_[index]; }

    // One pass in document order: a marker continues the counter of its list and level (a reset
    // marker starts it at its StartFrom, a list's first marker at its level's), and deeper levels of
    // the list start again after it. A marker whose list or level the sheet lacks shows nothing.
    void Recount(const TRVStyle& style);

    // The counter as the level's kind writes it.
    static std::string CounterText(int32_t listType, int32_t counter);
    // The format string of the list's level levelNo with "%s" as that level's counter and "%N:s" as
    // level N's, each written as its own level writes it.
    static std::string DisplayString(const TRVListInfo& list, const std::vector<int32_t>& counters, size_t levelNo);

private:
    std::vector<TRVMarkerItemInfo*> markers_;  // not owned: the items of the list
};

}  // namespace pagora::rt
