#include "rtl/core/web/WebSelection.h"

#include <algorithm>

#include "rtl/core/web/WebControl.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

std::vector<QObject*>* TWebSelection::Bucket(const QObject* item, bool create) {
    auto& bucket = _hash[HashCode(item) % kBuckets];
    if (!bucket && create) bucket = std::make_unique<std::vector<QObject*>>();
    return bucket.get();
}

bool TWebSelection::Contains(const QObject* item) const {
    const auto& bucket = _hash[HashCode(item) % kBuckets];
    return bucket && std::find(bucket->begin(), bucket->end(), item) != bucket->end();
}

void TWebSelection::Add(QObject* item) {
    KIV_ASSERT(item);
    if (Contains(item)) return;
    _items.push_back(item);
    Bucket(item, true)->push_back(item);
    ++_changeNo;
}

void TWebSelection::AddOne(QObject* item) {
    if (_items.size() == 1 && _items.front() == item) return;
    Clear();
    Add(item);
}

void TWebSelection::Remove(QObject* item) {
    std::vector<QObject*>* bucket = Bucket(item, false);
    if (!bucket) return;
    auto it = std::find(bucket->begin(), bucket->end(), item);
    if (it == bucket->end()) return;
    bucket->erase(it);
    _items.erase(std::find(_items.begin(), _items.end(), item));
    ++_changeNo;
}

void TWebSelection::Clear() {
    if (_items.empty()) return;
    _items.clear();
    for (auto& bucket : _hash)
        if (bucket) bucket->clear();
    ++_changeNo;
}

void TWebSelection::SetItems(const TSelectionDynArray& items) {
    Clear();
    for (QObject* item : items) Add(item);
}

TWebControl* TWebSelection::FirstControl() const {
    for (QObject* item : _items)
        if (auto* c = qobject_cast<TWebControl*>(item)) return c;
    return nullptr;
}

int TWebSelection::NextControl(int index) const {
    for (int i = index + 1; i < Count(); ++i)
        if (qobject_cast<TWebControl*>(_items[static_cast<size_t>(i)])) return i;
    return index;
}

int TWebSelection::ControlCount() const {
    return static_cast<int>(
        std::count_if(_items.begin(), _items.end(), [](QObject* o) { return qobject_cast<TWebControl*>(o); }));
}

TWebControl* TWebSelection::SingleControl() const {
    if (_items.size() != 1) return nullptr;
    auto* control = qobject_cast<TWebControl*>(_items.front());
    if (!control) return nullptr;
    if (WebQuery<IDesignComponent>(control)) return nullptr;
    return control;
}

void TWebSelection::SortByTopLeft() {
    std::stable_sort(_items.begin(), _items.end(), [](QObject* a, QObject* b) {
        auto* ca = qobject_cast<TWebControl*>(a);
        auto* cb = qobject_cast<TWebControl*>(b);
        if (!ca || !cb) return ca && !cb;
        const TRect2D& ra = ca->Bounds();
        const TRect2D& rb = cb->Bounds();
        if (ra.top != rb.top) return ra.top < rb.top;
        return ra.left < rb.left;
    });
    ++_changeNo;
}

bool TWebSelection::CheckSameParent(const TWebControl* control) const {
    const bool same = control->SameParent();
    for (QObject* item : _items) {
        auto* c = qobject_cast<TWebControl*>(item);
        if (!c) return false;
        if (c->metaObject() == control->metaObject()) continue;
        if (c->SameParent() != same) return false;
        if (same && c->Parent() != control->Parent()) return false;
    }
    return true;
}

}  // namespace kiv
