// What the forms sheet "Формы наработки" of the parameters page holds and decides, without its
// own widgets: the node's forms (added, renamed, duplicated, moved, deleted), the fields tree over
// the catalogue of constant result fields with the current form's fields ticked, and the preview
// of the current form's columns in the page's multi-line title grid. The page shows this state and
// hands the user's actions to it. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/settings/Bp_Forms.h"

namespace kiv::platform {
class TImageList;
}

namespace buildup {

class TMultiLineTitleGrid;

// One field of the catalogue "Постоянные поля".
struct TBpCatalogueField {
    int32_t FID;
    std::string caption;
    int32_t type;
    int32_t size;
};
// The 36 constant fields the sheet offers, in the order it offers them: the core library's list of
// form fields, then the two reserve fields.
const std::vector<TBpCatalogueField>& BpFormFieldCatalogue();

// The texts of the sheet.
inline constexpr char kBpFieldsRootText[] = "Форма";
inline constexpr char kBpConstFieldsGroupText[] = "Постоянные поля";
inline constexpr char kBpFormsTitle[] = "Формы";
// The question before a form is deleted: Yes and No, No the default, the question icon.
inline constexpr unsigned kBpDeleteFormFlags = 0x124;
// The image of the delete commands in the kernel's common list.
inline constexpr int32_t kBpDeleteImage = 107;
// The images of the root and of the group in the kernel's common list.
inline constexpr int32_t kBpFieldsRootImage = 2001;
inline constexpr int32_t kBpFieldsGroupImage = 6;

class TBpFormsSheetModel {
public:
    explicit TBpFormsSheetModel(TBpFormList& forms);
    virtual ~TBpFormsSheetModel();

    // What the model tells its page: something changed (the page is modified); the forms grid's
    // row count and current row; the tree's root is to be shown (or none) and painted; the form
    // name is to be typed in place.
    std::function<void()> OnModified;
    std::function<void(int32_t rows, int32_t row)> OnFormsChanged;
    std::function<void()> OnTreeChanged;
    std::function<void()> OnStartRenaming;
    // The node selected in the fields tree (none without a tree).
    std::function<TGridNodeBpFields*()> SelectedNode;
    // The pixel width of a text in the preview's font; without it a text is 40 wide.
    std::function<int32_t(const std::string& text)> TextWidth;

    // The page's average character width and the preview grid (none: nothing is previewed).
    uint16_t FAveCharWidth = 8;
    TMultiLineTitleGrid* Preview = nullptr;
    // The page the tree's nodes tell of their renaming (none: nobody is told).
    TBpParametersPage* Page = nullptr;
    // The index of the current form; -1 for none.
    int32_t IndexSelectedCell = -1;
    bool FormNameEditing = false;
    bool ColumnWidthEditing = false;
    uint16_t FTitleHeight = 0;

    // The width a new column of the field gets.
    virtual uint16_t DefaultColumnWidth(const std::string& name, int32_t size, int32_t type) const;

    // The tree "Форма" / "Постоянные поля" / the catalogue, every node made for the page with the
    // images given; then the first form, when there is one, is current and marked.
    void BuildFieldsTree(const kiv::platform::TImageList* images, const kiv::platform::TImageList* imagesState);
    TGridNodeBpFields* RootNode() const { return root_.get(); }
    TGridNodeBpFields* GroupNode() const { return group_; }
    // The root when a form is current (the tree shows it), else none.
    TGridNodeBpFields* ShownRoot() const;
    TGridNodeBpFields* FieldNode(int32_t fid) const;
    TBpForm* CurrentForm();

    void MarkFormFields(const TBpFieldFormList& fields);
    void ShowFormColumns(const TBpFieldFormList& fields);
    void AddPreviewColumn(const TBpFieldForm& field);
    void RaiseTitleHeight(int32_t height);
    int32_t PreviewColumnOf(const TGridNodeBpFields* node) const;
    void RemovePreviewColumn(const TGridNodeBpFields* node);
    void AddFieldToForm(const TGridNodeBpFields* node);
    void RemoveFieldFromForm(const TGridNodeBpFields* node);
    void RenameFormField(const TGridNodeBpFields* node);
    // Field nodes only: ticks or unticks the field in the form and in the preview.
    void ToggleField(TGridNodeBpFields* node);
    // The preview's column widths into the current form, unless a width is being set by the sheet.
    void ColWidthsChanged(const TBpFieldFormList& Columns);
    // A preview column moved: the current form's fields follow the preview's order.
    void GridFieldsColumnMoved(int32_t from, int32_t to);
    // The preview column of the node becomes current.
    void ShowColumnOf(const TGridNodeBpFields* node);

    // --- The fields tree's commands
    static bool CanRestoreName(const TGridNodeBpFields* node);
    void RestoreName(TGridNodeBpFields* node);
    void AddAllFields();
    void RemoveAllFields();

    // --- The forms grid
    int32_t FormRowCount() const;
    std::string FormCellText(int32_t col, int32_t row) const;
    // The hint of a forms grid cell: the form's full name when it is wider than the cell (measured
    // in the grid's font), else empty.
    std::string FormNameHint(int32_t col, int32_t row, int32_t cellWidth,
                             const std::function<int32_t(const std::string&)>& width) const;
    // Another row makes its form current.
    void SelectForm(int32_t row);
    // The typed name of the current form; a name 1251 cannot hold raises and keeps the old name.
    void RenameForm(const std::string& name);
    void AddForm();
    void DuplicateForm();
    // The question asked before the current form goes; its answer true deletes it.
    std::string DeleteQuestion() const;
    bool CanDeleteForm() const;
    void DeleteForm(const std::function<bool()>& confirm);
    bool CanMoveFormUp() const;
    bool CanMoveFormDown() const;
    void MoveFormUp();
    void MoveFormDown();

private:
    void Modified();
    // The form at index becomes current: the root shows its name and the tree its fields.
    void ShowForm(int32_t index);
    // After a form was made current at the end: the grid, the renaming, the root shown.
    void FormAppended();
    template <typename F>
    void ForEachField(F&& f) const;

    TBpFormList& forms_;
    std::unique_ptr<TGridNodeBpFields> root_;
    TGridNodeBpFields* group_ = nullptr;
};

}  // namespace buildup
