/*
 * Keeps three views of a build-up form in step: the form's stored field list, a tree with a tick
 * per catalogue field, and a preview grid with a column per chosen field. BuildFieldsTree has to
 * run first; ShowForm then selects a form, marks the tree and refills the preview. Ticking,
 * renaming, resizing and moving columns change the form's list and the preview together, matched
 * by field id. IndexSelectedCell names the form shown and is -1 when there is none. Changes are
 * reported through optional callbacks, so the model works without a preview or listeners.
 */
#include "modules/buildup/design/Bp_FormsSheetModel.h"

#include <QPainter>
#include <algorithm>
#include <optional>

#include "modules/buildup/viewer/Bp_Grid.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/intf/tags/Bp_consts.h"

namespace buildup {

namespace {

// The two reserve fields the sheet offers after the core library's list.
constexpr int32_t kReserveFields[] = {-21, -20};
// The width of a column whose field says nothing better.
constexpr uint16_t kPlainColumnWidth = 40;
// The field types: boolean, text, date, real number.
constexpr int32_t kBooleanType = 2;
constexpr int32_t kTextType = 3;
constexpr int32_t kDateType = 4;
constexpr int32_t kRealType = 5;
// Widths in characters; DefaultColumnWidth multiplies them by FAveCharWidth to get pixels.
constexpr uint16_t kBooleanChars = 10;
constexpr uint16_t kNumberChars = 12;
// The field kind of a column shown with its values.
constexpr int32_t kShownKind = 1;
// What a duplicate's name starts with.
constexpr char kCopyPrefix[] = "Копия";

}  // namespace

// The list is built on the first call and kept for the whole run, so the returned reference stays
// valid. Its order is the order of the tree. An id added to either source list needs a description
// in BldupConstField, because the result is read at once.
const std::vector<TBpCatalogueField>& BpFormFieldCatalogue() {
    static const std::vector<TBpCatalogueField> catalogue = [] {
        std::vector<TBpCatalogueField> out;
        const auto add = [&out](int32_t fid) {
            const kiv::TFieldDescription* d = kiv::BldupConstField(fid);
            out.push_back({fid, d->FName, d->FType, d->FSize});
        };
        for (const int32_t fid : kiv::BuidlupFormFieldList) add(fid);
        for (const int32_t fid : kReserveFields) add(fid);
        return out;
    }();
    return catalogue;
}

// ---------------------------------------------------------------------------------------------

TBpFormsSheetModel::TBpFormsSheetModel(TBpFormList& forms) : forms_(forms) {}

// Defaulted here, where the node type held by root_ is complete, as deleting it requires.
TBpFormsSheetModel::~TBpFormsSheetModel() = default;

void TBpFormsSheetModel::Modified() {
    if (OnModified) OnModified();
}

// A known size decides alone: size 20 at 6 pixels a character gives 120. Size 10000 at 7 pixels
// gives 70000, which wraps to 4464. The type matters only for size 0.
uint16_t TBpFormsSheetModel::DefaultColumnWidth(const std::string& name, int32_t size, int32_t type) const {
    // The widths are the platform's 16-bit ones and wrap as they do.
    if (size != 0) return static_cast<uint16_t>(size * FAveCharWidth);
    switch (type) {
        case kBooleanType:
            return static_cast<uint16_t>(kBooleanChars * FAveCharWidth);
        case kTextType: {
            if (name.empty() || !TextWidth) return kPlainColumnWidth;
            // The caption's own width is used up to a limit of 40: a caption of 25 pixels gives
            // 25, one of 90 gives 40. Without the TextWidth callback the width is 40.
            const int32_t width = TextWidth(name);
            return width < kPlainColumnWidth ? static_cast<uint16_t>(width) : kPlainColumnWidth;
        }
        case kDateType:
        case kRealType:
            return static_cast<uint16_t>(kNumberChars * FAveCharWidth);
        default:
            return kPlainColumnWidth;
    }
}

void TBpFormsSheetModel::BuildFieldsTree(const kiv::platform::TImageList* images,
                                         const kiv::platform::TImageList* imagesState) {
    // Assigning the new root destroys the old one, so a caller must not keep a root pointer across
    // this call. group_ is a plain pointer into the tree and is replaced right after.
    root_ = std::make_unique<TGridNodeBpFields>();
    root_->Text = QString::fromUtf8(kBpFieldsRootText);
    root_->Images = images;
    root_->ImageIndex = kBpFieldsRootImage;
    root_->Form = Page;
    group_ = new TGridNodeBpFields;
    group_->Text = QString::fromUtf8(kBpConstFieldsGroupText);
    group_->Images = images;
    group_->ImageIndex = kBpFieldsGroupImage;
    group_->Form = Page;
    root_->AddChild(group_);
    for (const TBpCatalogueField& field : BpFormFieldCatalogue()) {
        auto* node = new TGridNodeBpFields;
        node->BpField.FID = field.FID;
        node->BpField.FName = field.caption;
        // FName may be changed by the user, while FOriginalName keeps the catalogue caption for
        // RestoreName.
        node->BpField.FOriginalName = field.caption;
        node->BpField.FType = field.type;
        node->BpField.FKind = kShownKind;
        node->BpField.ColumnWidth = DefaultColumnWidth(field.caption, field.size, field.type);
        node->Text = QString::fromStdString(field.caption);
        node->Images = images;
        node->ImagesState = imagesState;
        node->ImageIndex = kiv::getFieldTypeToImage(field.type);
        node->Form = Page;
        group_->AddChild(node);
    }
    group_->SetExpanded(true);
    // The selection is cleared before the first form is shown, so with an empty list it stays -1
    // and both ShownRoot and CurrentForm return null. ShowForm comes after the nodes are in place,
    // because it marks them.
    IndexSelectedCell = -1;
    if (forms_.Count() > 0) ShowForm(0);
    if (OnTreeChanged) OnTreeChanged();
}

TGridNodeBpFields* TBpFormsSheetModel::ShownRoot() const {
    // The tree exists even without forms, but it is offered for display only while a form is
    // selected.
    return IndexSelectedCell >= 0 && IndexSelectedCell < forms_.Count() ? root_.get() : nullptr;
}

// Visits the field nodes in catalogue order and does nothing before BuildFieldsTree has made the
// group.
template <typename F>
void TBpFormsSheetModel::ForEachField(F&& f) const {
    if (!group_) return;
    for (int i = 0; i < group_->Count(); ++i) f(static_cast<TGridNodeBpFields*>(group_->Items(i)));
}

TGridNodeBpFields* TBpFormsSheetModel::FieldNode(int32_t fid) const {
    TGridNodeBpFields* found = nullptr;
    ForEachField([&](TGridNodeBpFields* node) {
        if (!found && node->BpField.FID == fid) found = node;
    });
    return found;
}

TBpForm* TBpFormsSheetModel::CurrentForm() {
    return IndexSelectedCell >= 0 && IndexSelectedCell < forms_.Count() ? &forms_.GetItem(IndexSelectedCell) : nullptr;
}

// The index must be valid, as it is not checked here. Listeners are not told: callers raise
// OnTreeChanged and OnFormsChanged themselves once their own changes are complete.
void TBpFormsSheetModel::ShowForm(int32_t index) {
    IndexSelectedCell = index;
    TBpForm& form = forms_.GetItem(index);
    if (root_) root_->Text = QString::fromStdString(FormName(form));
    MarkFormFields(*form.Fields);
}

void TBpFormsSheetModel::MarkFormFields(const TBpFieldFormList& fields) {
    ForEachField([&](TGridNodeBpFields* node) {
        const int32_t i = fields.GetItemForID(node->BpField.FID);
        if (i < 0) {
            node->StateIndex = 0;
            return;
        }
        // A field of the form brings its own name and width to the node, so the tree shows the
        // form's wording instead of the catalogue's.
        const TBpFieldForm& item = fields.GetItem(i);
        node->StateIndex = 1;
        node->Text = QString::fromStdString(item.FName);
        node->BpField.FName = item.FName;
        node->BpField.ColumnWidth = item.ColumnWidth;
    });
    ShowFormColumns(fields);
}

void TBpFormsSheetModel::ShowFormColumns(const TBpFieldFormList& fields) {
    if (!Preview) return;
    // Returns the grid to its empty state: one column past the fixed ones and one blank item in
    // Columns. With one fixed column that item stands for column 0, so item and column numbers
    // agree from then on.
    Preview->SetColCount(Preview->FixedCols() + 1);
    Preview->SetRowCount(Preview->FixedRows() + 1);
    Preview->Columns().Clear();
    Preview->Columns().Add();
    Preview->RecalcTitleHeight();
    // The items are copied first: a field list that is the preview's own would change under us.
    const TBpFieldFormList copy = fields;
    for (int32_t i = 0; i < copy.Count(); ++i) AddPreviewColumn(copy.GetItem(i));
    // Adding moves the current column along to the newest one, so it is set back to the first and
    // then to the selected node's column, if that has one.
    Preview->SetCol(1);
    if (SelectedNode) ShowColumnOf(SelectedNode());
}

// With one fixed column the empty grid has 2 columns and 1 item. The first field takes column 1
// and the grid does not grow; the second finds 2 items, gets index 2 and raises the column count
// to 3.
void TBpFormsSheetModel::AddPreviewColumn(const TBpFieldForm& field) {
    if (!Preview) return;
    TBpFieldFormList& columns = Preview->Columns();
    int32_t index;
    std::optional<int32_t> lastWidth;
    if (columns.Count() <= Preview->FixedCols()) {
        // The grid's one empty column takes the first field.
        index = Preview->ColCount() - 1;
    } else {
        // The width of the column that was last is read before the grid grows and set again after
        // the new title is measured, which undoes any change the growth made to it.
        lastWidth = Preview->GetColWidths(Preview->ColCount() - 1);
        index = Preview->ColCount();
        Preview->SetColCount(index + 1);
    }
    columns.AddItem(field);
    // While this flag is set ColWidthsChanged returns at once. Without it, widths set by the
    // program would be copied into the form and reported as a user's change.
    ColumnWidthEditing = true;
    Preview->SetColWidths(index, field.ColumnWidth);
    ColumnWidthEditing = false;
    bool oneTitle = false;
    const QString group = Preview->GroupTitle(index);
    const std::optional<QRect> up = group.isEmpty() ? std::nullopt : Preview->CalcUpTitleRect(group, index, oneTitle);
    const QSize size = Preview->CalcCellSize(QString::fromStdString(field.FName), up, 0u, index, oneTitle);
    if (lastWidth) {
        ColumnWidthEditing = true;
        Preview->SetColWidths(index - 1, *lastWidth);
        ColumnWidthEditing = false;
    }
    RaiseTitleHeight(size.height());
    Preview->RecalcTitleHeight();
    Preview->SetCol(index);
}

void TBpFormsSheetModel::RaiseTitleHeight(int32_t height) {
    // The title row only grows here; a lower title leaves the height as it is.
    if (FTitleHeight >= height) return;
    FTitleHeight = static_cast<uint16_t>(height);
    if (Preview) Preview->SetRowHeights(0, height);
}

int32_t TBpFormsSheetModel::PreviewColumnOf(const TGridNodeBpFields* node) const {
    if (!Preview || !node) return -1;
    const TBpFieldFormList& columns = Preview->Columns();
    // The search starts after the fixed columns, so the blank item that stands for them is never
    // matched. The result is -1 for a field without a column, a null node or no preview.
    for (int32_t i = Preview->FixedCols(); i < columns.Count(); ++i)
        if (columns.GetItem(i).FID == node->BpField.FID) return i;
    return -1;
}

void TBpFormsSheetModel::RemovePreviewColumn(const TGridNodeBpFields* node) {
    if (!Preview) return;
    const int32_t col = PreviewColumnOf(node);
    if (col >= 0) {
        TBpFieldFormList& columns = Preview->Columns();
        columns.Delete(col);
        // When the last field goes, the grid keeps its one empty column, which AddPreviewColumn
        // fills next time. Otherwise, with one fixed column and three fields, deleting column 1
        // moves the widths of the other two to columns 1 and 2, and the count drops from 4 to 3.
        if (Preview->ColCount() > Preview->FixedCols() + 1) {
            // The columns after it move one left with their widths. The widths are taken first:
            // every width set copies the grid's widths into the items.
            std::vector<int32_t> widths;
            for (int32_t i = col; i < columns.Count(); ++i) widths.push_back(columns.GetItem(i).ColumnWidth);
            ColumnWidthEditing = true;
            for (size_t i = 0; i < widths.size(); ++i) Preview->SetColWidths(col + static_cast<int32_t>(i), widths[i]);
            ColumnWidthEditing = false;
            Preview->SetColCount(Preview->ColCount() - 1);
        }
    }
    Preview->RecalcTitleHeight();
}

// Appends without looking for the same id; ToggleField calls it just for nodes that are not
// ticked. The node's present name and width are copied, including a changed name.
void TBpFormsSheetModel::AddFieldToForm(const TGridNodeBpFields* node) {
    TBpForm* form = CurrentForm();
    if (!form) return;
    TBpFieldForm& item = form->Fields->Add();
    item.FID = node->BpField.FID;
    item.FName = node->BpField.FName;
    item.FType = node->BpField.FType;
    item.FKind = node->BpField.FKind;
    item.ColumnWidth = node->BpField.ColumnWidth;
}

void TBpFormsSheetModel::RemoveFieldFromForm(const TGridNodeBpFields* node) {
    TBpForm* form = CurrentForm();
    if (!form) return;
    const int32_t i = form->Fields->GetItemForID(node->BpField.FID);
    if (i >= 0) form->Fields->Delete(i);
}

// The form's list and the preview's columns hold separate copies of the field, so the new name is
// written to both. The caller must already have put it into the node.
void TBpFormsSheetModel::RenameFormField(const TGridNodeBpFields* node) {
    if (TBpForm* form = CurrentForm())
        if (TBpFieldForm* item = form->Fields->FindByFieldID(node->BpField.FID)) item->FName = node->BpField.FName;
    if (Preview) {
        if (TBpFieldForm* column = Preview->Columns().FindByFieldID(node->BpField.FID))
            column->FName = node->BpField.FName;
        Preview->RecalcTitleHeight();
        Preview->viewport()->update();
    }
    Modified();
}

void TBpFormsSheetModel::ToggleField(TGridNodeBpFields* node) {
    // A node with field id 0 is not a field and cannot be ticked.
    if (!node || node->BpField.FID == 0) return;
    if (node->StateIndex == 0) {
        node->StateIndex = 1;
        // The form's list and the preview both append at the end, so their order stays the same.
        AddFieldToForm(node);
        AddPreviewColumn(node->BpField);
    } else {
        node->StateIndex = 0;
        RemoveFieldFromForm(node);
        RemovePreviewColumn(node);
    }
    node->Invalidate();
    Modified();
}

// Takes widths from the grid into the form. Columns are matched by field id, not by position,
// because the grid's list also has an item for the fixed column.
void TBpFormsSheetModel::ColWidthsChanged(const TBpFieldFormList& Columns) {
    TBpForm* form = CurrentForm();
    if (!form || ColumnWidthEditing) return;
    for (int32_t i = 0; i < Columns.Count(); ++i) {
        const TBpFieldForm& column = Columns.GetItem(i);
        if (TBpFieldForm* item = form->Fields->FindByFieldID(column.FID)) item->ColumnWidth = column.ColumnWidth;
    }
    Modified();
}

void TBpFormsSheetModel::GridFieldsColumnMoved(int32_t from, int32_t to) {
    if (!Preview) return;
    TBpFieldFormList& columns = Preview->Columns();
    if (from < 0 || to < 0 || from >= columns.Count() || to >= columns.Count()) return;
    // The item is copied before Delete removes it, and the target counts in the shortened list.
    // With a blank item and fields A, B, C, moving 1 to 3 leaves blank, B, C and then inserts A at
    // 3, giving B, C, A.
    const TBpFieldForm moved = columns.GetItem(from);
    columns.Delete(from);
    columns.Insert(to, moved);
    if (TBpForm* form = CurrentForm()) {
        // The form's list is written anew from the preview, starting after the fixed columns so
        // that the blank item does not become a field.
        form->Fields->Clear();
        for (int32_t i = Preview->FixedCols(); i < columns.Count(); ++i) form->Fields->AddItem(columns.GetItem(i));
    }
    Modified();
}

void TBpFormsSheetModel::ShowColumnOf(const TGridNodeBpFields* node) {
    const int32_t col = PreviewColumnOf(node);
    // Without a preview the column is -1, so this test also guards the pointer.
    if (col >= 0) Preview->SetCol(col);
}

// ---------------------------------------------------------------------------------------------

bool TBpFormsSheetModel::CanRestoreName(const TGridNodeBpFields* node) {
    return node && node->BpField.FName != node->BpField.FOriginalName;
}

void TBpFormsSheetModel::RestoreName(TGridNodeBpFields* node) {
    if (!CanRestoreName(node)) return;
    node->BpField.FName = node->BpField.FOriginalName;
    node->Text = QString::fromStdString(node->BpField.FName);
    node->Invalidate();
    // Carries the restored name into the form and the preview, and reports the change.
    RenameFormField(node);
}

// Missing fields are appended in catalogue order behind those already chosen. Each toggle reports
// a change and one more report follows, so adding three fields calls OnModified four times; with
// nothing to add it is not called.
void TBpFormsSheetModel::AddAllFields() {
    if (!ShownRoot()) return;
    bool toggled = false;
    ForEachField([&](TGridNodeBpFields* node) {
        if (node->StateIndex != 0) return;
        ToggleField(node);
        toggled = true;
    });
    if (SelectedNode) ShowColumnOf(SelectedNode());
    if (toggled) Modified();
}

void TBpFormsSheetModel::RemoveAllFields() {
    if (!ShownRoot()) return;
    bool toggled = false;
    // Toggling changes a node's state but not the group's children, so the walk is not disturbed.
    ForEachField([&](TGridNodeBpFields* node) {
        if (node->StateIndex != 1) return;
        ToggleField(node);
        toggled = true;
    });
    if (toggled) Modified();
}

// ---------------------------------------------------------------------------------------------

int32_t TBpFormsSheetModel::FormRowCount() const { return std::max(2, forms_.Count() + 1); }

// Row 0 is the title and the form with index i stands on row i + 1. FormRowCount never goes below
// 2, so with no forms row 1 exists and its text is empty.
std::string TBpFormsSheetModel::FormCellText(int32_t col, int32_t row) const {
    if (row == 0) return col == 1 ? kBpFormsTitle : "";
    if (col != 1 || row > forms_.Count()) return {};
    return FormName(forms_.GetItem(row - 1));
}

std::string TBpFormsSheetModel::FormNameHint(int32_t col, int32_t row, int32_t cellWidth,
                                             const std::function<int32_t(const std::string&)>& width) const {
    if (row < 1 || col < 1 || row > forms_.Count()) return {};
    std::string name = FormName(forms_.GetItem(row - 1));
    // The hint appears just when the name does not fit; a name exactly as wide as the cell gets
    // none.
    return width(name) > cellWidth ? name : std::string();
}

void TBpFormsSheetModel::SelectForm(int32_t row) {
    // Rows count from 1 below the title: row 3 selects index 2. Choosing the form already shown
    // does nothing, so its columns are not rebuilt.
    if (row == IndexSelectedCell + 1 || row < 1 || row > forms_.Count()) return;
    ShowForm(row - 1);
    if (OnTreeChanged) OnTreeChanged();
}

void TBpFormsSheetModel::RenameForm(const std::string& name) {
    // Ends the editing state that FormAppended began, even when no form is selected; until then
    // CanDeleteForm refuses.
    FormNameEditing = false;
    if (TBpForm* form = CurrentForm()) {
        SetFormName(*form, name);
        // The title is read back from the form, since the record may hold less than the name
        // given.
        if (root_) root_->Text = QString::fromStdString(FormName(*form));
        if (OnTreeChanged) OnTreeChanged();
    }
    Modified();
}

// Expects the new form to be last and already shown. The callback gets the row count with the
// title and the row to select: three forms give 4 and 3. The editing flag is set before renaming
// starts, so a handler that ends the renaming at once finds it in place.
void TBpFormsSheetModel::FormAppended() {
    if (OnFormsChanged) OnFormsChanged(forms_.Count() + 1, forms_.Count());
    FormNameEditing = true;
    if (OnStartRenaming) OnStartRenaming();
    if (OnTreeChanged) OnTreeChanged();
    Modified();
}

void TBpFormsSheetModel::AddForm() {
    // The id is asked for while the list holds just the existing forms, before the new record with
    // its unset id joins them.
    const int32_t id = forms_.GetIniqueID();
    forms_.Add().IDForm = id;
    ShowForm(forms_.Count() - 1);
    FormAppended();
}

void TBpFormsSheetModel::DuplicateForm() {
    const TBpForm* source = CurrentForm();
    if (!source) return;
    const std::string sourceName = FormName(*source);
    std::string candidate = kCopyPrefix;
    // A candidate counts as used when it occurs anywhere in any form's name. Copying "Насосы"
    // gives "Копия Насосы", and copying it again gives "Копия1 Насосы". Numbers can be skipped,
    // because "Копия1" is also found inside "Копия10".
    for (int n = 1;; ++n) {
        bool used = false;
        for (int32_t i = 0; i < forms_.Count() && !used; ++i)
            used = FormName(forms_.GetItem(i)).find(candidate) != std::string::npos;
        if (!used) break;
        candidate = kCopyPrefix + std::to_string(n);
    }
    const int32_t id = forms_.GetIniqueID();
    // The name and the field list pointer are taken before Add, and source is not used afterwards,
    // so the copy does not rely on records keeping their place when the list grows.
    TBpFieldFormList* sourceFields = source->Fields;
    TBpForm& copy = forms_.Add();
    copy.IDForm = id;
    // A name made longer than the record holds is cut there.
    SetFormName(copy, candidate + " " + sourceName);
    for (int32_t i = 0; i < sourceFields->Count(); ++i) copy.Fields->AddItem(sourceFields->GetItem(i));
    ShowForm(forms_.Count() - 1);
    FormAppended();
}

// Needs a selected form, so CanDeleteForm should hold before the text is asked for.
std::string TBpFormsSheetModel::DeleteQuestion() const {
    return "Удалить форму \"" + FormName(forms_.GetItem(IndexSelectedCell)) + "\"?";
}

bool TBpFormsSheetModel::CanDeleteForm() const {
    return !FormNameEditing && IndexSelectedCell >= 0 && IndexSelectedCell < forms_.Count();
}

void TBpFormsSheetModel::DeleteForm(const std::function<bool()>& confirm) {
    // The question is put only when deletion is possible, and a refusal changes nothing.
    if (!CanDeleteForm() || !confirm()) return;
    forms_.Delete(IndexSelectedCell);
    if (forms_.Count() == 0) {
        IndexSelectedCell = -1;
        // An empty list clears every tick and returns the preview to its one empty column. The
        // callback then gets 2 rows, the title and a blank one, with row 1 selected.
        MarkFormFields(TBpFieldFormList{});
        if (OnFormsChanged) OnFormsChanged(2, 1);
    } else {
        // The next form moves into the freed place and is shown. Deleting index 2 of three leaves
        // two forms, so the index falls back to 1; deleting index 0 keeps 0.
        const int32_t next = std::min(IndexSelectedCell, forms_.Count() - 1);
        ShowForm(next);
        if (OnFormsChanged) OnFormsChanged(forms_.Count() + 1, next + 1);
    }
    if (OnTreeChanged) OnTreeChanged();
    Modified();
}

bool TBpFormsSheetModel::CanMoveFormUp() const { return IndexSelectedCell > 0 && IndexSelectedCell < forms_.Count(); }

bool TBpFormsSheetModel::CanMoveFormDown() const {
    // The form needs a successor: with three forms, indexes 0 and 1 can move down and 2 cannot.
    return IndexSelectedCell >= 0 && IndexSelectedCell + 1 < forms_.Count();
}

void TBpFormsSheetModel::MoveFormUp() {
    if (!CanMoveFormUp()) return;
    forms_.Exchange(IndexSelectedCell - 1, IndexSelectedCell);
    // The selection follows the form to its new place. The same form stays shown, so the tree and
    // the preview need no refresh and just the list of forms is reported as changed.
    --IndexSelectedCell;
    if (OnFormsChanged) OnFormsChanged(forms_.Count() + 1, IndexSelectedCell + 1);
    Modified();
}

void TBpFormsSheetModel::MoveFormDown() {
    if (!CanMoveFormDown()) return;
    // The exchange uses the old index, so the selection is moved after it.
    forms_.Exchange(IndexSelectedCell, IndexSelectedCell + 1);
    ++IndexSelectedCell;
    if (OnFormsChanged) OnFormsChanged(forms_.Count() + 1, IndexSelectedCell + 1);
    Modified();
}

}  // namespace buildup
