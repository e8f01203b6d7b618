/*
 * Builds a list of node types with painted check boxes and two buttons that set or clear all
 * ticks. Init loads the images and fills NodeTypesInfo, which then holds the ticks: DrawRow paints
 * from it, and SetAll and ToggleCurrent change it and ask for a repaint. The grid's own input
 * arrives through eventFilter, which picks out the presses, double clicks and keys that toggle a
 * row. Init has to run before there is anything to show.
 */
#include "rtl/gui/nodetypes/frame_filter.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/ImageList.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/gui/grids/EventGrid.h"

namespace kiv {

namespace {

// These two indices serve the button icons; the boxes in the rows come from f_BoolImgs, where 0 is
// unticked and 1 is ticked.
constexpr int kCheckedImage = 1071;
constexpr int kUncheckedImage = 1070;

}  // namespace

TFilterFrame::TFilterFrame(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName("FilterFrame");
    resize(403, 282);
    GridOperNodeType = new TGrid(this);
    GridOperNodeType->setObjectName("GridOperNodeType");
    GridOperNodeType->SetColCount(1);
    GridOperNodeType->SetFixedCols(0);
    GridOperNodeType->SetFixedRows(0);
    GridOperNodeType->SetColWidths(0, 401);
    GridOperNodeType->SetDefaultRowHeight(16);
    // With the default drawing off, DrawRow is responsible for the whole cell: background, check
    // box, image and title.
    GridOperNodeType->SetDefaultDrawing(false);
    GridOperNodeType->OnDrawCell = [this](TGrid*, int, int row, QRect rect, TGridDrawState state) {
        DrawRow(row, rect, state);
    };
    // Both objects are watched because key presses go to the grid itself and mouse events to its
    // viewport; eventFilter tells them apart by the watched object.
    GridOperNodeType->installEventFilter(this);
    GridOperNodeType->viewport()->installEventFilter(this);
    auto button = [this](const char* name, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(QString::fromUtf8(hint));
        b->setFixedSize(23, 22);
        return b;
    };
    SpeedButton1 = button("SpeedButton1", "Выбрать все");
    SpeedButton2 = button("SpeedButton2", "Отменить выбор для всех");
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SetAll(true); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SetAll(false); });
    // The grid follows the frame on every side; the buttons stay at the bottom left, untick-all first.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(3);
    layout->addWidget(GridOperNodeType, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 0, 0);
    buttons->setSpacing(3);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void TFilterFrame::Init(IKivoraKernel* kernel) {
    QObject* list = nullptr;
    if (kernel) kernel->GetImageList(list, size16x16);
    f_images = dynamic_cast<const platform::TImageList*>(list);
    f_BoolImgs = GetCheckImageList();
    // Without an image list the buttons keep no icon, and DrawRow leaves out the type images.
    if (f_images) {
        SpeedButton1->setIcon(QIcon(f_images->Image(kCheckedImage)));
        SpeedButton2->setIcon(QIcon(f_images->Image(kUncheckedImage)));
    }
    FillNodeTypesFromIni(kernel, NodeTypesInfo, false, true);
    // The height follows the font and replaces the 16 set in the constructor. The 4 extra pixels
    // leave 2 above the title, where DrawRow starts it, and 2 below.
    GridOperNodeType->SetDefaultRowHeight(QFontMetrics(GridOperNodeType->font()).height() + 4);
    // The row count is taken after the list has been filled, so grid rows and list indices match.
    GridOperNodeType->SetRowCount(static_cast<int>(NodeTypesInfo.size()));
}

void TFilterFrame::SetAll(bool check) {
    for (TNodeTypeInfoRec& rec : NodeTypesInfo) rec.NodeCheck = check;
    GridOperNodeType->viewport()->update();
}

void TFilterFrame::ToggleCurrent() {
    const int row = GridOperNodeType->Row();
    if (row < 0 || row >= static_cast<int>(NodeTypesInfo.size())) return;
    NodeTypesInfo[static_cast<size_t>(row)].NodeCheck = !NodeTypesInfo[static_cast<size_t>(row)].NodeCheck;
    // One row has changed, so one row is repainted; SetAll updates the whole viewport instead.
    GridOperNodeType->Model().InvalidateRow(row);
}

void TFilterFrame::DrawRow(int row, const QRect& rect, TGridDrawState state) {
    QPainter* p = GridOperNodeType->Canvas();
    // Rows are checked against the list because the grid may ask for a row that has no entry, for
    // instance before Init.
    if (!p || row < 0 || row >= static_cast<int>(NodeTypesInfo.size())) return;
    const TNodeTypeInfoRec& rec = NodeTypesInfo[static_cast<size_t>(row)];
    const bool focused = state & gdFocused;
    p->fillRect(rect, palette().color(focused ? QPalette::Highlight : QPalette::Base));
    p->setPen(palette().color(focused ? QPalette::HighlightedText : QPalette::Text));
    const int checkWidth = f_BoolImgs ? f_BoolImgs->Width() : 0;
    const int imageWidth = f_images ? f_images->Width() : 0;
    if (f_BoolImgs) f_BoolImgs->Draw(*p, rect.left() + 1, rect.top(), rec.NodeCheck ? 1 : 0);
    if (f_images) f_images->Draw(*p, rect.left() + checkWidth + 2, rect.top(), rec.NodeImage);
    // The columns are laid out from the image widths: with both lists 16 wide, the box starts at
    // 1, the type image at 18 and the title at 36 from the left edge. A missing list counts as
    // width 0, so the title moves left.
    p->drawText(QRect(rect.left() + checkWidth + imageWidth + 4, rect.top() + 2, rect.width(), rect.height()),
                Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(rec.NodeTitle));
}

bool TFilterFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GridOperNodeType->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const int checkWidth = f_BoolImgs ? f_BoolImgs->Width() : 16;
        const TGridCoord cell = GridOperNodeType->Model().MouseCoord(pos.x(), pos.y());
        // The box is hit from x = 3 up to its image width, 16 when there is no list. A press with
        // the right button held does not tick, while the other buttons do.
        if (!(e->buttons() & Qt::RightButton) && cell.Y >= 0 && pos.x() >= 3 && pos.x() < checkWidth) {
            // ToggleCurrent works on the grid's current row, so the pressed row has to become
            // current first.
            GridOperNodeType->Model().SetRow(cell.Y);
            ToggleCurrent();
        }
    } else if (watched == GridOperNodeType->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double click toggles the current row wherever in the viewport it lands. Qt reports the
        // second press as this event type, so the branch above does not see it.
        ToggleCurrent();
    } else if (watched == GridOperNodeType && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_F2) {
            ToggleCurrent();
            // The key stops here and the grid does not act on it as well. The mouse branches fall
            // through to the base class, so the grid still gets its presses.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
