/*
 * Fills and searches the kernel's lists of node types, constructors and pages; lookups run through
 * the records in order and return the first match.
 */
#include "rtl/core/nodes/NodeTypeLists.h"

#include <QString>
#include <algorithm>

namespace kiv {

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    // QString::compare goes by case-folded character codes, not by a language's alphabet: "ё"
    // sorts after "я".
    return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                            QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive);
}

TNodeTypeRec* TNodeTypeList::Add() {
    TNodeTypeRec* rec = Append();
    rec->Actions = std::make_unique<TNodeActionList>();
    return rec;
}

TNodeTypeRec* TNodeTypeList::GetByID(int32_t id) const {
    for (const auto& item : items_)
        if (item->Id == id) return item.get();
    return nullptr;
}

TNodeTypeRec* TNodeTypeList::GetByName(std::string_view name) const { return FirstNamed(name); }

TNodeConstructor* TNodeConstructorList::Add() {
    TNodeConstructor* rec = Append();
    // Clear does not reset nextId_: after three constructors and a Clear the next one gets ID 4.
    rec->ID = nextId_++;
    return rec;
}

TNodeConstructor* TNodeConstructorList::Get(int32_t id) const {
    for (const auto& item : items_)
        if (item->ID == id) return item.get();
    return nullptr;
}

TConstrPage* TConstrPageList::Add(std::string_view title) {
    TConstrPage* page = Append();
    page->Name = std::string(title);
    return page;
}

TConstrPage* TConstrPageList::GetByName(std::string_view name) const { return FirstNamed(name); }

void TConstrPageList::SortByName(const std::vector<std::string>& placeFirst) {
    auto rank = [&](const TConstrPage& page) {
        for (size_t i = 0; i < placeFirst.size(); ++i)
            if (CompareIgnoringCase(page.Name, placeFirst[i]) == 0) return static_cast<int>(i);
        // Pages not named share the last rank. With placeFirst {"B", "A"}, pages A, C, B rank 1,
        // 2, 0 and end as B, A, C.
        return static_cast<int>(placeFirst.size());
    };
    std::stable_sort(items_.begin(), items_.end(), [&](const auto& a, const auto& b) {
        int ra = rank(*a), rb = rank(*b);
        if (ra != rb) return ra < rb;
        // Placed pages of equal rank count as equal, so the stable sort keeps their order.
        return ra == static_cast<int>(placeFirst.size()) && CompareIgnoringCase(a->Name, b->Name) < 0;
    });
}

}  // namespace kiv
