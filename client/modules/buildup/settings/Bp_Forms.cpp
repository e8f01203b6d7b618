/*
 * Keeps the forms and the column list that goes with each. TBpFormList holds the forms and their
 * lists in two parallel deques, so a position must mean the same form in both, and every change
 * here touches both. TBpForm::Fields is a plain pointer into the second deque. Names pass between
 * UTF-8 text and the fixed UTF-16 array through FormName and SetFormName.
 */
#include "modules/buildup/settings/Bp_Forms.h"

#include <algorithm>

#include "platform/text/CodePages.h"
#include "rtl/core/CommonExceptions.h"

namespace buildup {

TBpFieldForm& TBpFieldFormList::Add() { return items_.emplace_back(); }

void TBpFieldFormList::Insert(int32_t index, const TBpFieldForm& item) { items_.insert(items_.begin() + index, item); }

void TBpFieldFormList::Delete(int32_t index) { items_.erase(items_.begin() + index); }

int32_t TBpFieldFormList::GetItemForID(int32_t fid) const {
    const auto it = std::find_if(items_.begin(), items_.end(), [fid](const TBpFieldForm& f) { return f.FID == fid; });
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

TBpFieldForm* TBpFieldFormList::FindByFieldID(int32_t fieldId) {
    const int32_t i = GetItemForID(fieldId);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

std::string FormName(const TBpForm& form) {
    const auto end = std::find(form.NameForm.begin(), form.NameForm.end(), u'\0');
    return kiv::platform::Utf16ToUtf8(std::u16string_view(form.NameForm.data(), end - form.NameForm.begin()));
}

void RequireAnsiText(std::string_view text) {
    std::string out(text.size(), '\0');
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, text, out.data(), static_cast<int>(out.size()));
    // An empty text passes whatever count the conversion returns, so a form can be given an empty
    // name.
    if (n < 0 && !text.empty())
        throw kiv::EConvertError("Текст содержит символы, которых нет в кодировке Windows-1251: " + std::string(text));
}

void SetFormName(TBpForm& form, std::string_view name) {
    RequireAnsiText(name);
    // Every character 1251 holds is one UTF-16 unit.
    const std::u16string wide = kiv::platform::Utf8ToUtf16(name);
    // Clears the tail too: a short name copied over a longer one would otherwise keep the old
    // ending.
    form.NameForm.fill(u'\0');
    std::copy_n(wide.begin(), std::min(wide.size(), kBpFormNameLength), form.NameForm.begin());
}

TBpForm& TBpFormList::Add() {
    // The list lives on the heap, so Fields stays right when the deque moves its pointers.
    fieldLists_.push_back(std::make_unique<TBpFieldFormList>());
    TBpForm& form = forms_.emplace_back();
    form.Fields = fieldLists_.back().get();
    return form;
}

void TBpFormList::Delete(int32_t index) {
    forms_.erase(forms_.begin() + index);
    fieldLists_.erase(fieldLists_.begin() + index);
}

void TBpFormList::Exchange(int32_t a, int32_t b) {
    std::swap(forms_[static_cast<size_t>(a)], forms_[static_cast<size_t>(b)]);
    // Only ownership changes places, not the lists themselves, so the Fields pointers swapped
    // above still match.
    std::swap(fieldLists_[static_cast<size_t>(a)], fieldLists_[static_cast<size_t>(b)]);
}

void TBpFormList::Clear() {
    forms_.clear();
    fieldLists_.clear();
}

int32_t TBpFormList::GetIniqueID() const {
    int32_t most = 0;
    // Ids 2 and 7 give 8; once 7 is deleted the result is 3, so an id can come back.
    for (const TBpForm& f : forms_) most = std::max(most, f.IDForm);
    return most + 1;
}

}  // namespace buildup
