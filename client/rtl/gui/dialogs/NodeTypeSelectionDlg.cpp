/*
 * Loads the node types from the ini environment and lets the user tick some of them in a grid of
 * check mark, icon and name. FItems is the shared state: grid row n shows FItems[n], the toolbar,
 * mouse and keyboard change its IsSelected flags, and DrawCell paints from them. The constructor
 * loads and ticks everything, so a caller that wants other ticks sets them before running the
 * dialog. After acceptance GetSelectedNodeTypes copies the ticked records out.
 */
#include "rtl/gui/dialogs/NodeTypeSelectionDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {

namespace NodeTypeSelectionDlg {

namespace {

constexpr int32_t kMaxNodeType = 60;
constexpr int32_t kFolderLinkType = 5;
constexpr int32_t kFolderLinkImage = 107;

}  // namespace

void GetNodeTypesInfo(IKivoraKernel* kernel, TNodeTypesInfo& items) {
    // Cleared before any early return, so a missing kernel, environment or section list gives an
    // empty result and not the caller's old items.
    items.clear();
    const ComPtr<IIniEnvironment> env = kernel ? kernel->GetIniEnvironment() : nullptr;
    const ComPtr<ISectionList> sections = env ? env->GetTypedSections("node_type") : nullptr;
    if (!sections) return;
    for (int32_t s = 0; s < sections->Count(); ++s) {
        const ComPtr<ISection> section = sections->ByIndex(s);
        if (!section) continue;
        TNodeTypeInfo item;
        for (int32_t p = 0; p < section->ParamCount(); ++p) {
            // Parameters are matched by exact name and may come in any order; others are ignored.
            const std::string name = section->ParamName(p);
            if (name == "id") {
                IniStrToInt(section->ParamByIndex(p), item.Id);
            } else if (name == "image") {
                // An image name that the ini files do not declare leaves the type without one.
                try {
                    item.Img = section->ParamAsObjectID(p, "image");
                } catch (const Exception&) {
                    item.Img = 0;
                }
            } else if (name == "title") {
                item.Name = section->ParamByIndex(p);
            }
        }
        // The check drops only this section and the loop goes on: 0 and 60 are kept, -1 and 61 are
        // skipped.
        if (item.Id < 0 || item.Id > kMaxNodeType) continue;
        // Done after all parameters are read, so it overrides whatever image the section named.
        if (item.Id == kFolderLinkType) item.Img = kFolderLinkImage;
        items.push_back(std::move(item));
    }
}

}  // namespace NodeTypeSelectionDlg

namespace {

constexpr int kCheckCol = 0;
constexpr int kImageCol = 1;
constexpr int kNameCol = 2;
constexpr int kCheckColWidth = 25;
constexpr int kImageColWidth = 24;

}  // namespace

TNodeTypeSelectionDialog::TNodeTypeSelectionDialog(QWidget* AOwner, IKivoraKernel* AKernel)
    : QDialog(AOwner), FKernel(AKernel) {
    setObjectName("NodeTypeSelectionDialog");
    setWindowTitle(QStringLiteral("Выберите типы узлов..."));
    QFont tahoma(QStringLiteral("Tahoma"));
    setFont(tahoma);
    setMinimumSize(277, 361);
    resize(277, 361);
    ShowAlert = [](const QString& text) { AppUi::Alert(text); };

    FBoolImages = GetCheckImageList();
    QObject* list = nullptr;
    if (AKernel) AKernel->GetImageList(list, size16x16);
    // The cast gives null when there is no kernel or the object is not a TImageList; DrawCell then
    // leaves the icon column blank.
    FImages = dynamic_cast<const platform::TImageList*>(list);
    NodeTypeSelectionDlg::GetNodeTypesInfo(AKernel, FItems);
    // Loaded records start unticked, so the dialog's initial state of everything ticked is set
    // here.
    for (TNodeTypeInfo& item : FItems) item.IsSelected = true;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("tbNodeTypes");
    tbiSelectAll = toolbar->addAction(QIcon(FBoolImages->Image(1)), QStringLiteral("Выбрать все"));
    tbiSelectAll->setObjectName("tbiSelectAll");
    tbiSelectNone = toolbar->addAction(QIcon(FBoolImages->Image(0)), QStringLiteral("Отменить выбор для всех"));
    tbiSelectNone->setObjectName("tbiSelectNone");
    connect(tbiSelectAll, &QAction::triggered, this, [this] { SetAll(true); });
    connect(tbiSelectNone, &QAction::triggered, this, [this] { SetAll(false); });
    layout->addWidget(toolbar);

    grNodeTypes = new TGrid(this);
    grNodeTypes->setObjectName("grNodeTypes");
    grNodeTypes->SetColCount(3);
    grNodeTypes->SetFixedCols(0);
    grNodeTypes->SetFixedRows(0);
    // The row count is set once. This holds because FItems does not grow, shrink or change order
    // after the constructor, which also lets a row number serve as its index.
    grNodeTypes->SetRowCount(static_cast<int>(FItems.size()));
    grNodeTypes->SetDefaultRowHeight(18);
    grNodeTypes->SetColWidths(kCheckCol, kCheckColWidth);
    grNodeTypes->SetColWidths(kImageCol, kImageColWidth);
    grNodeTypes->SetColWidths(kNameCol, 254);
    grNodeTypes->SetOptions(goFixedHorzLine | goRowSelect);
    // With default drawing off, DrawCell has to paint the content of all three columns.
    grNodeTypes->SetDefaultDrawing(false);
    grNodeTypes->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState) {
        DrawCell(col, row, rect);
    };
    // Resizing and mouse presses arrive at the viewport, while keys go to the grid itself, so
    // eventFilter has to be installed on both.
    grNodeTypes->viewport()->installEventFilter(this);
    layout->addWidget(grNodeTypes, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName("CancelBtn");
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->setContentsMargins(4, 0, 4, 0);
    layout->addLayout(buttons);
    // The keys come to the dialog first, as with a form's key preview.
    grNodeTypes->installEventFilter(this);

    // Centres the dialog on the owner's top-level window. At 277 by 361 the dialog's own centre is
    // (138, 180), so an owner centred at (500, 400) puts the top left corner at (362, 220). It is
    // done once, with the size set above.
    if (AOwner) move(AOwner->window()->geometry().center() - rect().center());
}

// Only types named in TypesInfo change; the rest keep their tick, unknown IDs are ignored, and the
// last of several records with one ID wins. With 1, 2 and 3 freshly ticked, passing just 2 as
// unselected leaves 1 and 3. A list of ticked types alone therefore unticks nothing unless
// SetAll(false) runs first.
void TNodeTypeSelectionDialog::InitDefaultValues(const TNodeTypesInfo& TypesInfo) {
    for (TNodeTypeInfo& item : FItems)
        for (const TNodeTypeInfo& given : TypesInfo)
            if (given.Id == item.Id) item.IsSelected = given.IsSelected;
    grNodeTypes->viewport()->update();
}

// Replaces the caller's list with copies in grid order.
void TNodeTypeSelectionDialog::GetSelectedNodeTypes(TNodeTypesInfo& TypesInfo) const {
    TypesInfo.clear();
    for (const TNodeTypeInfo& item : FItems)
        if (item.IsSelected) TypesInfo.push_back(item);
}

void TNodeTypeSelectionDialog::SetAll(bool selected) {
    for (TNodeTypeInfo& item : FItems) item.IsSelected = selected;
    grNodeTypes->viewport()->update();
}

void TNodeTypeSelectionDialog::ToggleRow(int row) {
    // Rows outside the list are ignored, so eventFilter can pass on the mouse position's row or
    // the current row unchecked, even when no types were loaded.
    if (row < 0 || row >= static_cast<int>(FItems.size())) return;
    FItems[static_cast<size_t>(row)].IsSelected = !FItems[static_cast<size_t>(row)].IsSelected;
    // Only the changed row needs repainting, unlike SetAll, which refreshes the whole viewport.
    grNodeTypes->Model().InvalidateRow(row);
}

void TNodeTypeSelectionDialog::DrawCell(int col, int row, const QRect& rect) {
    QPainter* p = grNodeTypes->Canvas();
    if (!p || row < 0 || row >= static_cast<int>(FItems.size())) return;
    const TNodeTypeInfo& item = FItems[static_cast<size_t>(row)];
    // Centres an image in the cell: a 16 by 16 icon in a cell 24 wide and 18 high is shifted by
    // (24 - 16) / 2 = 4 and (18 - 16) / 2 = 1.
    auto centred = [&](const platform::TImageList* images, int index) {
        if (!images) return;
        images->Draw(*p, rect.left() + (rect.width() - images->Width()) / 2,
                     rect.top() + (rect.height() - images->Height()) / 2, index);
    };
    if (col == kCheckCol) {
        // Index 1 is the ticked image and 0 the empty one, the same pair the toolbar actions use.
        centred(FBoolImages, item.IsSelected ? 1 : 0);
    } else if (col == kImageCol) {
        centred(FImages, item.Img);
    } else {
        p->setPen(palette().color(QPalette::Text));
        p->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(item.Name));
    }
}

// Handles the grid's events ahead of the grid. Resizing and mouse presses are passed on
// afterwards, so normal grid handling still takes place; Space and Enter return true and stop
// here.
bool TNodeTypeSelectionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grNodeTypes->viewport() && event->type() == QEvent::Resize) {
        // The names take the width the two image columns leave.
        grNodeTypes->SetColWidths(kNameCol,
                                  std::max(0, grNodeTypes->viewport()->width() - kCheckColWidth - kImageColWidth));
    } else if (watched == grNodeTypes->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The column is not looked at, so a press on the icon or the name toggles the row just
        // like one on the check mark.
        ToggleRow(grNodeTypes->Model().MouseCoord(pos.x(), pos.y()).Y);
    } else if (watched == grNodeTypes && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            ToggleRow(grNodeTypes->Row());
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Going through the button keeps one way of accepting, including the check in done.
            OKBtn->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept and reject both end in this virtual method, so the check covers the OK button
// and Enter, while cancelling passes straight through.
void TNodeTypeSelectionDialog::done(int r) {
    if (r == QDialog::Accepted) {
        const bool any = std::any_of(FItems.begin(), FItems.end(), [](const TNodeTypeInfo& i) { return i.IsSelected; });
        if (!any) {
            if (ShowAlert) ShowAlert(QStringLiteral("Не выбран ни один тип узлов!"));
            // Returning without the base call keeps the dialog open and its modal loop running,
            // whether or not ShowAlert is set. With no types loaded any is always false, so the
            // dialog can then only be cancelled.
            return;
        }
    }
    QDialog::done(r);
}

}  // namespace kiv
