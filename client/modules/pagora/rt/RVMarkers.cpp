/*
 * Numbers list markers and builds the text they show. Recount walks the markers once, keeps
 * running counters for each list style, and passes them to DisplayString, which fills the level's
 * format string through CounterText. The results are stored in the markers themselves, so they are
 * stale after a change to markers or list styles until Recount runs again.
 */
#include "modules/pagora/rt/RVMarkers.h"

#include <map>

#include "modules/pagora/rt/RVItem.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {

namespace {

std::string Roman(int32_t n, bool upper) {
    // Outside 1 to 3999 the number is written in decimal.
    if (n <= 0 || n >= 4000) return std::to_string(n);
    static const struct {
        int32_t value;
        const char* text;
    } digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                  {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    // Greedy from the largest value down; the subtractive pairs stand in the table as digits of
    // their own, so the descending order matters. 1994 gives m, cm, xc, iv.
    for (const auto& d : digits)
        for (; n >= d.value; n -= d.value) out += d.text;
    if (upper)
        for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// a … z, aa … zz, … as spreadsheets name their columns.
std::string Alpha(int32_t n, bool upper) {
    if (n <= 0) return std::to_string(n);
    std::string out;
    // There is no zero digit, hence n - 1 at each step. For 28, 27 % 26 = 1 gives b, then n = 27 /
    // 26 = 1 gives a in front: "ab".
    for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26));
    return out;
}

}  // namespace

std::string TRVMarkerList::CounterText(int32_t listType, int32_t counter) {
    switch (listType) {
        case rvlstDecimal:
        case rvlstImageListCounter: return std::to_string(counter);
        case rvlstLowerAlpha: return Alpha(counter, false);
        case rvlstUpperAlpha: return Alpha(counter, true);
        case rvlstLowerRoman: return Roman(counter, false);
        case rvlstUpperRoman: return Roman(counter, true);
        // Bullet and picture kinds have no counter text.
        default: return {};
    }
}

std::string TRVMarkerList::DisplayString(const TRVListInfo& list, const std::vector<int32_t>& counters,
                                         size_t levelNo) {
    const TRVListLevel& level = list.Levels[levelNo];
    const std::string& f = level.FormatString;
    // A bullet's string is shown as it stands, so a percent sign in it is not a placeholder.
    if (level.ListType == rvlstBullet || level.ListType == rvlstUnicodeBullet) return f;
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            if (f[i + 1] == 's') {
                out += CounterText(level.ListType, counters[levelNo]);
                ++i;
                continue;
            }
            if (f[i + 1] >= '0' && f[i + 1] <= '9' && i + 3 < f.size() && f[i + 2] == ':' && f[i + 3] == 's') {
                const size_t n = static_cast<size_t>(f[i + 1] - '0');
                // With both levels decimal and counters 2 and 3, "%0:s.%1:s" gives "2.3". A level
                // the list lacks adds nothing, but its placeholder is still consumed.
                if (n < counters.size()) out += CounterText(list.Levels[n].ListType, counters[n]);
                i += 3;
                continue;
            }
        }
        // A percent sign that starts no known placeholder is copied like other text.
        out += f[i];
    }
    return out;
}

void TRVMarkerList::Recount(const TRVStyle& style) {
    // Per list style: the current counter of each level, and whether the level has begun.
    struct TListCounters {
        std::vector<int32_t> counters;
        std::vector<bool> begun;
    };
    std::map<int32_t, TListCounters> lists;
    for (TRVMarkerItemInfo* marker : markers_) {
        // Cleared before the checks, so a marker whose list or level has gone does not keep its
        // old text.
        marker->Counter = 0;
        marker->DisplayString.clear();
        if (marker->ListNo < 0 || static_cast<size_t>(marker->ListNo) >= style.ListStyles.size()) continue;
        const TRVListInfo& list = style.ListStyles[static_cast<size_t>(marker->ListNo)];
        if (marker->Level < 0 || static_cast<size_t>(marker->Level) >= list.Levels.size()) continue;
        const size_t level = static_cast<size_t>(marker->Level);
        // Keyed by list style, so a list goes on counting after markers of another list in
        // between.
        TListCounters& state = lists[marker->ListNo];
        state.counters.resize(list.Levels.size(), 0);
        state.begun.resize(list.Levels.size(), false);
        if (marker->Reset)
            state.counters[level] = marker->StartFrom;
        else if (!state.begun[level])
            state.counters[level] = list.Levels[level].StartFrom;
        else
            ++state.counters[level];
        state.begun[level] = true;
        // Only the begun flag is dropped; the next marker of a deeper level then takes its
        // StartFrom. With StartFrom 1, levels 0, 1, 1, 0, 1 count 1, 1, 2, 2, 1.
        for (size_t deeper = level + 1; deeper < state.begun.size(); ++deeper) state.begun[deeper] = false;
        marker->Counter = state.counters[level];
        marker->DisplayString = DisplayString(list, state.counters, level);
    }
}

}  // namespace pagora::rt
