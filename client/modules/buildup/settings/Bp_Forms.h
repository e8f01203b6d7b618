// The build-up forms of a node: named column layouts that say which calculated values a viewer
// shows, under which titles, in which order and how wide.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace buildup {

// One column of a form.
struct TBpFieldForm {
    int32_t FID = 0;  // a result field id, negative for the constant result fields
    std::string FName;
    std::string FOriginalName;
    int32_t FType = 0;
    int32_t FKind = 0;  // 0 not shown, 1 shown with its values, 2 only with day totals
    int32_t FGroupFieldID = 0;
    int32_t FDirID = 0;
    int32_t FDirFieldID = 0;
    int32_t ColumnWidth = 0;
    int32_t ColumnOrder = 0;
};

class TBpFieldFormList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // No range check of its own. References stay valid until the list changes.
    TBpFieldForm& GetItem(int32_t index) { return items_[static_cast<size_t>(index)]; }
    const TBpFieldForm& GetItem(int32_t index) const { return items_[static_cast<size_t>(index)]; }
    // Appends an empty item and returns it.
    TBpFieldForm& Add();
    void AddItem(const TBpFieldForm& item) { items_.push_back(item); }
    void AddItem(TBpFieldForm&& item) { items_.push_back(std::move(item)); }
    void Insert(int32_t index, const TBpFieldForm& item);
    void Delete(int32_t index);
    void Clear() { items_.clear(); }
    // The first item with that FID: its index or -1, the item or nil.
    int32_t GetItemForID(int32_t fid) const;
    TBpFieldForm* FindByFieldID(int32_t fieldId);

private:
    std::vector<TBpFieldForm> items_;
};

inline constexpr size_t kBpFormNameLength = 256;

// A form: a zero-terminated name of up to 256 UTF-16 units (no terminator when it is full).
struct TBpForm {
    int32_t IDForm = 0;
    std::array<char16_t, kBpFormNameLength> NameForm{};
    TBpFieldFormList* Fields = nullptr;  // owned by the form list
};

// The name of a form as text.
std::string FormName(const TBpForm& form);
// Sets the name a user typed: the settings store it in Windows-1251, so a character that code page
// lacks raises EConvertError and leaves the name as it was; a name longer than the record holds is
// cut at a whole character.
void SetFormName(TBpForm& form, std::string_view name);
// Raises EConvertError unless Windows-1251 holds every character of the text a user typed.
void RequireAnsiText(std::string_view text);

class TBpFormList {
public:
    TBpFormList() = default;
    TBpFormList(const TBpFormList&) = delete;
    TBpFormList& operator=(const TBpFormList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(forms_.size()); }
    // No range check of its own. References stay valid while the list lives and the form is kept.
    TBpForm& GetItem(int32_t index) { return forms_[static_cast<size_t>(index)]; }
    const TBpForm& GetItem(int32_t index) const { return forms_[static_cast<size_t>(index)]; }
    // Appends an empty form with an empty field list of its own and returns it.
    TBpForm& Add();
    // Removes the form with its field list.
    void Delete(int32_t index);
    // The two forms change places, each with its field list.
    void Exchange(int32_t a, int32_t b);
    void Clear();
    // The largest IDForm plus 1 (negative ids count as 0); 1 for an empty list.
    int32_t GetIniqueID() const;

private:
    std::deque<TBpForm> forms_;
    std::deque<std::unique_ptr<TBpFieldFormList>> fieldLists_;  // one per form, in the same order
};

}  // namespace buildup
