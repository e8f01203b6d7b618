/*
 * Serves a fixed table of control type numbers and their names, walked by a caller from 0 to the
 * count. Each lookup copies the name into a string of its own.
 */
#include "rtl/core/web/FormControlNames.h"

#include <array>
#include <string_view>

namespace kiv {

namespace {

struct TEntry {
    int32_t value;
    std::string_view name;
};

constexpr std::array<TEntry, 22> kEntries{{
    {1, "LABEL"},    {2, "EDIT"},        {3, "BUTTON"},    {4, "CHECKBOX"},        {5, "RADIOBUTTON"},  {7, "PANEL"},
    {8, "IMAGE"},    {9, "PAGECONTROL"}, {10, "TABSHIT"},  {11, "GRID"},           {12, "DBNAVIGATOR"}, {13, "FRAME"},
    {14, "DIAGRAM"}, {15, "SPLITTER"},   {17, "METATREE"}, {19, "HTML"},           {20, "TREE"},        {21, "SCHEME"},
    {26, "TABS"},    {27, "DOCUMENT"},   {28, "FLASH"},    {30, "ANALITIC_TABLE"},
}};

}  // namespace

int GetFormControlTypeCount() { return static_cast<int>(kEntries.size()); }

TFormControlTypeEntry GetFormControlTypeEntry(int index) {
    if (index < 0 || index >= GetFormControlTypeCount()) return {0, "NONE"};
    // The index is a place in the table and not a type number, as the numbers have gaps: index 5
    // gives 7, "PANEL".
    const TEntry& e = kEntries[static_cast<size_t>(index)];
    return {e.value, std::string(e.name)};
}

}  // namespace kiv
