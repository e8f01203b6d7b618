/*
 * Keeps one program-wide table of factories that turns a style number into a new item, with a
 * separate factory for text items. Registering affects only items made afterwards.
 */
#include "modules/pagora/rt/RVItemClasses.h"

#include <map>

namespace pagora::rt {

namespace {

struct TClasses {
    std::map<int32_t, TItemFactory> byStyle{
        {rvsLabel, [](TCustomRVData&) { return std::make_unique<TRVLabelItemInfo>(); }},
        {rvsTab, [](TCustomRVData&) { return std::make_unique<TRVTabItemInfo>(); }},
        {rvsPicture, [](TCustomRVData&) { return std::make_unique<TRVGraphicItemInfo>(); }},
        {rvsListMarker, [](TCustomRVData&) { return std::make_unique<TRVMarkerItemInfo>(); }},
    };
    TItemFactory text;
};

// The GUI thread's alone, as the whole model is.
TClasses& Classes() {
    // Built on first use, so a registration made during static initialisation still finds the
    // plain entries in place and overrides them.
    static TClasses classes;
    return classes;
}

}  // namespace

void RegisterItemClass(int32_t styleNo, TItemFactory factory) {
    // Removing a built-in number does not bring its plain class back: CreateItem then returns
    // nullptr for it.
    if (factory)
        Classes().byStyle[styleNo] = std::move(factory);
    else
        Classes().byStyle.erase(styleNo);
}

std::unique_ptr<TCustomRVItemInfo> CreateItem(int32_t styleNo, TCustomRVData& list) {
    auto it = Classes().byStyle.find(styleNo);
    return it == Classes().byStyle.end() ? nullptr : it->second(list);
}

void SetTextItemClass(TItemFactory factory) { Classes().text = std::move(factory); }

std::unique_ptr<TCustomRVItemInfo> CreateTextItem(TCustomRVData& list) {
    // Calling an empty std::function would throw, hence the test.
    const TItemFactory& text = Classes().text;
    return text ? text(list) : std::make_unique<TRVTextItemInfo>();
}

}  // namespace pagora::rt
