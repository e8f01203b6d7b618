// The designer's selection of web controls and other design objects: an ordered list that does
// not own its items, with 53 buckets by address so that membership is a short scan.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class TWebControl;
using TSelectionDynArray = std::vector<QObject*>;

class TWebSelection {
public:
    static constexpr size_t kBuckets = 53;

    TWebSelection() = default;
    TWebSelection(const TWebSelection&) = delete;
    TWebSelection& operator=(const TWebSelection&) = delete;

    int Count() const { return static_cast<int>(_items.size()); }
    QObject* Item(int index) const { return _items.at(static_cast<size_t>(index)); }
    int32_t ChangeNo() const { return _changeNo; }

    // Ignored when already held.
    void Add(QObject* item);
    // The selection becomes exactly {item}.
    void AddOne(QObject* item);
    void Remove(QObject* item);
    void Clear();
    bool Contains(const QObject* item) const;
    TSelectionDynArray GetItems() const { return _items; }
    void SetItems(const TSelectionDynArray& items);
    QObject* LastItem() const { return _items.empty() ? nullptr : _items.back(); }
    TWebControl* FirstControl() const;
    // The index of the next control after index, or index itself when there is none.
    int NextControl(int index) const;
    int ControlCount() const;
    // The only item, when it is a control and no design component; else nil.
    TWebControl* SingleControl() const;
    // Ascending by top edge, then by left edge; items that are no control keep the end.
    void SortByTopLeft();
    void Invalidate() { ++_changeNo; }
    static size_t HashCode(const QObject* item) { return reinterpret_cast<uintptr_t>(item); }
    // Every item a control that passes against control (its class, or its parent rule).
    bool CheckSameParent(const TWebControl* control) const;

private:
    std::vector<QObject*>* Bucket(const QObject* item, bool create);
    std::vector<QObject*> _items;
    int32_t _changeNo = 0;
    std::array<std::unique_ptr<std::vector<QObject*>>, kBuckets> _hash;
};

}  // namespace kiv
