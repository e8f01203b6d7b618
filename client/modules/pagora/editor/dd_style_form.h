// The list styles dialog "Стили списков": the user edits the list styles (bullets, numbering,
// image bullets) of a document on a copy, each through its first level, sees four marked
// paragraphs of the selected style as a preview, adds styles and deletes those no marker uses; "ОК"
// writes the copy back and moves every marker to its style's new place. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/pagora/editor/dd_dialog.h"
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace kiv {
class TGrid;
}
namespace pagora::rt {
class RtView;
class TRtImageLists;
}

namespace pagora {

class TStyleForm : public TEditorDialog {
    Q_OBJECT

public:
    // The type list's items.
    enum TListKind : int32_t { lkBullets, lkNumbering, lkImages };

    explicit TStyleForm(QWidget* owner = nullptr);
    ~TStyleForm() override;

    // Keeps the kernel: its image selector picks bullet images, its 16 x 16 list draws them.
    void Init(kiv::IKivoraKernel* kernel);
    // Edits the list styles of the document's items (whose sheet they are) on a copy; a current
    // list number of -8 or more is the selection mode, in which a double click on a style confirms,
    // and that style is selected when it is 0 or more. The selected row on "ОК", else -1.
    int32_t SelectStyle(rt::TCustomRVData& data, int32_t currentList);
    // The editing mode.
    int32_t PerformEdit(rt::TCustomRVData& data) { return SelectStyle(data, -10); }

    // ---- What the dialog holds while it runs.
    // The styles being edited, and the document number each came from (-1 for a new one).
    const std::vector<rt::TRVListInfo>& Styles() const { return styles_; }
    int32_t SelectedRow() const;
    // Whether a marker of the document numbers the style of the row.
    bool StyleUsed(int32_t row) const;
    // The type list's kind of the selected style, and its change to another kind.
    int32_t Kind() const { return kind_; }
    void ChangeKind(int32_t kind);
    // The preview's items: four marked paragraphs of the selected style.
    rt::TCustomRVData& PreviewItems() { return *previewItems_; }

    QToolBar* ToolBar;
    QAction* action_add;
    QAction* action_del;
    kiv::TGrid* grdStyles;
    QCheckBox* chkAlwaysSave;
    QComboBox* cbxType;
    QLabel* lblStartFrom;
    QSpinBox* edtStartFrom;
    QLabel* lblImage;
    QToolButton* btnImgSelect;
    QLabel* lblAdvText;
    QLineEdit* edtAdvText;
    QSpinBox* edtIndent;
    QSpinBox* edtIndentAnother;
    rt::RtView* rvPreview;
private:
    rt::TRVListLevel* Level();
    // The width of the images of the level's list for an image list, else 0.
    int32_t ImageWidth(const rt::TRVListLevel& level) const;
    void ShowSelected();
    void ApplyKind(int32_t kind);
    void UpdateDelete();
    void RebuildPreview();
    void ShowImage();
    void SelectImage();
    void AddStyle();
    void DeleteStyle();
    // Writes the styles back and moves the markers onto their styles' new numbers.
    void Confirm();
    void SetRows();

    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    rt::TCustomRVData* f_RVData = nullptr;
    bool f_SelectM = false;
    bool loading_ = false;
    int32_t kind_ = lkBullets;
    std::vector<rt::TRVListInfo> styles_;
    std::vector<int32_t> origins_;
    // The preview's own sheet and items.
    rt::TRVStyle rvStyle;
    std::unique_ptr<rt::TCustomRVData> previewItems_;
    // The kernel's lists the preview draws image bullets from; none before Init.
    std::unique_ptr<rt::TRtImageLists> previewImages_;
};

}  // namespace pagora
