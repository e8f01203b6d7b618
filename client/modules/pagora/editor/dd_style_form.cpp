/*
 * Edits a copy of a document's list styles and puts it back in one step at the end. SelectStyle
 * copies the styles and runs the dialog; the field handlers change the first level of the selected
 * style in styles_, while ShowSelected loads the fields from it with loading_ set, so that loading
 * is not mistaken for editing. RebuildPreview shows the selected style through a separate sheet
 * and separate items, which leaves the document alone. origins_ runs parallel to styles_ and
 * remembers each style's document number; StyleUsed and Confirm depend on it, so the two vectors
 * have to grow and shrink together.
 */
#include "modules/pagora/editor/dd_style_form.h"

#include <algorithm>
#include <map>
#include <set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "modules/pagora/rtview/RtKernelImages.h"
#include "modules/pagora/rtview/RtView.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"

namespace pagora {

namespace {

constexpr int32_t kMaxSpin = 999;
constexpr int kPreviewParagraphs = 4;
const char* const kPreviewText = "текст текст текст";
// Begins the FormatString of a numbering style; the text field shows the format without it.
const char* const kCounter = "%s";
// The image selector's standard size: the 16 x 16 images.
constexpr kiv::TImageSizes kStandardImageSize = 1u << kiv::size16x16;

// Gives the part of the format the user edits: "%s." is shown as ".". ApplyKind and the text
// field's handler put the counter back in front for numbering.
QString WithoutCounters(const std::string& format) {
    return QString::fromStdString(format).remove(QString::fromLatin1(kCounter));
}

// The spin box clamps what it is given to minimum..999, so it may show another number than the
// style holds.
QSpinBox* Spin(QWidget* parent, int minimum, const char* name) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, kMaxSpin);
    return spin;
}

}  // namespace

// previewItems_ is built on the address of rvStyle. This works because the class declares rvStyle
// first, so it is constructed earlier and destroyed later than the items; keep that order.
TStyleForm::TStyleForm(QWidget* owner)
    : TEditorDialog(owner, QStringLiteral("ОК")), previewItems_(std::make_unique<rt::TCustomRVData>(&rvStyle)) {
    setObjectName(QStringLiteral("StyleForm"));
    setWindowTitle(QStringLiteral("Стили списков"));
    setWindowFlags(Qt::Tool);
    setMinimumSize(400, 370);

    rt::TFontInfo normal;
    normal.StyleName = "Normal text";
    normal.FontName = "Times New Roman";
    normal.Size = 12;
    rvStyle.TextStyles = {normal};
    rt::TParaInfo paragraph;
    paragraph.StyleName = "Paragraph Style";
    rt::TParaInfo centered;
    centered.StyleName = "Centered";
    centered.Alignment = rt::rvaCenter;
    rvStyle.ParaStyles = {paragraph, centered};

    ToolBar = new QToolBar(this);
    action_add = ToolBar->addAction(QStringLiteral("Добавить"));
    action_add->setObjectName(QStringLiteral("action_add"));
    action_del = ToolBar->addAction(QStringLiteral("Удалить"));
    action_del->setObjectName(QStringLiteral("action_del"));
    connect(action_add, &QAction::triggered, this, [this] { kiv::AppUi::RunGuarded([this] { AddStyle(); }); });
    connect(action_del, &QAction::triggered, this, [this] { kiv::AppUi::RunGuarded([this] { DeleteStyle(); }); });

    grdStyles = new kiv::TGrid(this);
    grdStyles->setObjectName(QStringLiteral("grdStyles"));
    grdStyles->SetColCount(1);
    grdStyles->SetFixedCols(0);
    grdStyles->SetFixedRows(0);
    grdStyles->SetRowCount(1);
    grdStyles->SetDefaultColWidth(150);
    grdStyles->SetOptions(kiv::goVertLine | kiv::goHorzLine | kiv::goEditing | kiv::goDrawFocusSelected);
    // With no styles the grid still has one row; it cannot be edited, so a style comes into being
    // only through AddStyle.
    grdStyles->OnCanEditText = [this](kiv::TGrid*, int, int row, bool& canEdit) {
        canEdit = row < static_cast<int>(styles_.size());
    };
    grdStyles->OnGetEditText = [this](kiv::TGrid*, int, int row, QString& value) {
        if (row < static_cast<int>(styles_.size())) value = QString::fromStdString(styles_[static_cast<size_t>(row)].StyleName);
    };
    grdStyles->OnSetEditText = [this](kiv::TGrid*, int, int row, const QString& value) {
        if (row < static_cast<int>(styles_.size())) styles_[static_cast<size_t>(row)].StyleName = value.toStdString();
    };
    grdStyles->OnDrawCell = [this](kiv::TGrid* grid, int, int row, QRect rect, kiv::TGridDrawState) {
        if (row >= static_cast<int>(styles_.size())) return;
        QPainter& canvas = *grid->Canvas();
        QFont font = canvas.font();
        font.setBold(row == grid->Row());
        canvas.setFont(font);
        kiv::DrawGridCellText(canvas, rect.adjusted(2, 0, 0, 0),
                              QString::fromStdString(styles_[static_cast<size_t>(row)].StyleName),
                              Qt::AlignLeft | Qt::AlignVCenter);
    };
    grdStyles->OnSelectedCell = [this](kiv::TGrid*) { ShowSelected(); };
    connect(grdStyles, &kiv::TGenericGrid::DblClick, this, [this] {
        if (f_SelectM) accept();
    });

    chkAlwaysSave = new QCheckBox(QStringLiteral("Всегда сохранять"), this);
    chkAlwaysSave->setObjectName(QStringLiteral("chkAlwaysSave"));
    chkAlwaysSave->setToolTip(QStringLiteral("Временные стили не будут сохранены, если не используются в документе"));
    // toggled is also emitted when ShowSelected sets the box by code; loading_ keeps that from
    // being stored as the user's choice.
    connect(chkAlwaysSave, &QCheckBox::toggled, this, [this](bool on) {
        if (rt::TRVListInfo* style = SelectedRow() >= 0 ? &styles_[static_cast<size_t>(SelectedRow())] : nullptr;
            style && !loading_)
            style->Standard = on;
    });

    cbxType = new QComboBox(this);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    cbxType->addItems({QStringLiteral("Маркеры"), QStringLiteral("Нумерация")});
    // activated is emitted for a choice by the user, not for setCurrentIndex, so loading a style
    // does not come through here.
    connect(cbxType, &QComboBox::activated, this, [this](int item) { ChangeKind(item); });

    lblStartFrom = new QLabel(QStringLiteral("начать с:"), this);
    edtStartFrom = Spin(this, 1, "edtStartFrom");
    // valueChanged also fires for setValue, hence the loading_ test. Without it, viewing a style
    // that starts from 1500 would store the clamped 999 in it.
    connect(edtStartFrom, &QSpinBox::valueChanged, this, [this](int value) {
        if (rt::TRVListLevel* level = Level(); level && !loading_) {
            level->StartFrom = value;
            RebuildPreview();
        }
    });
    lblImage = new QLabel(QStringLiteral("изображение:"), this);
    btnImgSelect = new QToolButton(this);
    btnImgSelect->setObjectName(QStringLiteral("btnImgSelect"));
    connect(btnImgSelect, &QToolButton::clicked, this, [this] { kiv::AppUi::RunGuarded([this] { SelectImage(); }); });
    lblAdvText = new QLabel(QStringLiteral("Доп. текст:"), this);
    edtAdvText = new QLineEdit(this);
    edtAdvText->setObjectName(QStringLiteral("edtAdvText"));
    connect(edtAdvText, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (rt::TRVListLevel* level = Level(); level && !loading_) {
            // The field holds the text without the counter, so numbering gets it back here: ")" is
            // stored as "%s)", while a bullet stores just ")".
            level->FormatString = (level->ListType == rt::rvlstDecimal ? kCounter : "") + text.toStdString();
            RebuildPreview();
        }
    });

    auto* indents = new QGroupBox(QStringLiteral("Отступы"), this);
    edtIndent = Spin(indents, 0, "edtIndent");
    edtIndentAnother = Spin(indents, 0, "edtIndentAnother");
    connect(edtIndent, &QSpinBox::valueChanged, this, [this](int value) {
        if (rt::TRVListLevel* level = Level(); level && !loading_) {
            level->MarkerIndent = value;
            rvPreview->Format();
        }
    });
    connect(edtIndentAnother, &QSpinBox::valueChanged, this, [this](int value) {
        if (rt::TRVListLevel* level = Level(); level && !loading_) {
            // The field is the gap between marker and text, but the level stores the distance to
            // the text. With a marker indent of 10, a gap of 5 and images 16 wide, LeftIndent
            // becomes 31; ShowSelected reverses the sum and shows 31 - 10 - 16 = 5.
            level->LeftIndent = level->MarkerIndent + value + ImageWidth(*level);
            rvPreview->Format();
        }
    });
    auto* indentLayout = new QGridLayout(indents);
    indentLayout->addWidget(new QLabel(QStringLiteral("Перед маркером:"), indents), 0, 0);
    indentLayout->addWidget(edtIndent, 0, 1);
    indentLayout->addWidget(new QLabel(QStringLiteral("Маркер-текст:"), indents), 1, 0);
    indentLayout->addWidget(edtIndentAnother, 1, 1);

    rvPreview = new rt::RtView(this);
    rvPreview->setObjectName(QStringLiteral("rvPreview"));
    rvPreview->SetDocument(previewItems_.get());

    auto* left = new QVBoxLayout;
    left->addWidget(ToolBar);
    left->addWidget(grdStyles, 1);
    auto* fields = new QGridLayout;
    fields->addWidget(chkAlwaysSave, 0, 0, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Тип:"), this), 1, 0);
    fields->addWidget(cbxType, 1, 1);
    fields->addWidget(lblStartFrom, 2, 0);
    fields->addWidget(edtStartFrom, 2, 1);
    fields->addWidget(lblImage, 3, 0);
    fields->addWidget(btnImgSelect, 3, 1);
    fields->addWidget(lblAdvText, 4, 0);
    fields->addWidget(edtAdvText, 4, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(indents);
    right->addWidget(rvPreview, 1);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 1);
    panes->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(ButtonRow());
}

// rvPreview is a child widget, which the base class destructor deletes after the members of this
// class are gone, so without this call it would still point to destroyed items.
TStyleForm::~TStyleForm() {
    // The view lets go of the items before they go.
    rvPreview->SetDocument(nullptr);
}

void TStyleForm::Init(kiv::IKivoraKernel* kernel) {
    f_Kernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    // The preview draws image bullets from the kernel's lists.
    rvPreview->SetDocument(nullptr);
    // The view was given the old lists by plain pointer, so it is detached before they are
    // replaced and attached again with the new ones.
    previewImages_ = std::make_unique<rt::TRtKernelImageLists>(kernel);
    rvPreview->SetDocument(previewItems_.get(), previewImages_.get());
}

// Keeps the address of data, which has to stay alive while the dialog runs: StyleUsed and Confirm
// walk its items.
int32_t TStyleForm::SelectStyle(rt::TCustomRVData& data, int32_t currentList) {
    f_RVData = &data;
    f_SelectM = currentList >= -8;
    styles_ = data.Style()->ListStyles;
    origins_.clear();
    // At the start every style sits at its own document number: three styles give 0, 1, 2.
    for (size_t i = 0; i < styles_.size(); ++i) origins_.push_back(static_cast<int32_t>(i));
    SetRows();
    if (currentList >= 0 && currentList < static_cast<int32_t>(styles_.size())) grdStyles->SetRow(currentList);
    // Called directly because a negative list number selects no row, and the fields must be filled
    // for the row that is current anyway.
    ShowSelected();
    if (exec() != QDialog::Accepted) return -1;
    Confirm();
    return grdStyles->Row();
}

// Gives -1 for the spare row the grid shows when there are no styles, so callers can index styles_
// with any result of 0 or more.
int32_t TStyleForm::SelectedRow() const {
    const int32_t row = grdStyles->Row();
    return row >= 0 && row < static_cast<int32_t>(styles_.size()) ? row : -1;
}

// Null when no style is selected or the style has no levels. The pointer leads into styles_, and
// adding or deleting a style may invalidate it, so fetch it again rather than keep it.
rt::TRVListLevel* TStyleForm::Level() {
    const int32_t row = SelectedRow();
    if (row < 0 || styles_[static_cast<size_t>(row)].Levels.empty()) return nullptr;
    return &styles_[static_cast<size_t>(row)].Levels[0];
}

int32_t TStyleForm::ImageWidth(const rt::TRVListLevel& level) const {
    if (level.ListType != rt::rvlstImageList) return 0;
    const kiv::platform::TImageList* images = rt::KernelImageList(f_Kernel.Get(), level.ImageList);
    return images ? images->Width() : 0;
}

// Markers keep their old numbers until Confirm, so they are compared with the style's origin and
// not with its row: once row 0 is deleted, the style from document number 1 sits in row 0 and its
// markers still say 1. A new style has origin -1 and returns early, otherwise markers with no
// list, numbered -1, would match it.
bool TStyleForm::StyleUsed(int32_t row) const {
    if (!f_RVData || row < 0 || row >= static_cast<int32_t>(origins_.size()) || origins_[static_cast<size_t>(row)] < 0)
        return false;
    bool used = false;
    f_RVData->EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item))
            used = used || marker->ListNo == origins_[static_cast<size_t>(row)];
    });
    return used;
}

void TStyleForm::SetRows() {
    grdStyles->SetRowCount(std::max<int32_t>(1, static_cast<int32_t>(styles_.size())));
    grdStyles->InvalidateGrid();
}

// Loads the selected style into the fields. The preview and the delete button are refreshed first,
// as they must also be right when there is no level to load.
void TStyleForm::ShowSelected() {
    RebuildPreview();
    UpdateDelete();
    rt::TRVListLevel* level = Level();
    loading_ = true;
    if (level) {
        kind_ = level->ListType == rt::rvlstImageList ? lkImages : level->ListType == rt::rvlstDecimal ? lkNumbering : lkBullets;
        // The image kind has number 2 while the list has two items, 0 and 1, so such a style
        // leaves the type list without a selection.
        cbxType->setCurrentIndex(kind_ < cbxType->count() ? kind_ : -1);
        edtStartFrom->setValue(level->StartFrom);
        edtAdvText->setText(WithoutCounters(level->FormatString));
        edtIndent->setValue(level->MarkerIndent);
        edtIndentAnother->setValue(level->LeftIndent - level->MarkerIndent - ImageWidth(*level));
        chkAlwaysSave->setChecked(styles_[static_cast<size_t>(SelectedRow())].Standard);
    }
    loading_ = false;
    // Must follow the loading: ApplyKind composes the format from the text field, which before
    // that still holds the text of the style shown earlier.
    if (level) ApplyKind(kind_);
}

void TStyleForm::ChangeKind(int32_t kind) {
    if (!Level() || loading_) return;
    ApplyKind(kind);
}

// Needs a level: Level() is dereferenced without a test, so both callers check it first. Writes
// the kind into the level and then shows the fields that belong to it.
void TStyleForm::ApplyKind(int32_t kind) {
    rt::TRVListLevel& level = *Level();
    kind_ = kind;
    std::string prefix;
    switch (kind) {
    case lkNumbering:
        level.ListType = rt::rvlstDecimal;
        prefix = kCounter;
        break;
    case lkImages:
        level.ListType = rt::rvlstImageList;
        // Index 0 is turned into -1, for which ShowImage leaves the button without a picture.
        if (level.ImageIndex == 0) level.ImageIndex = -1;
        break;
    default:
        level.ListType = rt::rvlstBullet;
        break;
    }
    // Changing the kind keeps the text and exchanges the counter: numbering "%s." becomes the
    // bullet ".", and back again.
    level.FormatString = prefix + edtAdvText->text().toStdString();
    lblStartFrom->setVisible(kind == lkNumbering);
    edtStartFrom->setVisible(kind == lkNumbering);
    lblImage->setVisible(kind == lkImages);
    btnImgSelect->setVisible(kind == lkImages);
    lblAdvText->setEnabled(kind != lkImages);
    edtAdvText->setEnabled(kind != lkImages);
    if (kind == lkImages) ShowImage();
    RebuildPreview();
}

void TStyleForm::UpdateDelete() {
    const int32_t row = SelectedRow();
    const bool used = StyleUsed(row);
    // A style that markers refer to cannot be deleted; the tooltip then gives the reason.
    action_del->setEnabled(row >= 0 && !used);
    action_del->setToolTip(used ? QStringLiteral("Стиль используется") : QStringLiteral("Удалить"));
}

void TStyleForm::RebuildPreview() {
    // The view must not hold the items while they are cleared and rebuilt.
    rvPreview->SetDocument(nullptr);
    previewItems_->Clear();
    const int32_t row = SelectedRow();
    rvStyle.ListStyles.clear();
    // The preview sheet holds just the selected style, so its number there is 0 whichever row it
    // has in the grid; the markers below are created with list number 0 for that reason.
    if (row >= 0) rvStyle.ListStyles.push_back(styles_[static_cast<size_t>(row)]);
    for (int i = 0; i < kPreviewParagraphs; ++i) {
        if (row >= 0) {
            const int32_t start = styles_[static_cast<size_t>(row)].Levels.empty() ? 1 : styles_[static_cast<size_t>(row)].Levels[0].StartFrom;
            previewItems_->AddItem(std::make_unique<rt::TRVMarkerItemInfo>(0, 0, start, i == 0));
        }
        auto text = std::make_unique<rt::TRVTextItemInfo>();
        text->SetText(kPreviewText);
        // With a style the text continues the paragraph its marker began; without one there is no
        // marker, and each text starts a paragraph itself.
        text->SameAsPrev = row >= 0;
        previewItems_->AddItem(std::move(text));
    }
    // The markers are counted once all items are in and before the view gets them back.
    previewItems_->Markers().Recount(rvStyle);
    rvPreview->SetDocument(previewItems_.get(), previewImages_.get());
}

void TStyleForm::ShowImage() {
    const rt::TRVListLevel* level = Level();
    const kiv::platform::TImageList* images = level ? rt::KernelImageList(f_Kernel.Get(), level->ImageList) : nullptr;
    btnImgSelect->setIcon(images && level->ImageIndex >= 0 ? QIcon(images->Image(level->ImageIndex)) : QIcon());
}

void TStyleForm::SelectImage() {
    rt::TRVListLevel* level = Level();
    if (!level || !f_Kernel) return;
    kiv::ComPtr<kiv::IImageSelector> selector = f_Kernel->CreateImageSelector();
    if (!selector) return;
    selector->SetStdSize(kStandardImageSize);
    // Only an index above 0 is passed on as the current choice; otherwise the selector opens
    // without one.
    if (level->ImageIndex > 0) selector->SetSelection(level->ImageIndex, 0, false, -1);
    int32_t image = 0;
    kiv::TImageSize size = kiv::size16x16;
    // Cancelling leaves the level as it was.
    if (!selector->Execute(image, size)) return;
    level->ImageIndex = image;
    // A level with no image list gets the 16 x 16 one, as a style from AddStyle has from the
    // start; a list already set is kept.
    if (level->ImageList < 0) level->ImageList = kiv::size16x16;
    ShowImage();
    RebuildPreview();
}

void TStyleForm::AddStyle() {
    rt::TRVListInfo style;
    rt::TRVListLevel level;
    level.ImageList = kiv::size16x16;
    style.Levels.push_back(level);
    styles_.push_back(style);
    // Marks the style as unknown to the document: no marker can refer to it, so it can be deleted
    // again at once, and Confirm maps no old number to it.
    origins_.push_back(-1);
    SetRows();
    UpdateDelete();
}

void TStyleForm::DeleteStyle() {
    const int32_t row = SelectedRow();
    // Checked here as well as through the disabled action, because Confirm would leave markers of
    // a deleted style without a list.
    if (row < 0 || StyleUsed(row)) return;
    styles_.erase(styles_.begin() + row);
    origins_.erase(origins_.begin() + row);
    SetRows();
    // The row stays where it was unless it was the last: deleting row 2 of three styles leaves two
    // rows and selects row 1. Since the number may be unchanged while the style behind it is
    // another, ShowSelected is called in any case.
    grdStyles->SetRow(std::min(row, grdStyles->RowCount() - 1));
    ShowSelected();
}

void TStyleForm::Confirm() {
    // The styles' new numbers by the document numbers they came from; a deleted style has none.
    std::map<int32_t, int32_t> moved;
    // Example: styles 0, 1, 2 with 1 deleted and one added have the origins 0, 2, -1, which gives
    // 0 to 0 and 2 to 1. A marker numbered 2 is then renumbered 1.
    for (size_t row = 0; row < origins_.size(); ++row)
        if (origins_[row] >= 0) moved[origins_[row]] = static_cast<int32_t>(row);
    rt::TRVStyle& sheet = *f_RVData->Style();
    // Replaced before the walk, which looks styles up by their new numbers.
    sheet.ListStyles = styles_;
    // Collects the item lists that hold markers, nested ones included, along with the document's
    // own; as a set it has each list once.
    std::set<rt::TCustomRVData*> lists{f_RVData};
    f_RVData->EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData& list, size_t) {
        auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item);
        if (!marker) return;
        const auto found = moved.find(marker->ListNo);
        // A marker whose number is not in the map, such as one already at -1, ends with -1 and
        // keeps its start value.
        marker->ListNo = found == moved.end() ? -1 : found->second;
        if (marker->ListNo >= 0) {
            const rt::TRVListInfo& style = sheet.ListStyles[static_cast<size_t>(marker->ListNo)];
            if (marker->Level >= 0 && marker->Level < static_cast<int32_t>(style.Levels.size()))
                marker->StartFrom = style.Levels[static_cast<size_t>(marker->Level)].StartFrom;
        }
        lists.insert(&list);
    });
    // Recounting waits until the walk is over, so that it works with the final list numbers and
    // start values of all markers.
    for (rt::TCustomRVData* list : lists) list->Markers().Recount(sheet);
}

}  // namespace pagora
