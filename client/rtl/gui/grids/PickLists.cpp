/*
 * Drops a list of values down from a grid cell and hands back the row chosen. DropDownPickList
 * finds the viewer that supplies the rows, sets the row to start on and opens the popup, which
 * takes its size from the viewer and its place from PlacePopup. While the list is open, an event
 * filter on the whole application turns the owner's keys and wheel to it. Choosing and dismissing
 * both end in CloseUp, which emits ItemIndex, so a choice must be stored there before the list is
 * closed.
 */
#include "rtl/gui/grids/PickLists.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "rtl/gui/grids/InplaceEdit.h"

namespace kiv {

using namespace platform;

// --- TPickListViewer

int TPickListViewer::GetRowHeight(QPainter& Canvas) {
    // The sample has a tall letter and a descender; the 2 extra pixels leave one above the text,
    // where DrawRow starts, and one below.
    return Canvas.fontMetrics().boundingRect(QStringLiteral("Wg")).height() + 2;
}

void TPickListViewer::DrawRow(QPainter& Canvas, int Row, bool, const QRect& Rect) {
    Canvas.save();
    Canvas.setClipRect(Rect);
    // drawText takes the baseline, not the top, hence the ascent; the clip cuts text longer than
    // the row.
    Canvas.drawText(Rect.left() + 1, Rect.top() + 1 + Canvas.fontMetrics().ascent(), GetRowText(Row));
    Canvas.restore();
}

// --- Placement

QRect PlacePopup(const QRect& cell, const QRect& workArea, int height, int minRowWidth, bool adjustWidth) {
    // Edges are start plus size, since QRect::right() and bottom() give the last pixel inside, one
    // less.
    const int areaRight = workArea.left() + workArea.width();
    const int areaBottom = workArea.top() + workArea.height();
    const int cellBottom = cell.top() + cell.height();
    int width = minRowWidth;
    if (adjustWidth) width = std::min(width, workArea.width() * 2 / 3);
    // Applied after the two-thirds limit, so the popup is never narrower than its cell: in an area
    // 1200 wide a row width of 1000 is cut to 800, but a 900-wide cell brings it to 900.
    width = std::max(width, cell.width());
    int left = cell.left();
    if (adjustWidth && left + width > areaRight) left = areaRight - width;
    int top = cellBottom;
    int h = height;
    // With an area from 0 to 1000 and a cell from 700 to 720, a height of 400 would end at 1120,
    // so the popup goes above, from 300 to 700. A height of 800 fits on neither side: above has
    // 700 and below 280, so it starts at 0 with height 700.
    if (top + h > areaBottom) {
        const int above = cell.top() - workArea.top();
        const int below = areaBottom - cellBottom;
        if (cell.top() - h >= workArea.top()) {
            top = cell.top() - h;
        } else if (above > below) {
            top = workArea.top();
            h = above;
        } else {
            h = below;
        }
    }
    return {left, top, width, h};
}

// --- TCustomPopupGrid

TCustomPopupGrid::TCustomPopupGrid(QWidget* AOwner) : TGenericGrid(nullptr) {
    // A popup window owned by the grid, free to extend beyond the owner's window; while it is
    // open it has the mouse and the keys.
    setParent(AOwner, Qt::Popup);
    FMouseWheellChangeRow = true;
    // No fixed cells and a single column, so a grid row number is also the viewer's row number.
    SetFixedCols(0);
    SetFixedRows(0);
    SetColCount(1);
    SetOptions(goDrawFocusSelected | goThumbTracking);
    SetRowCount(10);
    hide();
}

TCustomPopupGrid::~TCustomPopupGrid() { qApp->removeEventFilter(this); }

void TCustomPopupGrid::SetItemIndexPopup(int32_t N) {
    // ItemIndex takes N even when there is no such row; only the move of the current row is
    // guarded.
    ItemIndex = N;
    if (N >= 0 && N < RowCount()) MoveCurrent(Col(), N, true, true);
}

void TCustomPopupGrid::SetupHeight(int MaxHeight) {
    const int pitch = DefaultRowHeight() + ((Options() & goHorzLine) ? GridLineWidth() : 0);
    // At least 8 rows are allowed however small MaxHeight is; PlacePopup cuts the height later if
    // need be. With a pitch of 18 and MaxHeight 300, 16 rows fit, so 100 rows give 288 pixels and
    // 3 rows give 54.
    const int fits = std::max(MaxHeight / std::max(pitch, 1), 8);
    const int client = std::min(RowCount(), fits) * pitch;
    const QMargins m = viewportMargins();
    resize(width(), client + m.top() + m.bottom());
}

void TCustomPopupGrid::Popup(const QRect& Rect) {
    // Closing first gives listeners of the earlier opening their own index, before ItemIndex is
    // reset below.
    CloseUp();
    activation_rect = Rect;
    ItemIndex = -1;
    QRect area = workArea_;
    if (!area.isValid()) {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
        area = screen->availableGeometry();
    }
    const int above = Rect.top() - area.top();
    const int below = area.top() + area.height() - (Rect.top() + Rect.height());
    SetupHeight(std::min(std::max(above, below), area.height() / 2));
    setGeometry(PlacePopup(Rect, area, height(), min_row_width, _adjustWidth));
    // Undoes what eventFilter sets when a press on the opening cell closes the list.
    setAttribute(Qt::WA_NoMouseReplay, false);
    tracking_ = false;
    opened = true;
    stop = false;
    show();
    // Recorded after show, which may itself move the focus, and before the filter is installed,
    // because IsActiveWindowChanged compares against both.
    current_focus = QApplication::focusWidget();
    current_foreground = QApplication::activeWindow();
    qApp->installEventFilter(this);
}

void TCustomPopupGrid::CloseUp() {
    stop = true;
    if (!opened) return;
    // Cleared before hide, whose hideEvent calls CloseUp again: the second call returns at the
    // check above, so ClosedUp is emitted once per opening.
    opened = false;
    qApp->removeEventFilter(this);
    hide();
    emit ClosedUp(ItemIndex);
}

void TCustomPopupGrid::SetStop(bool Value) {
    stop = Value;
    if (stop) CloseUp();
}

bool TCustomPopupGrid::IsActiveWindowChanged() const {
    // The list itself becoming active (a window system may activate it on showing, the focus
    // leaving the owner then) is no change.
    QWidget* active = QApplication::activeWindow();
    if (active == this) return false;
    QWidget* focus = QApplication::focusWidget();
    // Focus on the list or a child of it is no move, but losing the focus to no widget at all is
    // one.
    const bool focusMoved = focus != current_focus && !(focus && (focus == this || isAncestorOf(focus)));
    return focusMoved || active != current_foreground;
}

void TCustomPopupGrid::StartSearchWord(QChar Ch) {
    searchWord_ = QString(Ch);
    lastSearchTime_ = clock_ ? clock_() : 0;
}

bool TCustomPopupGrid::UpdateIncrementalSearchWord(QChar Ch) {
    if (Ch.unicode() == 8) {
        // The false result keeps KeyPress from searching, so Backspace leaves the current row
        // where it is.
        searchWord_.chop(1);
        return false;
    }
    const uint32_t now = clock_ ? clock_() : 0;
    // The unsigned subtraction stays right when the clock wraps: from 4294967280 to 5 is 21 ms.
    if (now - lastSearchTime_ > kSearchRestartMs) searchWord_.clear();
    if (Ch.unicode() < 32) return false;
    searchWord_.append(Ch);
    return true;
}

void TCustomPopupGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    // Moving by key ends the search word, as the next typed letter searches from the new row.
    switch (Key) {
        case VK_TAB:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: searchWord_.clear(); break;
        default: break;
    }
    switch (Key) {
        case VK_RETURN:
            // Stored before SetStop, which emits it through CloseUp; Escape leaves ItemIndex
            // alone, and that is -1 since Popup unless SetItemIndexPopup changed it.
            ItemIndex = Row();
            SetStop(true);
            Key = 0;
            return;
        case VK_ESCAPE:
            SetStop(true);
            Key = 0;
            return;
        case VK_END:
            MoveCurrent(Col(), RowCount() - 1, true, true);
            Key = 0;
            return;
        case VK_HOME:
            MoveCurrent(Col(), 0, true, true);
            Key = 0;
            return;
        default: TGenericGrid::KeyDown(Key, Shift);
    }
}

void TCustomPopupGrid::hideEvent(QHideEvent* event) {
    TGenericGrid::hideEvent(event);
    CloseUp();  // closed by the window system: nothing chosen
}

void TCustomPopupGrid::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPoint p = event->position().toPoint();
    // An open Qt popup also receives presses made outside it, with positions beyond its rectangle.
    if (!rect().contains(p)) {
        SetStop(true);  // a click elsewhere closes the list and takes effect there
        return;
    }
    // The press moves the current row itself, the grid's own focus handling left out.
    if (event->button() != Qt::LeftButton) return;
    tracking_ = true;
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    if (cell.Y >= 0 && cell.Y < RowCount()) MoveCurrent(Col(), cell.Y, true, true);
}

void TCustomPopupGrid::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // tracking_ is set only by a press inside the list, so a drag begun elsewhere does not move
    // the row.
    if (!tracking_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint p = event->position().toPoint();
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    if (cell.Y >= 0 && cell.Y < RowCount() && cell.Y != Row()) MoveCurrent(Col(), cell.Y, true, true);
}

void TCustomPopupGrid::mouseReleaseEvent(QMouseEvent* event) {
    TGenericGrid::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    tracking_ = false;
    // Press and move have kept the current row under the pointer; let go off the rows, the button
    // chooses the last row passed over.
    ItemIndex = Row();
    SetStop(true);
}

bool TCustomPopupGrid::eventFilter(QObject* watched, QEvent* event) {
    if (!opened || stop) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    const bool own = w && (w == this || isAncestorOf(w));
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // activation_rect is in screen coordinates, hence the global position.
            if (me->button() == Qt::LeftButton && activation_rect.contains(me->globalPosition().toPoint())) {
                setAttribute(Qt::WA_NoMouseReplay);  // the opening cell's button closes the list
                SetStop(true);                       // and must not reopen it
                return true;
            }
            if (!own && (me->button() == Qt::LeftButton || me->button() == Qt::RightButton)) SetStop(true);
            return false;  // a click elsewhere takes effect there
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(event);
            // A system key pressed closes the list and goes on, wherever it is sent; the release
            // of the keys that opened the list (Alt+Down) leaves it open.
            if (event->type() == QEvent::KeyPress &&
                (ke->key() == Qt::Key_Alt || (ke->modifiers() & Qt::AltModifier))) {
                SetStop(true);
                return false;
            }
            // The list gets its own keys by normal delivery; passing them on here would act on
            // them twice.
            if (own) return false;
            // Keys sent to the owner act on the list.
            if (event->type() == QEvent::KeyPress) keyPressEvent(ke);
            // Releases are swallowed too, so the owner sees neither half of a key typed into the
            // list.
            return true;
        }
        case QEvent::Wheel:
            if (own) return false;
            wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        case QEvent::ContextMenu: return true;
        case QEvent::ApplicationDeactivate: SetStop(true); return false;
        default:
            // Any other event is an occasion to notice that the focus or the active window has
            // moved.
            if (IsActiveWindowChanged()) SetStop(true);
            return false;
    }
}

// --- TPopupGrid

namespace {
// Lets a viewer measure its rows outside a paint event, with the list's font on a one-pixel image.
struct TMeasuring {
    explicit TMeasuring(const QFont& font) { p.setFont(font); }
    // Declared before p: the painter opens on the image when constructed and must be destroyed
    // first, which the reverse order of destruction ensures.
    QImage image{1, 1, QImage::Format_ARGB32};
    QPainter p{&image};
};
}  // namespace

void TPopupGrid::SetupHeight(int MaxHeight) {
    if (m_viewer) {
        // Row count and height come first, since the base computes the list's height from them.
        SetRowCount(m_viewer->GetRowCount());
        TMeasuring m(font());
        SetDefaultRowHeight(m_viewer->GetRowHeight(m.p));
    }
    TCustomPopupGrid::SetupHeight(MaxHeight);
    // The viewer's ItemIndex only picks the row to start on; the popup's own ItemIndex stays -1,
    // so dismissing the list does not choose that row.
    if (m_viewer && m_viewer->ItemIndex >= 0 && m_viewer->ItemIndex < RowCount()) {
        if (Row() != m_viewer->ItemIndex)
            MoveCurrent(Col(), m_viewer->ItemIndex, true, true);
        else
            Model().MakeCurrentVisible();
    }
}

void TPopupGrid::Popup(const QRect& Rect) {
    if (!m_viewer || m_viewer->GetRowCount() == 0) return;
    TMeasuring m(font());
    // Holds for this opening only; a viewer answering 0 leaves the popup as wide as the cell.
    min_row_width = m_viewer->GetRowWidth(m.p);
    TCustomPopupGrid::Popup(Rect);
    min_row_width = 0;
}

bool TPopupGrid::KeyPress(QChar Ch) {
    TCustomPopupGrid::KeyPress(Ch);
    if (!UpdateIncrementalSearchWord(Ch) || !m_viewer) return true;
    const QString word = searchWord_.toUpper();
    // Starts at the current row, so a growing word keeps a row that still matches, and does not
    // wrap. With rows Anna, Boris, Bella and row 0 current, b goes to row 1 and be to row 2. A
    // word found nowhere leaves the row as it is.
    for (int row = Row(); row < RowCount(); ++row)
        if (m_viewer->GetRowText(row).toUpper().startsWith(word)) {
            MoveCurrent(Col(), row, true, true);
            break;
        }
    // Renewed even without a match, so the restart pause counts from the last printable character.
    lastSearchTime_ = clock_ ? clock_() : 0;
    return true;
}

void TPopupGrid::DrawCell(int32_t, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    QPainter& p = *Canvas();
    const bool selected = AState & gdSelected;
    const QPalette& pal = palette();
    // Background, pen and font are set here because the default DrawRow only puts out text and
    // ignores its selection argument.
    p.fillRect(ARect, selected ? pal.color(QPalette::Highlight) : Color());
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    p.setFont(font());
    if (m_viewer) m_viewer->DrawRow(p, ARow, selected, ARect);
}

// --- Drop-down from a cell

void DropDownPickList(TGenericGrid& Grid, QPointer<TPopupGrid>& PopupGrid, QChar Ch, const TPickListSource& Source) {
    const int32_t col = Grid.Col(), row = Grid.Row();
    const TEditStyle style = Source.GetEditStyle(col, row);
    if (style == TEditStyle::esDropDown) {
        Source.EditButtonClick();
        return;
    }
    if (style != TEditStyle::esPickList && style != TEditStyle::esEllipsis) return;
    TPickListViewer* viewer = Source.GetPickListViewer(col, row);
    if (!viewer) return;
    if (!PopupGrid) PopupGrid = new TPopupGrid(&Grid);
    const QRect cell = Grid.CellRect(col, row);
    // Popup takes screen coordinates, while the cell's rectangle is relative to the viewport.
    const QRect screen(Grid.viewport()->mapToGlobal(cell.topLeft()), cell.size());
    if (!Ch.isNull()) {
        const QString first = QString(Ch).toUpper();
        // There is no break: of Alfa, Beta, Blue the letter b leaves row 2. A letter that begins
        // no row keeps the viewer's earlier ItemIndex.
        for (int r = 0; r < viewer->GetRowCount(); ++r)
            if (viewer->GetRowText(r).toUpper().startsWith(first)) viewer->ItemIndex = r;
        PopupGrid->StartSearchWord(Ch);
    }
    // A list typed into opens at the row matched so far.
    if (Grid.EditorMode() && Grid.InplaceEditor() && Grid.InplaceEditor()->AvailData() == viewer)
        viewer->ItemIndex = Grid.InplaceEditor()->PreferredPickListIndex();
    PopupGrid->SetViewer(viewer);
    PopupGrid->Popup(screen);
    // A list that did not open must not be connected: the single-shot connection would wait and
    // fire for a later opening. Connecting after Popup also keeps out the ClosedUp of a list that
    // Popup itself closed.
    if (!PopupGrid->Active()) return;
    // The grid as context: a list outliving its grid's wish (the grid freed meanwhile) hands nothing.
    QObject::connect(
        PopupGrid, &TCustomPopupGrid::ClosedUp, &Grid,
        [click = Source.PickListClick](int32_t index) {
            // click is a copy, since Source may be gone by the time the list closes; -1 means
            // dismissed.
            if (index >= 0) click(index);
        },
        Qt::SingleShotConnection);
}

}  // namespace kiv
