/*
 * Shows a model's inspected requests in a grid with a two-row header, a mark column and a footer
 * of totals, and wires the toolbar, popup menu, find panel and settings panel that act on them.
 * The grid classes turn mouse, key and paint events into calls on the frame, which maps grid
 * columns and rows to model entries and leaves sorting, filtering and loading to the model.
 * Commands that change the rows mostly go the same way: SyncCurrent writes the grid's row to the
 * model, the model changes, UpdateGrid resizes the grid and ShowCurrent moves it to the model's
 * row. Selection lives in the model as a set of request numbers with a change counter, and a timer
 * compares the counters to recompute the totals.
 */
#include "rtl/inspect/rq_inspector.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/find/find_panel.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/gui/images/ImageCache.h"
#include "rtl/inspect/rq_commands.h"
#include "rtl/inspect/rq_filter.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/inspect/rqi_save_form.h"
#include "rtl/inspect/ssrq_inspector_dlg.h"
#include "platform/shell/DesktopShell.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/ClipboardStream.h"

namespace kiv {

namespace {

// Grid rows 0 and 1 are the header, so item i of the shown list stands on grid row i + 2. Row
// arithmetic in the frame goes through this constant.
constexpr int32_t kFixedRows = 2;
constexpr int32_t kMarkColWidth = 10;
constexpr int32_t kRowHeight = 18;
// The kernel's small and large image lists.
constexpr TImageSize kSmallList = size16x16, kLargeList = size24x24;
const QColor kLabelBackground(250, 250, 250);
const QColor kNavy(0, 0, 128);
const QColor kServerLabelText(75, 0, 130);  // the colour value 8519755

using IC = TInspectingColumn;

size_t Index(IC c) { return static_cast<size_t>(c); }

// The range tests here lean on the enumerators of a time group being consecutive. GetCellInfo and
// UpdateStatusBar rely on the same order, so a new column must not be put between them.
bool IsClientTime(IC c) { return c >= IC::icClientSendingTime && c <= IC::icClientReceivingTime; }
bool IsServerTime(IC c) { return c >= IC::icServerReadingTime && c <= IC::icServerStandingTime; }
bool IsTimeColumn(IC c) { return IsClientTime(c) || IsServerTime(c); }

// Gives the horizontal part only; DrawLine adds the vertical centring.
int ColumnAlignment(IC c) {
    switch (c) {
        case IC::icRqNo:
        case IC::icRqType: return Qt::AlignHCenter;
        case IC::icCreateTime:
        case IC::icError:
        case IC::icFrameNo: return Qt::AlignLeft;
        default: return Qt::AlignRight;
    }
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Single line, vertically centred, with an end ellipsis.
void DrawLine(QPainter& p, const QRect& r, const QString& text, int align) {
    // A column dragged very narrow leaves no width once the margins are taken off, and then
    // nothing is drawn.
    if (text.isEmpty() || r.width() <= 0) return;
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// The sort mark in the 8 pixels at the right of the text rectangle, 4 to 12 pixels below its top:
// two edges in the light colour and one in the shadow colour.
void DrawSortMark(QPainter& p, const QRect& text, bool up, const QColor& light, const QColor& shadow) {
    // QRect::right() is the last pixel inside the rectangle. For a text rectangle with left 100,
    // width 50 and top 0 it is 149, so the mark spans x 141 to 149 with its tip at 145, and y 4 to
    // 12.
    const int left = text.right() - 8, right = text.right(), mid = left + 4;
    const int top = text.top() + 4, bottom = text.top() + 12;
    auto line = [&](QPoint a, QPoint b, const QColor& c) {
        p.setPen(c);
        p.drawLine(a, b);
    };
    if (up) {
        line({mid, top}, {left, bottom}, light);
        line({left, bottom}, {right, bottom}, light);
        line({right, bottom}, {mid, top}, shadow);
    } else {
        line({mid, bottom}, {left, top}, shadow);
        line({left, top}, {right, top}, light);
        line({right, top}, {mid, bottom}, light);
    }
}

// The arrow of a selected request in the mark column.
void DrawMarkArrow(QPainter& p, const QRect& cell) {
    const QColor kMaroon(128, 0, 0);
    const int cy = cell.center().y(), x = cell.left() + 2;
    // In a cell at top 36 with height 18 the centre is y 44, so the triangle runs from y 41 to 47
    // with its tip 4 pixels to the right of its base.
    const QPoint points[] = {{x, cy - 3}, {x + 4, cy}, {x, cy + 3}};
    p.setPen(kMaroon);
    p.setBrush(kMaroon);
    p.drawPolygon(points, 3);
}

// The occurrence at pos is a whole word: no letter, digit or underscore on either side.
bool WholeWordAt(const QString& text, qsizetype pos, qsizetype length) {
    // The tests for the ends of the text come first in each pair, so text[pos - 1] and text[pos +
    // length] are read only where such a character exists.
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    return (pos == 0 || !word(text[pos - 1])) && (pos + length >= text.size() || !word(text[pos + length]));
}

bool TextMatches(const QString& cell, const QString& wanted, bool matchCase, bool wholeWord) {
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search resumes one character after a rejected hit, not after its end, so overlapping
    // occurrences are tried too. For the whole word "id" in "idx id" the hit at 0 is refused
    // because "x" follows, and the one at 4 is accepted.
    for (qsizetype pos = cell.indexOf(wanted, 0, cs); pos >= 0; pos = cell.indexOf(wanted, pos + 1, cs))
        if (!wholeWord || WholeWordAt(cell, pos, wanted.size())) return true;
    return false;
}

namespace {

// The footer strip's widget: the grid draws it.
class TInspectorGridFooter final : public QWidget {
public:
    // The footer is a child of the grid and not of its viewport, so it does not scroll with the
    // cells. With WA_OpaquePaintEvent Qt erases nothing before a paint, which obliges DrawFooter
    // to fill the strip over its full width.
    explicit TInspectorGridFooter(TInspectorGrid* grid) : QWidget(grid), grid_(grid) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        grid_->DrawFooter(p);
    }

private:
    TInspectorGrid* grid_;
};

const char* const kKeepAllCaption = "Хранить все запросы со всеми параметрами, чтобы их можно было повторить";

}  // namespace

// ---------------------------------------------------------------------------------------------
// The grid

TInspectorGrid::TInspectorGrid(QWidget* owner, TInspectorGridHost* host) : TGrid(owner), host_(host) {
    // The host pointer is kept and called from the event handlers, so the host has to outlive the
    // grid. The footer is made before the grid is set up because InvalidateFooter uses footer_
    // without a test.
    setObjectName("grid");
    footer_ = new TInspectorGridFooter(this);
    SetDefaultRowHeight(kRowHeight);
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected | goColSizing |
               goThumbTracking);
    SetDefaultDrawing(true);
    // The footer strip lies between the cells and the horizontal scroll bar.
    setViewportMargins(1, 1, 1, 1 + kRowHeight);
}

QRect TInspectorGrid::GetClientRect() const { return viewport()->geometry(); }

// QRect::bottom() is the last row of pixels inside, hence the + 1. With the viewport at top 1 and
// 200 pixels high, bottom is 200 and the footer takes y 201 to 218, inside the bottom margin the
// constructor reserves.
QRect TInspectorGrid::FooterRect() const {
    const QRect cells = GetClientRect();
    return QRect(cells.left(), cells.bottom() + 1, cells.width(), DefaultRowHeight());
}

void TInspectorGrid::PlaceFooter() { footer_->setGeometry(FooterRect()); }

// The footer's place is computed from the viewport's geometry, so the base class handles the
// resize first.
void TInspectorGrid::resizeEvent(QResizeEvent* event) {
    TGrid::resizeEvent(event);
    PlaceFooter();
}

void TInspectorGrid::InvalidateFooter() { footer_->update(); }

// Paints in the footer's own coordinates, with x 0 at the left edge of the mark column. The column
// walk repeats the grid's layout: the fixed columns first, then the scrolled ones from the
// leftmost visible column, so that the totals stand under their cells.
void TInspectorGrid::DrawFooter(QPainter& p) {
    const QRect strip(QPoint(0, 0), footer_->size());
    const QColor shadow = palette().color(QPalette::Dark);
    const int line = std::max(GridLineWidth(), 1);
    p.setFont(font());
    int x = 0;
    auto part = [&](int32_t col) {
        const int w = GetColWidths(col);
        // A part includes the grid line at its right. The mark column, 10 wide with a line of 1,
        // covers x 0 to 10, and the next part starts at 11.
        const QRect r(x, 0, w + line, strip.height());
        p.fillRect(r, FixedColor());
        p.fillRect(QRect(r.left(), 0, r.width(), line), shadow);
        p.fillRect(QRect(r.right() - line + 1, 0, line, r.height()), shadow);
        // The mark column has no entry in the column order, and asking the host for its text would
        // make the lookup throw.
        if (col > 0) {
            p.setPen(palette().color(QPalette::ButtonText));
            DrawLine(p, r.adjusted(2, line, -2 - line, 0), host_->FooterText(col), Qt::AlignHCenter);
        }
        x += w + line;
    };
    for (int32_t col = 0; col < FixedCols() && col < ColCount(); ++col) part(col);
    // LeftCol can be less than the number of fixed columns; the maximum keeps those from being
    // drawn twice. The walk ends at the last column or once x has passed the right edge of the
    // strip.
    for (int32_t col = std::max(LeftCol(), FixedCols()); col < ColCount() && x < strip.width(); ++col) part(col);
    // Space to the right of the last column is filled here, since nobody else paints it.
    if (x < strip.width()) p.fillRect(QRect(x, 0, strip.width() - x, strip.height()), Color());
}

// Leaves out the mark column and both header rows. Columns 1 and 2 are inside the area although
// TRqGrid makes them fixed, so the user can still put the current cell there to search or filter
// by them.
void TInspectorGrid::GetSelectableArea(TGridRect& Area) { Area = {1, FixedRows(), ColCount() - 1, RowCount() - 1}; }

// The footer is a widget of its own, so scrolling the cells sideways does not repaint it.
void TInspectorGrid::TopLeftChanged() {
    TGrid::TopLeftChanged();
    InvalidateFooter();
}

void TInspectorGrid::ColWidthsChanged() {
    TGrid::ColWidthsChanged();
    InvalidateFooter();
}

void TInspectorGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    host_->gridDrawCell(ACol, ARow, ARect, AState);
}

// UpdateGrid sets settingWidths_ while it writes widths from the model; without that test those
// writes would come back as the user's own resizing. Column 0 is left out because it stands for no
// inspected column. The action mark keeps the mouse release that ends the drag from sorting the
// column.
void TInspectorGrid::ResizeCol(int32_t Index, int32_t OldSize, int32_t NewSize) {
    if (!settingWidths_ && Index > 0) {
        host_->gridColumnResized(Index, NewSize);
        columnAction_ = true;
    }
    TGrid::ResizeCol(Index, OldSize, NewSize);
    InvalidateFooter();
}

// The host changes its column order after the grid has moved its own columns. The mark tells
// gridMouseUp that this press was a drag and not a click on the header.
void TInspectorGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    TGrid::ColumnMoved(FromIndex, ToIndex);
    host_->gridColumnMoved(FromIndex, ToIndex);
    columnAction_ = true;
}

void TInspectorGrid::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    using namespace platform;
    // The host hears of the key before the base class moves the current cell. gridKeyDown depends
    // on that: it takes the row being left as the start of a range or toggles it.
    const TVirtualKey key = Key;
    const bool ctrl = Shift & ssCtrl;
    host_->gridKeyDown(key, Shift);
    // The frame's own keys go no further.
    if (key == VK_ESCAPE || key == 'F' || key == VK_F3 || (ctrl && (key == 'A' || key == 'C'))) return;
    TGrid::KeyDown(Key, Shift);
}

// By the time of the release the grid has already moved, so the host finds the far end of a Shift
// range in the current row.
void TInspectorGrid::keyReleaseEvent(QKeyEvent* event) {
    const platform::TVirtualKey key = platform::VirtualKeyFromQt(event->key());
    host_->gridKeyUp(key, platform::ShiftStateFromQt(event->modifiers()));
    TGrid::keyReleaseEvent(event);
}

void TInspectorGrid::mousePressEvent(QMouseEvent* event) {
    // Read before the base class moves the current cell; the host needs the old row as the start
    // of a Shift+click range.
    const int32_t before = Row();
    const QPoint at = event->position().toPoint();
    const TGridCoord cell = MouseCoord(at.x(), at.y());
    // Cleared at the press and set by ResizeCol or ColumnMoved during the drag, so at the release
    // it tells a click from a drag.
    columnAction_ = false;
    pressedRow_ = cell.Y;
    TGrid::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        host_->gridMouseDown(cell.X, cell.Y, before, platform::ShiftStateFromQt(event->modifiers()));
}

void TInspectorGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The base class finishes a column drag first, so that a resize or move it reports has set the
    // action mark before the host decides whether to sort.
    TGrid::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const TGridCoord cell = MouseCoord(at.x(), at.y());
    // The press too must have been on a header row. Dragging from a data cell up to the header and
    // releasing there therefore does not sort.
    if (event->button() == Qt::LeftButton && pressedRow_ >= 0 && pressedRow_ < FixedRows())
        host_->gridMouseUp(cell.X, cell.Y, platform::ShiftStateFromQt(event->modifiers()));
    pressedRow_ = -1;
}

void TInspectorGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    TGrid::mouseDoubleClickEvent(event);
    const QPoint at = event->position().toPoint();
    const TGridCoord cell = MouseCoord(at.x(), at.y());
    host_->gridDblClick(cell.X, cell.Y);
}

bool TInspectorGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const TGridCoord cell = MouseCoord(help->pos().x(), help->pos().y());
        // MouseCoord can give negative coordinates for a point outside the cells; these get no
        // hint and the host is not asked.
        const QString hint = cell.X >= 0 && cell.Y >= 0 ? host_->GridHint(cell.X, cell.Y) : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport(), CellRect(cell.X, cell.Y));
        // Passing the cell's rectangle to showText makes Qt hide the hint when the mouse leaves
        // the cell, so a neighbour's hint can take its place.
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        host_->gridPopup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return TGrid::viewportEvent(event);
}

void TInspectorGrid::focusInEvent(QFocusEvent* event) {
    host_->gridAnchorReset();
    TGrid::focusInEvent(event);
}

void TInspectorGrid::focusOutEvent(QFocusEvent* event) {
    host_->gridAnchorReset();
    TGrid::focusOutEvent(event);
}

TRqGrid::TRqGrid(TRequestInspectorFrame* owner) : TInspectorGrid(owner, owner), form(owner) {
    // One column more than there are inspected columns, for the mark column at 0. The row count
    // starts with one blank row under the header, the same layout UpdateGrid keeps for an empty
    // list. The three fixed columns are the mark column and the first two of the column order.
    SetColCount(static_cast<int32_t>(kInspectingColumnCount) + 1);
    SetRowCount(kFixedRows + 1);
    SetFixedCols(3);
    SetFixedRows(kFixedRows);
    SetDrawCellStyle(dcsCustomUnitedHeader);
}

// Describes which header cells are joined. A column outside the time groups is joined downwards
// over both rows. On row 0 the first column of a time group spans itself and the two to its right;
// with the client group at column 5, column 5 gets Right 2, while columns 6 and 7 get Right -1 and
// -2 and are not roots. Data rows keep the default, a cell by itself.
void TRqGrid::GetCellInfo(int32_t ACol, int32_t ARow, TCellInfo& Info) {
    Info = TCellInfo{};
    if (ARow >= kFixedRows) return;
    // The root grid column of the client and the server times' united first-row cell.
    const int32_t last = ColCount() - 1;
    // After columns are moved, the group's first column may stand near the right end; the span is
    // then cut at the last column.
    auto spanOf = [&](int32_t root) -> int32_t { return std::min(root + 2, last); };
    const int32_t client = form->InspectingToGridCol(IC::icClientSendingTime);
    const int32_t server = form->InspectingToGridCol(IC::icServerReadingTime);
    // The span goes by position and not by column kind: whatever column the user has moved into
    // the two places after the root lies under the united cell. The root > 0 test turns away the
    // -1 that InspectingToGridCol gives for a column it does not find.
    auto inside = [&](int32_t root) { return root > 0 && ACol > root && ACol <= spanOf(root); };
    const bool covered = inside(client) || inside(server);
    // A column can be the root of one group and lie within the other's span after a move. On row 0
    // the root test comes first, so such a column starts its own united cell.
    const bool root = ACol > 0 && (ACol == client || ACol == server);
    if (ARow == 0) {
        if (root) {
            Info.Right = spanOf(ACol) - ACol;
        } else if (covered) {
            Info.Right = (inside(client) ? client : server) - ACol;
            Info.Root = false;
        } else if (ACol == 0 || !IsTimeColumn(form->GridColToInspecting(ACol))) {
            // A time column that has left its group matches none of these branches and keeps a
            // single cell on both rows.
            Info.Down = 1;
        }
        return;
    }
    // The second header row: its own cell under the united ones and for the time columns; the
    // others belong to the cell above.
    if (root || covered || (ACol > 0 && IsTimeColumn(form->GridColToInspecting(ACol)))) return;
    Info.Down = -1;
    Info.Root = false;
}

// ---------------------------------------------------------------------------------------------
// The edit keys

TFindTextEdit::TFindTextEdit(TRequestInspectorFrame* owner, QWidget* parent) : TNumEdit(parent), form(owner) {}

// Qt sends ShortcutOverride before it looks for a shortcut on the key. Accepting it makes Escape
// arrive as an ordinary key press, where keyPressEvent can handle it, instead of triggering a
// shortcut of the window. The type is tested before the cast, because other events are no
// QKeyEvent.
bool TakesEscapeOverride(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    event->accept();
    return true;
}

bool TFindTextEdit::event(QEvent* event) { return TakesEscapeOverride(event) || TNumEdit::event(event); }

// onOk and onCancel replace the default actions when they are set. Enter and Escape end here and
// are not passed to the base class, so they do not travel on to the parent widget.
void TFindTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onOk)
            onOk();
        else
            form->FindDialogFind();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (onCancel)
            onCancel();
        else
            form->grid->setFocus();
        return;
    }
    TNumEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The frame

TRequestInspectorFrame::TRequestInspectorFrame(QWidget* owner, ComPtr<IKivoraKernel> kernel)
    : QFrame(owner), model(std::move(kernel)) {
    setObjectName("TRequestInspectorFrame");
    // 1. The tree service and the image lists.
    if (IKivoraKernel* k = model.kernel.Get()) {
        // A kernel without this component must not keep the inspector from opening. The commands
        // that need the tree test treeManipulator before they use it.
        try {
            treeManipulator = GetKernelComponent<ITreeManipulator>(k, "metabase");
        } catch (const std::exception&) {
            // Without the tree the node columns show their ids.
        }
        k->GetImageList(smallImages, kSmallList);
        k->GetImageList(largeImages, kLargeList);
    }
    // 2. The grid and the column order (the lists are the model's).
    grid = new TRqGrid(this);
    // Starts with the enumeration order, one entry per inspected column. Grid column n shows
    // element n - 1; gridColumnMoved changes the order, and the drawing, hint, search and copy
    // code reads it.
    for (size_t i = 0; i < kInspectingColumnCount; ++i) columnsOrder.push_back(static_cast<IC>(i));
    // Counts as a change of selection, which TimerTimer notices by comparing this number with
    // lastSelChangeNo.
    ++model.selChangeNo;

    Toolbar = NewInspectorToolbar(this);
    // Image numbers refer to the large list unless a list is given. InspectingCountButton passes
    // the small list, so its number must be looked up there.
    auto tool = [&](const char* name, const char* caption, int image, QObject* list = nullptr) {
        return AddToolbarItem(Toolbar, name, caption, list ? list : largeImages, image);
    };
    OpenButton = tool("OpenButton", "Загрузить из файла", 403);
    SaveButton = tool("SaveButton", "Сохранить в файл", 117);
    Toolbar->addSeparator();
    RefreshButton = tool("RefreshButton", "Обновить", 2204);
    ClearButton = tool("ClearButton", "Очистить", 2607);
    Toolbar->addSeparator();
    DataFilterButton = tool("DataFilterButton", "Показывать только запросы к данным", 2152);
    DataFilterButton->setCheckable(true);
    EmptyTimeFilter = tool("EmptyTimeFilter", "Скрыть запросы с нулевым временем", 205);
    EmptyTimeFilter->setCheckable(true);
    Toolbar->addSeparator();
    FilterButton = tool("FilterButton", "Фильтр по текущему значению столбца", 2155);
    CancelFilterButton = tool("CancelFilterButton", "Отменить фильтр", 2156);
    Toolbar->addSeparator();
    SqlConsoleButton = tool("SqlConsoleButton", "Перейти к консоли sql", 116);
    RunFilterNodeButton = tool("RunFilterNodeButton", "Запуск данных", 113);
    ParamsButton = tool("ParamsButton", "Дополнительная информация о запросе", 9044);
    SSRequestsButton = tool("SSRequestsButton", "Показать запросы к СУБД", 283);
    Toolbar->addSeparator();
    InspectingCountButton = tool("InspectingCountButton", "Задать количество отслеживаемых запросов", 11, smallImages);
    Toolbar->addSeparator();
    HelpButton = tool("HelpButton", "Справка по запросам", 2210);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    auto item = [&](const char* name, const char* caption, int image = -1) {
        return AddPopupItem(PopupMenu, name, caption, smallImages, image);
    };
    miGoto = item("miGoto", "Перейти");
    miGotoDatasource = item("miGotoDatasource", "Перейти к источнику");
    miFind = item("miFind", "Найти");
    miGotoNode = item("miGotoNode", "Найти узел");
    ShowMetadataButton = item("ShowMetadataButton", "Загрузить информацию об узлах", 7200);
    ShowMetadataButton->setToolTip(QStringLiteral("Показать метаданные"));
    PopupMenu->addSeparator();
    FilterTBX = item("FilterTBX", "Фильтр по столбцу", 2155);
    CancelFilterTBX = item("CancelFilterTBX", "Отменить фильтр", 2156);
    PopupMenu->addSeparator();
    miCopy = item("miCopy", "Копировать", 102);
    miSelectAll = item("miSelectAll", "Выделить все");
    miDeselect = item("miDeselect", "Сбросить выделение");
    CancelSortTBX = item("CancelSortTBX", "Сбросить сортировку");
    PopupMenu->addSeparator();
    miFilterParams = item("miFilterParams", "Параметры запроса", 1001);

    helpFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/Modules/database/rq");
    OpenHelpPage = &platform::OpenLocalFile;
    ShowHelpMessage = [](const QString& text) {
        ErrorMessageBox(text, QString(), QString(), platform::TaskDialogIcon::Information);
    };
    // Asked by RunFilterNodeButtonClick before a request read from a file goes to the server; the
    // text shown to the user is the request's parameters.
    ConfirmFileRun = [this](const QString& caption, const QString& text) {
        return AppUi::ConfirmRemove(caption, QStringLiteral("Отправить на сервер запрос из файла?"),
                                    QStringLiteral("Да"), text, this);
    };

    // Handlers such as SqlConsoleButtonClick throw, and Qt does not support exceptions leaving a
    // slot, so the actions connected here run inside RunGuarded. A new command should be connected
    // through this helper as well.
    auto on = [this](QAction* a, void (TRequestInspectorFrame::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { AppUi::RunGuarded([&] { (this->*handler)(); }); });
    };
    on(OpenButton, &TRequestInspectorFrame::OpenButtonClick);
    on(SaveButton, &TRequestInspectorFrame::SaveButtonClick);
    on(FilterButton, &TRequestInspectorFrame::FilterButtonClick);
    on(FilterTBX, &TRequestInspectorFrame::FilterButtonClick);
    on(RefreshButton, &TRequestInspectorFrame::RefreshButtonClick);
    on(ClearButton, &TRequestInspectorFrame::ClearButtonClick);
    on(DataFilterButton, &TRequestInspectorFrame::DataFilterButtonClick);
    on(EmptyTimeFilter, &TRequestInspectorFrame::EmptyTimeFilterClick);
    on(CancelFilterButton, &TRequestInspectorFrame::CancelFilterButtonClick);
    on(CancelFilterTBX, &TRequestInspectorFrame::CancelFilterButtonClick);
    on(ParamsButton, &TRequestInspectorFrame::ParamsButtonClick);
    on(miFilterParams, &TRequestInspectorFrame::ParamsButtonClick);
    on(SqlConsoleButton, &TRequestInspectorFrame::SqlConsoleButtonClick);
    on(RunFilterNodeButton, &TRequestInspectorFrame::RunFilterNodeButtonClick);
    on(SSRequestsButton, &TRequestInspectorFrame::SSRequestsButtonClick);
    on(miGoto, &TRequestInspectorFrame::miGotoClick);
    on(miGotoDatasource, &TRequestInspectorFrame::miGotoDatasourceClick);
    on(miGotoNode, &TRequestInspectorFrame::miGotoNodeClick);
    on(ShowMetadataButton, &TRequestInspectorFrame::ShowMetadataButtonClick);
    on(HelpButton, &TRequestInspectorFrame::HelpButtonClick);
    // The states are set again just before the menu appears, because miGoto depends on the current
    // column as well as on the row.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    on(InspectingCountButton, &TRequestInspectorFrame::InspectingCountButtonClick);
    on(miFind, &TRequestInspectorFrame::ShowFind);
    on(miCopy, &TRequestInspectorFrame::miCopyClick);
    on(miSelectAll, &TRequestInspectorFrame::SelectAll);
    on(miDeselect, &TRequestInspectorFrame::miDeselectClick);
    on(CancelSortTBX, &TRequestInspectorFrame::CancelSortTBXClick);

    Timer = new QTimer(this);
    // Four ticks a second. Changes of the selection are gathered between ticks, so toggling a long
    // range costs one pass over the list for the totals and not one per row.
    Timer->setInterval(250);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    // 3. The clock pair of the live mode is the model's; no anchor yet.
    lastGridRow = -1;

    // 4. The find panel and the settings panel with its two numeric fields.
    findPanel = new TFindPanel(grid);
    findPanel->OnFind = [this](TFindPanel*) { AppUi::RunGuarded([this] { FindDialogFind(); }); };

    PanelInspectingCount = new TDockablePanel(QStringLiteral("Настройки инспектора"), this);
    PanelInspectingCount->setObjectName("PanelInspectingCount");
    // With no allowed area the panel cannot be docked; it stays a floating window over the form.
    PanelInspectingCount->setAllowedAreas(Qt::NoDockWidgetArea);
    PanelInspectingCount->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                      QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(PanelInspectingCount);
    auto* countLabel = new QLabel(QStringLiteral("Количество запросов:"), body);
    countLabel->setGeometry(8, 10, 150, 17);
    edInspectingCount = new TFindTextEdit(this, body);
    edInspectingCount->setObjectName("edInspectingCount");
    edInspectingCount->setGeometry(164, 8, 80, 21);
    auto* memoryLabel = new QLabel(QStringLiteral("Ограничение памямяти (МБ)"), body);
    memoryLabel->setGeometry(8, 37, 150, 17);
    edMemLimit = new TFindTextEdit(this, body);
    edMemLimit->setObjectName("edMemLimit");
    edMemLimit->setGeometry(164, 35, 80, 21);
    for (TFindTextEdit* e : {edInspectingCount, edMemLimit}) e->SetEditMask(QStringLiteral("$-10.0"));
    cbAllRqAllParams = new QCheckBox(QString::fromUtf8(kKeepAllCaption), body);
    cbAllRqAllParams->setObjectName("cbAllRqAllParams");
    cbAllRqAllParams->setGeometry(8, 62, 236, 34);
    OkInspectingCountButton = new QPushButton(QStringLiteral("ОК"), body);
    OkInspectingCountButton->setObjectName("OkInspectingCountButton");
    OkInspectingCountButton->setGeometry(88, 102, 75, 25);
    OkInspectingCountButton->setDefault(true);
    CancelInspectingCountButton = new QPushButton(QStringLiteral("Отмена"), body);
    CancelInspectingCountButton->setObjectName("CancelInspectingCountButton");
    CancelInspectingCountButton->setGeometry(169, 102, 75, 25);
    // QRect::right() and bottom() lie one pixel inside the edge, hence the + 1: the buttons end at
    // 169 + 75 = 244 and 102 + 25 = 127, which makes the least size 244 by 127.
    body->setMinimumSize(CancelInspectingCountButton->geometry().right() + 1,
                         OkInspectingCountButton->geometry().bottom() + 1);
    PanelInspectingCount->setWidget(body);
    PanelInspectingCount->hide();
    connect(cbAllRqAllParams, &QCheckBox::clicked, this, [this] { cbAllRqAllParamsClick(); });
    connect(OkInspectingCountButton, &QPushButton::clicked, this,
            [this] { AppUi::RunGuarded([this] { OkInspectingCountButtonClick(); }); });
    connect(CancelInspectingCountButton, &QPushButton::clicked, this, [this] { CancelInspectingCountButtonClick(); });

    // 5. The mark column.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar);
    layout->addWidget(grid, 1);
    grid->setTabOrder(Toolbar, grid);
    // Comes before MoveCurrent, which needs the row count and the widths in place.
    UpdateGrid();
    // UpdateGrid starts at column 1, so the mark column gets its width here. ResizeCol does not
    // report column 0, and the width does not reach the model's table.
    grid->SetColWidths(0, kMarkColWidth);
    grid->MoveCurrent(1, kFixedRows, false, true);
    // The model's current request follows the grid's current row.
    grid->OnSelectedCell = [this](TGrid*) {
        SyncCurrent();
        UpdateRequestCommands();
    };
    UpdateCommands();
    UpdateStatusBar();
}

TRequestInspectorFrame::~TRequestInspectorFrame() {
    // The grid tells the frame of its focus while it goes: it goes while the frame is whole.
    delete grid;
}

// A slave frame hides the commands for opening a file, clearing, settings and help. Nothing here
// sets slave_ back.
void TRequestInspectorFrame::InitAsSlaveFrame() {
    slave_ = true;
    ApplyCommandVisibility();
}

void TRequestInspectorFrame::SetRequestFilter(TRequestFilter filter) {
    model.SetRequestFilter(std::move(filter));
    ApplyCommandVisibility();
}

// Decides what is visible by the kind of frame; what is enabled depends on the data and is
// UpdateCommands' matter. Run it again whenever slave_, the request filter or _fileMode changes.
// With a file in an ordinary frame Open, settings and Help stay, while Clear, Refresh and Save are
// hidden.
void TRequestInspectorFrame::ApplyCommandVisibility() {
    const bool filtered = static_cast<bool>(model._requestFilter);
    const bool file = model._fileMode;
    OpenButton->setVisible(!slave_ && !filtered);
    ClearButton->setVisible(!slave_ && !filtered && !file);
    InspectingCountButton->setVisible(!slave_ && !filtered);
    HelpButton->setVisible(!slave_ && !filtered);
    RefreshButton->setVisible(!filtered && !file);
    DataFilterButton->setVisible(!filtered);
    SaveButton->setVisible(!file);
}

void TRequestInspectorFrame::ChangeCaption() {
    const QString caption = Q(model.caption);
    setWindowTitle(caption);
    // The frame may be built without a form above it, so the form's title is set only when one is
    // found.
    if (QWidget* form = FindCustomForm(parentWidget())) form->setWindowTitle(caption);
    emit CaptionChanged(caption);
}

// Does nothing for a file, whose rows must not be mixed with the session's. The order of steps
// counts: SyncCurrent tells the model which request is current before its rows change, UpdateGrid
// sets the new row count, and ShowCurrent, which ignores a row past that count, comes after it.
void TRequestInspectorFrame::UpdateData(TUpdateInfo* uinf, bool softUpdate) {
    if (model._fileMode || !model.kernel) return;
    SyncCurrent();
    model.UpdateData(uinf, softUpdate);
    ChangeCaption();
    UpdateGrid();
    ShowCurrent();
    UpdateStatusBar();
}

// No SyncCurrent is needed, as there is no request to stay on. The grid ends with its one blank
// row.
void TRequestInspectorFrame::ClearData() {
    if (!model.kernel) return;
    model.ClearData();
    UpdateGrid();
    ShowCurrent();
    UpdateStatusBar();
}

// If reading the file throws, FileLoaded is not reached and the grid is not rebuilt here.
void TRequestInspectorFrame::LoadFromFile(const std::string& fileName) {
    SyncCurrent();
    model.LoadFromFile(fileName);
    FileLoaded();
}

void TRequestInspectorFrame::FileLoaded() {
    ApplyCommandVisibility();
    ChangeCaption();
    UpdateGrid();
    // The first data column and row of the file.
    grid->MoveCurrent(1, kFixedRows, true, true);
    ShowCurrent();
    UpdateStatusBar();
}

// Matches the grid to the model's shown list but does not move the current cell, so callers follow
// it with ShowCurrent where the rows have changed. An empty list still gets one blank row: 0 items
// give 3 grid rows, and RowItem answers null for row 2.
void TRequestInspectorFrame::UpdateGrid() {
    const int32_t shown = static_cast<int32_t>(model.Shown().Count());
    grid->SetRowCount(kFixedRows + std::max(shown, 1));
    // Between the two assignments ResizeCol takes width changes as the program's own and does not
    // report them to the frame.
    grid->settingWidths_ = true;
    for (int32_t col = 1; col < grid->ColCount(); ++col)
        grid->SetColWidths(col, GetGridColWidth(GridColToInspecting(col)));
    grid->settingWidths_ = false;
    grid->viewport()->update();
    grid->InvalidateFooter();
}

// Totals cover the selected requests, or the whole shown list when nothing is selected. The list
// is walked on each call, which is why selection changes reach this method through the timer. It
// also refreshes the commands, since several of them depend on the same selection and list.
void TRequestInspectorFrame::UpdateStatusBar() {
    const TInpectingList& shown = model.Shown();
    const bool none = model.selectedRq.empty();
    uint64_t time = 0, records = 0;
    int64_t sent = 0, received = 0;
    // One sum per time column, in the order of the enumeration: three for the client, then three
    // for the server. The loop below puts phases[i] at icClientSendingTime + i, so the order here
    // must match it.
    std::array<uint64_t, 6> phases{};
    for (size_t i = 0; i < shown.Count(); ++i) {
        const TInspecting& r = *shown.GetInspecting(i);
        if (!none && !model.selectedRq.count(r.data.requestNo)) continue;
        time += r.Duration();
        records += r.data.recordCount;
        sent += r.data.sended;
        received += r.data.received;
        phases[0] += r.ClientSendingTime();
        phases[1] += r.ClientRunningTime();
        phases[2] += r.ClientReceivingTime();
        phases[3] += r.data.serverReadingTime;
        phases[4] += r.data.serverRunningTime;
        phases[5] += r.data.serverStandingTime;
    }
    auto text = [](double v) { return Q(GroupedNumber(v)); };
    // Columns without a total stay blank. The array is indexed by inspected column and not by grid
    // column, so the texts stay right when the user moves columns; FooterText does the mapping.
    for (QString& s : grid->GRID_FOOTER) s.clear();
    grid->GRID_FOOTER[Index(IC::icRqNo)] = text(static_cast<double>(none ? shown.Count() : model.selectedRq.size()));
    grid->GRID_FOOTER[Index(IC::icTime)] = text(static_cast<double>(time));
    grid->GRID_FOOTER[Index(IC::icRecordCount)] = text(static_cast<double>(records));
    grid->GRID_FOOTER[Index(IC::icSendCount)] = text(static_cast<double>(sent));
    grid->GRID_FOOTER[Index(IC::icReceiveCount)] = text(static_cast<double>(received));
    for (size_t i = 0; i < phases.size(); ++i)
        grid->GRID_FOOTER[Index(IC::icClientSendingTime) + i] = text(static_cast<double>(phases[i]));
    UpdateCommands();
    grid->InvalidateFooter();
}

void TRequestInspectorFrame::UpdateCommands() {
    const bool any = model.Shown().Count() > 0;
    FilterButton->setEnabled(any);
    // The popup item copies the button's state, so the two ways to the same command cannot differ.
    FilterTBX->setEnabled(FilterButton->isEnabled());
    CancelFilterButton->setEnabled(model.filterInForce);
    CancelFilterTBX->setEnabled(CancelFilterButton->isEnabled());
    // A file's requests are in their file already; the session's are saved.
    SaveButton->setEnabled(static_cast<bool>(model.kernel) && !model._fileMode);
    miFind->setEnabled(any);
    miCopy->setEnabled(any);
    miSelectAll->setEnabled(any);
    miDeselect->setEnabled(!model.selectedRq.empty());
    CancelSortTBX->setEnabled(!model.sortList.empty());
    ClearButton->setEnabled(static_cast<bool>(model.kernel));
    RefreshButton->setEnabled(static_cast<bool>(model.kernel));
    InspectingCountButton->setEnabled(static_cast<bool>(model.kernel));
    UpdateRequestCommands();
}

void TRequestInspectorFrame::UpdateRequestCommands() {
    const TInspecting* r = RowItem(grid->Row());
    IKivoraKernel* kernel = model.kernel.Get();
    const ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    const uint32_t version = session ? static_cast<uint32_t>(session->GetServerVersion()) : 0;
    // A live session can answer questions about server requests; a file can do so only when it
    // brought server data with it.
    const bool serverData = !model._fileMode || !model._srqlContent.empty();
    // r is null on a header row or the blank row. The run button below reads r only after
    // states.run, so states.run has to be false for a null r; keep that if RequestCommandStates
    // changes.
    const TRequestCommandStates states =
        RequestCommandStates(r, kernel != nullptr, version, kernel && IsFullAccess(kernel), serverData);
    ParamsButton->setEnabled(states.params);
    miFilterParams->setEnabled(states.params);
    SqlConsoleButton->setEnabled(states.sqlConsole);
    // The run also needs a table to show and its parameters, and a module that builds the form.
    RunFilterNodeButton->setEnabled(states.run && (r->data.flags & rqflag::kParams) != 0 && r->data.table != 0 &&
                                    RunModulesAnswer());
    SSRequestsButton->setEnabled(states.serverRequests);
    // Sets miFilterParams a second time, from the row's kParams flag, and being last this is the
    // state that stays.
    PopupMenuPopup();
}

bool TRequestInspectorFrame::RunModulesAnswer() {
    // The modules are asked once per frame and the answer kept, as UpdateRequestCommands runs on
    // each change of the current cell.
    if (!runModules_) runModules_ = kiv::RunModulesAnswer(model.kernel.Get());
    return *runModules_;
}

void TRequestInspectorFrame::ParamsButtonClick() {
    // GetFilterParamText is not told which row is meant; it goes by the model's current request,
    // which SyncCurrent sets from the grid.
    SyncCurrent();
    std::string caption, text;
    model.GetFilterParamText(caption, text);
    AlertDebugMemo(this, Q(caption), QString(), Q(text));
}

// Asks the server for the SQL text of the current request and opens it in the console. The
// conditions are tested again here, not just in the button's state. A request kind for which
// SqlTextRequest gives nothing, or a kernel without a session, ends the command quietly; a server
// error throws into the guard around the handler.
void TRequestInspectorFrame::SqlConsoleButtonClick() {
    SyncCurrent();
    const TInspecting* r = RowItem(grid->Row());
    IKivoraKernel* kernel = model.kernel.Get();
    if (!r || !kernel || !IsFullAccess(kernel)) return;
    const int32_t code = r->data.id;
    if (code == rqcode::kStoredProc && model._fileMode) {
        // A stored procedure's parameters from a file (perhaps of another machine) are never sent:
        // the console shows what the file holds.
        std::string caption, text;
        model.GetFilterParamText(caption, text);
        if (const ComPtr<ISqlConsoleFactory> console = GetKernelComponent<ISqlConsoleFactory>(kernel, "database"))
            console->OpenSqlConsole(text, r->data.nodeId, 0);
        return;
    }
    double node = r->data.nodeId, database = 0;
    if (code == rqcode::kRecords || code == rqcode::kQuery) {
        const ComPtr<ITableFactory> tables = GetKernelComponent<ITableFactory>(kernel, "table_metadata");
        if (!tables || r->data.table == 0) return;
        // A filter takes precedence over its table. With filter 0 and table 512 the text is asked
        // for node 512; with filter 700 it is asked for 700, while the database still comes from
        // the table.
        node = r->data.filter != 0 ? r->data.filter : r->data.table;
        // This can only warn the user; the command goes on whatever the comparison shows.
        CheckStoredContent(*r, node);
        ComPtr<ITableMetadata> table;
        tables->GetTableMetadata(table.Put(), r->data.table);
        // Without metadata for the table the database number stays 0 and the console is opened all
        // the same.
        if (table) database = table->GetDatabaseID();
    }
    const std::optional<TSqlTextRequest> request = SqlTextRequest(*r, node);
    const ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    if (!request || !session) return;
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("SqlConsoleButtonClick: the session gives no executor");
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(request->header, request->body, reply, error.Put());
    // Comes before the reply is read: with an error the reply need not hold a text, and CheckError
    // ends the command by throwing.
    CheckError(error);
    const std::string sql = SqlTextOfReply(request->header.RequestID, reply);
    if (const ComPtr<ISqlConsoleFactory> console = GetKernelComponent<ISqlConsoleFactory>(kernel, "database"))
        console->OpenSqlConsole(sql, node, database);
}

void TRequestInspectorFrame::RunFilterNodeButtonClick() {
    SyncCurrent();
    const TInspecting* r = RowItem(grid->Row());
    IKivoraKernel* kernel = model.kernel.Get();
    if (!r || !kernel || !IsFullAccess(kernel) || !treeManipulator) return;
    // A file's request may come from another machine: nothing goes to the server unasked.
    std::function<bool()> mayRun;
    // For a live session mayRun stays empty, and RunDataRequest gets no question to ask.
    if (model._fileMode)
        mayRun = [this] {
            std::string caption, text;
            model.GetFilterParamText(caption, text);
            return ConfirmFileRun(Q(caption), Q(text));
        };
    RunDataRequest(model, treeManipulator.Get(), *r, mayRun);
}

// Compares the node content stored in the request with the node's present content and tells the
// user when they differ or the present content cannot be read. It stays silent when they are
// equal, when the request stores no content, when the node is 0, and for a table node.
void TRequestInspectorFrame::CheckStoredContent(const TInspecting& r, double node) {
    const std::optional<std::vector<uint8_t>> stored = StoredNodeContent(r);
    if (!stored || node == 0) return;
    TKivNodeInfo info;
    // Leaves only when the tree confirms a table. Without a tree, or when the tree does not know
    // the node, the comparison still takes place.
    if (treeManipulator && treeManipulator->GetNodeInfo(node, info, 0) && info.NodeTypeID == nodetype::kTable) return;
    const ComPtr<IKivoraSession> session = model.kernel->GetKivoraSession();
    ComPtr<INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    if (!storage) return;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> current;
    ComPtr<IError> error;
    storage->GetContent(node, stamp, current, error.Put(), checksum);
    if (error) {
        ErrorMessageBoxE(QString::fromUtf8(error->GetMessage()),
                         QString::fromUtf8(error->GetExtraText()) + "\r\n" + QString::fromUtf8(error->GetDetailing()),
                         QString());
    } else if (current != *stored) {
        ErrorMessageBoxW(QStringLiteral("Содержимое узла в запросе отличается от содержимого узла метаданных"),
                         QString(), QString());
    }
}

namespace {
// The node a Форма or Узел cell names: the form, else the filter, the table or the node.
double CellNodeId(TInspectingColumn column, const TRequestInspecting& r) {
    if (column == TInspectingColumn::icOwner) return r.owner;
    // 0 stands for no node: PopupMenuPopup then disables miGoto, and miGotoClick returns without
    // opening the browser.
    if (column != TInspectingColumn::icNode) return 0;
    return r.filter != 0 ? r.filter : r.table != 0 ? r.table : r.nodeId;
}

// The same two node types for which LocateDatasource picks the "forms" module; keep the two places
// in step.
bool IsForm(const TKivNodeInfo& info) { return info.NodeTypeID == 11 || info.NodeTypeID == 24; }
}  // namespace

// Runs when the menu opens and, through UpdateRequestCommands, on each change of the current cell,
// so it has to stay cheap: it looks at the row's fields and asks the tree nothing.
void TRequestInspectorFrame::PopupMenuPopup() {
    const TInspectingColumn column = GridColToInspecting(grid->Col());
    const TInspecting* r = RowItem(grid->Row());
    const bool full = model.kernel && IsFullAccess(model.kernel.Get());
    miGoto->setEnabled(r && full && CellNodeId(column, r->data) != 0);
    miGotoDatasource->setEnabled(r && r->data.owner != 0 && r->data.datasource != 0);
    miFilterParams->setEnabled(r && (r->data.flags & rqflag::kParams) != 0);
    miGotoNode->setEnabled(full && treeManipulator);
    ShowMetadataButton->setEnabled(full && treeManipulator && model.Shown().Count() > 0);
}

void TRequestInspectorFrame::miGotoClick() {
    SyncCurrent();
    IKivoraKernel* kernel = model.kernel.Get();
    const TInspecting* r = RowItem(grid->Row());
    if (!r || !kernel || !IsFullAccess(kernel)) return;
    const double id = CellNodeId(GridColToInspecting(grid->Col()), r->data);
    if (id == 0) return;
    if (const ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel, "metabase"))
        browser->ShowNode(id, false);
}

void TRequestInspectorFrame::miGotoDatasourceClick() {
    SyncCurrent();
    IKivoraKernel* kernel = model.kernel.Get();
    const TInspecting* r = RowItem(grid->Row());
    if (!r || !kernel || !IsFullAccess(kernel) || !treeManipulator || r->data.owner == 0) return;
    TKivNodeInfo info;
    // The node's type decides which module can show the datasource, so the command ends when the
    // tree cannot give the node.
    if (!treeManipulator->GetNodeInfo(r->data.owner, info, 0)) return;
    LocateDatasource(kernel, info, r->data.datasource, false);
}

// Lets the user pick a node, starting from the last one picked, and goes to the first shown
// request that names it. The search covers the whole list from its top, and compares ids in a
// Форма or Узел column; with another column current nothing is found.
void TRequestInspectorFrame::miGotoNodeClick() {
    if (!model.kernel || !IsFullAccess(model.kernel.Get()) || !treeManipulator) return;
    const ComPtr<ITreeBrowser> browser = treeManipulator.As<ITreeBrowser>();
    const ComPtr<INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (!selector) return;
    selector->Init({}, lastNodeID, false);
    if (!selector->Execute()) return;
    lastNodeID = selector->NodeID();
    // Format 'f' with no decimals writes the id in full, 1234567, where the default would give
    // 1.23457e+06. Cells show a known node as name and id in brackets, so F3 can go on finding the
    // same node by this text.
    findPanel->SetFindText(QString::number(lastNodeID, 'f', 0));
    const TInspectingColumn column = GridColToInspecting(grid->Col());
    const TInpectingList& shown = model.Shown();
    findSucceeded_ = false;
    for (size_t i = 0; i < shown.Count(); ++i) {
        const TRequestInspecting& d = shown.GetInspecting(i)->data;
        const bool hit = column == TInspectingColumn::icOwner
                             ? d.owner == lastNodeID
                             : column == TInspectingColumn::icNode &&
                                   (d.table == lastNodeID || d.filter == lastNodeID || d.nodeId == lastNodeID);
        if (!hit) continue;
        grid->MoveCurrent(grid->Col(), kFixedRows + static_cast<int32_t>(i), true, true);
        // Tells FindDialogFind that the current row is already a hit, so the next search starts
        // beyond it.
        findSucceeded_ = true;
        return;
    }
}

// The grid draws node names from the tree's cache alone; this command fetches the nodes of the
// selected requests, or of the whole shown list when nothing is selected, and then repaints so the
// cells can show them. For forms it also looks up the datasource's name.
void TRequestInspectorFrame::ShowMetadataButtonClick() {
    IKivoraKernel* kernel = model.kernel.Get();
    if (!kernel || !IsFullAccess(kernel) || !treeManipulator) return;
    const ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    ComPtr<INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    const TInpectingList& shown = model.Shown();
    for (size_t i = 0; i < shown.Count(); ++i) {
        TInspecting& r = *shown.GetInspecting(i);
        if (!model.selectedRq.empty() && !model.selectedRq.count(r.data.requestNo)) continue;
        TKivNodeInfo info;
        if (r.data.owner != 0 && FetchNodeInfo(treeManipulator.Get(), r.data.owner, info) && IsForm(info) &&
            r.data.uid > 0 && storage) {
            std::vector<uint8_t> content;
            ComPtr<IError> error;
            // When the content cannot be read or has no datasource with this uid, the request
            // keeps the datasourceName it had.
            if (storage->GetTranslatedContent(r.data.owner, content, error.Put()) && !error)
                if (const std::optional<std::string> name = FormDatasourceName(content, r.data.uid))
                    r.datasourceName = *name;
        }
        for (double id : {r.data.filter, r.data.table, r.data.nodeId})
            if (id != 0) FetchNodeInfo(treeManipulator.Get(), id, info);
    }
    grid->viewport()->update();
}

void TRequestInspectorFrame::HelpButtonClick() {
    const auto page = [this](const char* name) { return (helpFolder + "/" + name).toStdString(); };
    // The error column has a page of its own. If that cannot be opened, the page of request kinds
    // is tried, and only when this fails too is the message shown.
    if (GridColToInspecting(grid->Col()) == TInspectingColumn::icError &&
        OpenHelpPage(page("rqTimeDetail.html"), std::string()))
        return;
    const TInspecting* r = RowItem(grid->Row());
    // With no request on the current row the help opens at code 1.
    const int32_t code = r ? r->data.id : 1;
    if (!OpenHelpPage(page("agent_requests.html"), std::to_string(code)))
        ShowHelpMessage(QStringLiteral("Справка отсутвует"));
}

// Takes the selected requests that are shown, in the order of the grid, or the current one when
// none of these is selected. The pointers lead into the model's list and are used before it can
// change.
void TRequestInspectorFrame::SSRequestsButtonClick() {
    SyncCurrent();
    std::vector<const TInspecting*> rows;
    const TInpectingList& shown = model.Shown();
    for (size_t i = 0; i < shown.Count(); ++i) {
        const TInspecting* item = shown.GetInspecting(i);
        if (model.selectedRq.count(item->data.requestNo)) rows.push_back(item);
    }
    if (rows.empty()) {
        const TInspecting* current = RowItem(grid->Row());
        if (!current) return;
        rows.push_back(current);
    }
    const std::vector<int32_t> numbers = ServerRequestNumbers(rows);
    // A file's frame hands on the file's server data and name, so that no server is asked.
    if (model._fileMode)
        ExecuteServerRequestInspectorForm(numbers, 0, 0, true, -1, model._srqlContent, model.srqlFileName);
    else
        ExecuteServerRequestInspectorForm(numbers, 0, 0, true, -1, {}, {});
}

void AlertDebugMemo(QWidget* owner, const QString& caption, const QString& content, const QString& text) {
    // Where the last box was closed and how large it was, for the rest of the process.
    static QRect last;
    TErrorMessageBox box(owner ? owner->window() : nullptr);
    box.Init(caption, content, text, false, false);
    box.SetIcon(platform::TaskDialogIcon::Information);
    box.SetDetailsFont(QStringLiteral("Courier New"));
    box.SetExpanded(true);
    box.KeepSize = true;
    // A QRect made without arguments is not valid, so the first box of the process is centred over
    // the owner's window instead, or left to its default place without an owner.
    if (last.isValid()) {
        box.move(last.topLeft());
        // The box grows to the remembered size but does not fall below its own in either
        // direction: a box of 400 by 300 with 600 by 200 remembered becomes 600 by 300.
        box.resize(box.size().expandedTo(last.size()));
    } else if (owner) {
        box.adjustSize();
        QRect area(QPoint(), box.size());
        area.moveCenter(owner->window()->frameGeometry().center());
        box.move(area.topLeft());
    }
    box.exec();
    last = QRect(box.pos(), box.size());
}

// Grid column 1 is element 0. Column 0 would become a huge index on the cast and at() throws, so
// callers keep the mark column out beforehand.
TInspectingColumn TRequestInspectorFrame::GridColToInspecting(int32_t gridCol) const {
    return columnsOrder.at(static_cast<size_t>(gridCol - 1));
}

// The inverse of GridColToInspecting; -1 when the column is not in the order.
int32_t TRequestInspectorFrame::InspectingToGridCol(TInspectingColumn column) const {
    const auto it = std::find(columnsOrder.begin(), columnsOrder.end(), column);
    return it == columnsOrder.end() ? -1 : static_cast<int32_t>(it - columnsOrder.begin()) + 1;
}

// The one place that turns a grid row into a request: row 2 gives item 0. The header rows, the
// blank row of an empty list and rows past the end give null, so callers can pass any row. The
// lower bound is tested first, before the difference is cast to an unsigned type.
const TInspecting* TRequestInspectorFrame::RowItem(int32_t gridRow) const {
    const TInpectingList& shown = model.Shown();
    if (gridRow < kFixedRows || static_cast<size_t>(gridRow - kFixedRows) >= shown.Count()) return nullptr;
    return shown.GetInspecting(static_cast<size_t>(gridRow - kFixedRows));
}

// With orAll an empty selection counts as everything selected; the blank row is not selected
// either way.
bool TRequestInspectorFrame::IsSelected(int32_t gridRow, bool orAll) const {
    const TInspecting* item = RowItem(gridRow);
    if (!item) return false;
    if (orAll && model.selectedRq.empty()) return true;
    return model.selectedRq.count(item->data.requestNo) != 0;
}

void TRequestInspectorFrame::ToggleSelect(int32_t gridRow) {
    if (const TInspecting* item = RowItem(gridRow)) {
        const int32_t no = item->data.requestNo;
        // erase gives the number of elements removed, so 0 means the request was not selected and
        // is added now. The totals follow at the next timer tick, through the counter.
        if (!model.selectedRq.erase(no)) model.selectedRq.insert(no);
        ++model.selChangeNo;
        grid->viewport()->update();
    }
}

void TRequestInspectorFrame::SelectAll() {
    const TInpectingList& shown = model.Shown();
    // Adds to the set and removes nothing, so requests selected earlier stay in it even when a
    // filter hides them now.
    for (size_t i = 0; i < shown.Count(); ++i) model.selectedRq.insert(shown.GetInspecting(i)->data.requestNo);
    ++model.selChangeNo;
    grid->viewport()->update();
}

void TRequestInspectorFrame::miDeselectClick() {
    model.selectedRq.clear();
    ++model.selChangeNo;
    grid->viewport()->update();
}

int32_t TRequestInspectorFrame::GetGridColWidth(TInspectingColumn column) const {
    // Reads from the same table SetGridColWidth writes to; ownWidths chooses between the model's
    // widths and the default ones.
    return (model.ownWidths ? model.columnWidths : DefaultInspectorColumnWidths())[Index(column)];
}

void TRequestInspectorFrame::SetGridColWidth(TInspectingColumn column, int32_t width) {
    (model.ownWidths ? model.columnWidths : DefaultInspectorColumnWidths())[Index(column)] = width;
}

// The node's name and id from the tree's cache, with its image; false when the cache lacks it.
bool CachedNode(ITreeManipulator* tree, double id, QString& text, int32_t& image) {
    // Called while cells are painted, so it asks for cached nodes only and turns an exception into
    // false; the caller then shows the model's text. tmOnlyCached is a bit number, which the shift
    // turns into a flag.
    if (!tree || id == 0) return false;
    TKivNodeInfo info;
    try {
        if (!tree->GetNodeInfo(id, info, 1u << tmOnlyCached)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // A node named Orders with id 1234 becomes "Orders [1234]".
    text = Q(info.Text) + " [" + QString::number(id, 'f', 0) + "]";
    image = info.ImageID;
    return true;
}

bool FetchNodeInfo(ITreeManipulator* tree, double id, TKivNodeInfo& info) {
    // The cache comes first and the full lookup only when it lacks the node. Unlike CachedNode it
    // lets exceptions through and needs a tree that is not null.
    return tree->GetNodeInfo(id, info, 1u << tmOnlyCached) || tree->GetNodeInfo(id, info, 0);
}

void LocateDatasource(IKivoraKernel* kernel, const TKivNodeInfo& info, int32_t datasource, bool scripts) {
    // Picks the module by node type. Types 47 and 48 count only when the caller allows scripts; a
    // type without a module ends the call quietly.
    const int32_t type = info.NodeTypeID;
    const char* module = type == 11 || type == 24             ? "forms"
                         : type == 15                         ? "reports"
                         : scripts && (type == 47 || type == 48) ? "script_library"
                                                              : nullptr;
    if (!module) return;
    ComPtr<IDesignDatasourceLocator> locator;
    try {
        locator = GetKernelModule<IDesignDatasourceLocator>(kernel, module);
    } catch (const std::exception&) {
        // A module that is absent or does not locate: the kernel's error ends the command.
        return;
    }
    if (locator) locator->LocateNodeDatasource(info, datasource);
}

QAction* AddToolbarItem(QToolBar* toolbar, const char* name, const char* caption, QObject* images, int image) {
    // The action belongs to the toolbar's parent, the owner given to NewInspectorToolbar, and goes
    // with it. As the toolbar shows icons only, the caption reaches the user as the tool tip.
    auto* a = new QAction(QString::fromUtf8(caption), toolbar->parent());
    a->setObjectName(name);
    a->setToolTip(a->text());
    a->setIcon(KernelListIcon(images, image));
    toolbar->addAction(a);
    return a;
}

QAction* AddPopupItem(QMenu* menu, const char* name, const char* caption, QObject* images, int image) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    // -1 means no icon; 0 is still a valid image number here.
    if (image >= 0) a->setIcon(KernelListIcon(images, image));
    return a;
}

QToolBar* NewInspectorToolbar(QWidget* owner) {
    auto* toolbar = new QToolBar(owner);
    toolbar->setObjectName("Toolbar");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return toolbar;
}

// The text that search and copying work on. It makes the same choice as gridDrawCell, cached node
// text first and the model's text otherwise, so that a search finds what the user sees; change
// both together.
QString TRequestInspectorFrame::CellText(int32_t gridCol, int32_t gridRow) const {
    const TInspecting* item = RowItem(gridRow);
    if (!item || gridCol < 1) return {};
    const IC column = GridColToInspecting(gridCol);
    if (column == IC::icOwner || column == IC::icNode) {
        QString text;
        int32_t image = 0;
        const double id = column == IC::icOwner ? item->data.owner : item->NodeId(false);
        if (CachedNode(treeManipulator.Get(), id, text, image)) return text;
    }
    return Q(model.InspectingToText(column, *item));
}

QString TRequestInspectorFrame::GridHint(int32_t gridCol, int32_t gridRow) const {
    if (gridCol < 1) return {};
    const IC column = GridColToInspecting(gridCol);
    if (gridRow < kFixedRows) {
        // On the first header row a time column lies under its group's caption, so its own hint
        // belongs to the second row.
        if (IsTimeColumn(column) && gridRow != 1) return {};
        return QString::fromUtf8(InspectingColumnText(column).hint);
    }
    const TInspecting* item = RowItem(gridRow);
    if (!item || column != IC::icRqType) return {};
    return Q(model.KindHint(*item));
}

// Paints one cell. Rows 0 and 1 show captions, data rows the request's text, and column 0 the
// selection arrow, which returns before the column lookup that would throw for it.
void TRequestInspectorFrame::gridDrawCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) {
    QPainter& p = *grid->Canvas();
    const QPalette& pal = grid->palette();
    if (ACol == 0) {
        if (ARow >= kFixedRows && IsSelected(ARow, false)) DrawMarkArrow(p, rect);
        return;
    }
    const IC column = GridColToInspecting(ACol);
    const QRect textRect = rect.adjusted(2, 0, -2, 0);
    if (ARow < kFixedRows) {
        TCellInfo info;
        // Right above 0 marks the root of a united time cell, which gets the group's caption. A
        // time column standing apart from its group gets that caption over its single cell as
        // well.
        grid->GetCellInfo(ACol, ARow, info);
        QString caption;
        if (ARow == 0 && info.Right > 0)
            caption = IsClientTime(column) ? QStringLiteral("Клиент") : QStringLiteral("Сервер");
        else if (ARow == 0 && IsTimeColumn(column))
            caption = IsClientTime(column) ? QStringLiteral("Клиент") : QStringLiteral("Сервер");
        else if (ARow == 0 || IsTimeColumn(column))
            caption = QString::fromUtf8(InspectingColumnText(column).caption);
        if (caption.isEmpty()) return;
        // A group's caption names no single column, so it is neither bold for a filter nor given a
        // sort mark; those go to the second row, where the time column has its own name.
        const bool ownCaption = ARow == 1 || !IsTimeColumn(column);
        QFont f = grid->font();
        f.setBold(model.filterInForce && model.filter[Index(column)].cnd != TInspectingFilterOp::ifoNone && ownCaption);
        p.setFont(f);
        p.setPen(pal.color(QPalette::ButtonText));
        DrawLine(p, textRect, caption, Qt::AlignHCenter);
        if (!ownCaption) return;
        const auto key = std::find_if(model.sortList.begin(), model.sortList.end(),
                                      [&](const TInspectingSort& s) { return s.col == column; });
        // A key sorted without reverse gets the mark pointing up.
        if (key != model.sortList.end())
            DrawSortMark(p, textRect, !key->reverse, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        return;
    }
    const TInspecting* item = RowItem(ARow);
    QColor back = grid->Color(), fore = pal.color(QPalette::Text);
    // Selection colours win over those of the request's kind. The test for an error comes after
    // both, so a failed request is red even when selected.
    if ((state & gdSelected) || IsSelected(ARow, false)) {
        back = pal.color(QPalette::Highlight);
        fore = pal.color(QPalette::HighlightedText);
    } else if (item) {
        const int32_t id = item->data.id;
        if (id == rqcode::kClientLabel || id == rqcode::kServerLabel) back = kLabelBackground;
        if (id == rqcode::kAuditEvent || id == rqcode::kClientLabel) fore = kNavy;
        if (id == rqcode::kServerLabel) fore = kServerLabelText;
    }
    if (item && (item->data.flags & rqflag::kError)) fore = Qt::red;
    // Filled before the test for a request, so the blank row of an empty list is painted too.
    p.fillRect(rect, back);
    if (!item) return;
    p.setFont(grid->font());
    p.setPen(fore);
    if (column == IC::icOwner || column == IC::icNode) {
        QString text;
        int32_t image = 0;
        const double id = column == IC::icOwner ? item->data.owner : item->NodeId(false);
        if (CachedNode(treeManipulator.Get(), id, text, image)) {
            QRect r = textRect;
            const QPixmap icon = image > 0 ? KernelListIcon(smallImages, image) : QPixmap();
            if (!icon.isNull()) {
                // The device independent size keeps the layout right on scaled screens, where the
                // pixmap has more pixels than it takes up. A 16 pixel icon starts 2 pixels from
                // the cell's left edge, and the text follows at 20.
                const QSize s = icon.deviceIndependentSize().toSize();
                p.drawPixmap(r.left(), r.top() + (r.height() - s.height()) / 2, icon);
                r.setLeft(r.left() + s.width() + 2);
            }
            DrawLine(p, r, text, Qt::AlignLeft);
            return;
        }
    }
    DrawLine(p, textRect, Q(model.InspectingToText(column, *item)), ColumnAlignment(column));
}

// Writes the grid's row to the model: grid row 7 becomes index 5, and a row without a request
// becomes -1. Call it before asking the model to sort, filter or change its rows, so that it knows
// which request to stay on.
void TRequestInspectorFrame::SyncCurrent() {
    const int32_t row = grid->Row();
    model.current = RowItem(row) ? row - kFixedRows : -1;
}

// The way back from SyncCurrent: moves the grid to the model's current request, or to the first
// data row when there is none. The column is kept within 1 and the last. Call UpdateGrid first
// when the number of rows has changed, since a row past the grid's count is ignored.
void TRequestInspectorFrame::ShowCurrent(bool scroll) {
    const int32_t row = kFixedRows + std::max(model.current, 0);
    const int32_t col = std::clamp(grid->Col(), 1, grid->ColCount() - 1);
    if (row < grid->RowCount()) grid->MoveCurrent(col, row, scroll, true);
    grid->viewport()->update();
}

void TRequestInspectorFrame::gridKeyDown(platform::TVirtualKey key, platform::TShiftState shift) {
    using namespace platform;
    const bool withShift = shift & ssShift, ctrl = shift & ssCtrl;
    switch (key) {
        case VK_ESCAPE: miDeselectClick(); return;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
            // Paging, Home and End select on release. The row where the movement began is stored
            // once, so the repeated presses of a held key do not shift it.
            if (!withShift)
                lastGridRow = -1;
            else if (lastGridRow == -1)
                lastGridRow = grid->Row();
            return;
        case VK_UP:
        case VK_DOWN:
            // With Shift the arrows toggle the row being left at once, so each repeat of a held
            // key handles one more row. No range start is stored, and gridKeyUp ignores these
            // keys.
            lastGridRow = -1;
            if (withShift) ToggleSelect(grid->Row());
            return;
        case VK_F3:
            if (!findPanel->FindText().isEmpty()) FindDialogFind();
            return;
        // Opens the find panel with or without Ctrl, unlike A and C below. TInspectorGrid::KeyDown
        // keeps the same set of keys from the base class.
        case 'F': ShowFind(); return;
        case 'A':
            if (ctrl) SelectAll();
            return;
        case 'C':
            if (ctrl) miCopyClick();
            return;
        default: return;
    }
}

// Toggles the range that a Shift movement covered. Shift must still be down when the key is
// released; otherwise the range is dropped.
void TRequestInspectorFrame::gridKeyUp(platform::TVirtualKey key, platform::TShiftState shift) {
    using namespace platform;
    if (key != VK_PRIOR && key != VK_NEXT && key != VK_END && key != VK_HOME) return;
    if ((shift & ssShift) && lastGridRow > 0) {
        const int32_t a = std::min(lastGridRow, grid->Row()), b = std::max(lastGridRow, grid->Row());
        // Home and End take in both ends, paging leaves out the bottom row. From row 5 to row 15,
        // End toggles 5 to 15 and Page Down toggles 5 to 14, which leaves row 15 for the next page
        // to begin with.
        const int32_t last = key == VK_END || key == VK_HOME ? b : b - 1;
        for (int32_t row = a; row <= last; ++row) ToggleSelect(row);
    }
    lastGridRow = -1;
}

void TRequestInspectorFrame::gridMouseDown(int32_t col, int32_t row, int32_t rowBefore, platform::TShiftState shift) {
    lastGridRow = -1;
    // A click on the header of the mark column drops the sorting.
    if (col == 0 && row >= 0 && row < kFixedRows) {
        if (!model.sortList.empty()) CancelSortTBXClick();
        return;
    }
    if (row < kFixedRows || !RowItem(row)) return;
    if (shift & platform::ssShift) {
        // Toggles both ends and what lies between: with row 4 current, Shift+click on 7 flips 4,
        // 5, 6 and 7, and rows already selected lose their selection. A plain click outside the
        // mark column leaves the selection alone.
        for (int32_t r = std::min(rowBefore, row); r <= std::max(rowBefore, row); ++r) ToggleSelect(r);
    } else if ((shift & platform::ssCtrl) || col == 0) {
        ToggleSelect(row);
    }
}

void TRequestInspectorFrame::gridMouseUp(int32_t col, int32_t row, platform::TShiftState shift) {
    // A release that ends a resize or a move of a column must not sort, and the mark column has
    // nothing to sort by.
    if (grid->ColumnActionMark() || col < 1 || row < 0 || row >= kFixedRows) return;
    SyncCurrent();
    model.HeaderClick(GridColToInspecting(col), shift & platform::ssShift);
    // Sorting keeps the number of rows, so UpdateGrid is not needed; ShowCurrent moves to the
    // model's current request and repaints.
    ShowCurrent();
    UpdateCommands();
}

QString TRequestInspectorFrame::FooterText(int32_t gridCol) const {
    return grid->GRID_FOOTER[Index(GridColToInspecting(gridCol))];
}

void TRequestInspectorFrame::gridColumnResized(int32_t gridCol, int32_t width) {
    SetGridColWidth(GridColToInspecting(gridCol), width);
}

void TRequestInspectorFrame::gridPopup(const QPoint& globalPos) { PopupMenu->popup(globalPos); }

void TRequestInspectorFrame::gridDblClick(int32_t col, int32_t row) {
    const TInspecting* item = col >= 1 ? RowItem(row) : nullptr;
    // Goes through the action and not the method, so the call gets the same guard as a click on
    // the button.
    if (item && (item->data.flags & rqflag::kParams) && ParamsButton->isEnabled()) ParamsButton->trigger();
}

void TRequestInspectorFrame::gridColumnMoved(int32_t fromIndex, int32_t toIndex) {
    // The mark column has no entry in the order, so moves from or to it are ignored.
    if (fromIndex < 1 || toIndex < 1) return;
    const IC moved = columnsOrder.at(static_cast<size_t>(fromIndex - 1));
    // toIndex is the column's final place, counted after its removal, so it needs no correction.
    // With A B C D, moving column 1 to 3 leaves B C D, and A goes in at index 2: B C A D.
    columnsOrder.erase(columnsOrder.begin() + (fromIndex - 1));
    columnsOrder.insert(columnsOrder.begin() + (toIndex - 1), moved);
    grid->viewport()->update();
    grid->InvalidateFooter();
}

void TRequestInspectorFrame::ShowFind() { findPanel->Execute(); }

// Searches the current column, from the current row towards the end or the start, without wrapping
// round.
void TRequestInspectorFrame::FindDialogFind() {
    const QString wanted = findPanel->FindText();
    if (wanted.isEmpty()) return;
    const TFindOptions options = findPanel->Options();
    const bool down = options & frDown;
    const int32_t col = std::max(grid->Col(), 1);
    const int32_t first = kFixedRows, last = grid->RowCount() - 1;
    int32_t row = grid->Row();
    // After a hit the search starts one row further, or it would find the same row again. After a
    // miss, or for the first search, the current row itself is tested too.
    if (findSucceeded_) row += down ? 1 : -1;
    findSucceeded_ = false;
    for (; row >= first && row <= last; row += down ? 1 : -1) {
        if (!TextMatches(CellText(col, row), wanted, options & frMatchCase, options & frWholeWord)) continue;
        grid->MoveCurrent(col, row, true, true);
        findSucceeded_ = true;
        return;
    }
}

// Builds the texts for the clipboard. With no selection it is the current cell as plain text and
// html stays empty; with one it is the selected rows that are shown, in the grid's row order and
// the user's column order.
void TRequestInspectorFrame::GetRangeText(std::string& html, std::string& out) const {
    html.clear();
    out.clear();
    const TInpectingList& shown = model.Shown();
    if (shown.Count() == 0) return;
    if (model.selectedRq.empty()) {
        out = CellText(grid->Col(), grid->Row()).toStdString();
        return;
    }
    const int32_t cols = static_cast<int32_t>(columnsOrder.size());
    std::vector<TCopyColumn> columns;
    for (const IC column : columnsOrder) {
        // Node columns are copied as text, the creation time and the error get no format, and the
        // rest count as numbers. The last field singles out the error column for BuildRowsCopy.
        const char* format = column == IC::icOwner || column == IC::icNode                ? kCopyTextFormat
                             : column != IC::icCreateTime && column != IC::icError ? kCopyNumberFormat
                                                                                    : "";
        columns.push_back({InspectingColumnText(column).caption, format, column == IC::icError});
    }
    std::vector<TCopyRow> rows;
    for (size_t i = 0; i < shown.Count(); ++i) {
        const TInspecting* item = shown.GetInspecting(i);
        if (!model.selectedRq.count(item->data.requestNo)) continue;
        TCopyRow row{{}, model.RequestParamsToString(*item), item->error};
        // Cells are read by grid position, c + 1 for the mark column and kFixedRows + i for the
        // header, so they line up with the columns collected above in the same order.
        for (int32_t c = 0; c < cols; ++c)
            row.cells.push_back(CellText(c + 1, kFixedRows + static_cast<int32_t>(i)).toStdString());
        rows.push_back(std::move(row));
    }
    BuildRowsCopy(columns, rows, InspectingColumnText(IC::icError).caption, html, out);
}

void TRequestInspectorFrame::miCopyClick() {
    std::string html, text;
    GetRangeText(html, text);
    // With an empty list or an empty cell the clipboard keeps what it had.
    if (text.empty() && html.empty()) return;
    // The text replaces the contents and the HTML is then added beside it; the other way round the
    // HTML would be lost.
    ReplaceClipboardText(text);
    if (!html.empty()) AppendClipboardHtml(html);
}

void TRequestInspectorFrame::OpenButtonClick() {
    // A live inspector keeps showing the session: the file gets its own window.
    if (OpenRequestInspectorFile(model, [](const std::string& file) { ExecuteRequestInspectorWithFile(file); }) &&
        model._fileMode)
        FileLoaded();
}

void TRequestInspectorFrame::SaveButtonClick() { SaveRequestInspectorToFile(model, FindCustomForm(this)); }

void TRequestInspectorFrame::FilterButtonClick() {
    const TInspectingColumn column = GridColToInspecting(std::max(grid->Col(), 1));
    // Sets the condition in the model from the current request and opens the panel for this
    // column. The grid is not rebuilt until the panel reports through the callback. Its flag is
    // not needed, since UpdateCommands reads filterInForce from the model.
    model.FilterByCurrent(column);
    ShowRequestFilterPanel(this, filterPanel, model, static_cast<int>(column), [this](bool) {
        UpdateGrid();
        ShowCurrent();
        UpdateCommands();
    });
}

void TRequestInspectorFrame::RefreshButtonClick() {
    if (model._fileMode) {
        model.tickDateTime = model.sysTickDateTime;
        model.tickTime = model.sysTickTime;
        // Must be cleared before UpdateData below, which returns at once while the model is in
        // file mode. The clock pair goes back to the values kept for the session first.
        model._fileMode = false;
        RefreshButton->setToolTip(QStringLiteral("Обновить"));
        ApplyCommandVisibility();
    }
    UpdateData(nullptr, false);
}

void TRequestInspectorFrame::ClearButtonClick() {
    const int answer =
        AppUi::InternalConfirm({}, QStringLiteral("Очистить список запросов?"), platform::TaskDialogIcon::Question,
                               {{QStringLiteral("Да"), AppUi::IDYES}, {QStringLiteral("Нет"), AppUi::IDNO}},
                               AppUi::IDNO, FindCustomForm(this));
    if (answer == AppUi::IDYES) ClearData();
}

void TRequestInspectorFrame::DataFilterButtonClick() {
    SyncCurrent();
    model.ToggleDataFilter();
    // Clicking a checkable action has already flipped its mark, so it is set again from the model,
    // which decides. setChecked emits toggled and not triggered, so this handler does not run a
    // second time.
    DataFilterButton->setChecked(model.dataRqFilter);
    UpdateGrid();
    ShowCurrent();
}

void TRequestInspectorFrame::EmptyTimeFilterClick() {
    SyncCurrent();
    model.ToggleEmptyTimeFilter();
    EmptyTimeFilter->setChecked(model.emptyRqFilter);
    UpdateGrid();
    ShowCurrent();
}

void TRequestInspectorFrame::CancelFilterButtonClick() {
    SyncCurrent();
    model.ClearFilter(true, -1);
    // The panel is made on first use, so the pointer may still be null.
    if (filterPanel) filterPanel->hide();
    UpdateGrid();
    ShowCurrent();
    UpdateCommands();
    grid->setFocus();
}

void TRequestInspectorFrame::CancelSortTBXClick() {
    SyncCurrent();
    model.ClearSort();
    ShowCurrent();
    UpdateCommands();
}

void TRequestInspectorFrame::InspectingCountButtonClick() {
    if (!model.kernel) return;
    const TInspectorSettingsPanel settings = model.OpenSettings();
    edInspectingCount->SetValue(settings.count);
    edMemLimit->SetValue(settings.memory);
    if (settings.keepAll) cbAllRqAllParams->setChecked(true);
    // setChecked does not emit clicked, the signal this handler is connected to, so it is called
    // here to bring the two fields in line with the box.
    cbAllRqAllParamsClick();
    // The size is set when the panel is first made to float, 244 by 127 plus the title bar's
    // height in both directions; later openings keep the size the user left.
    if (!PanelInspectingCount->isFloating()) {
        PanelInspectingCount->setFloating(true);
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        PanelInspectingCount->resize(CancelInspectingCountButton->geometry().right() + 1 + title,
                                     OkInspectingCountButton->geometry().bottom() + 1 + title);
    }
    if (QWidget* form = FindCustomForm(this)) {
        const QRect f = form->frameGeometry();
        const QSize s = PanelInspectingCount->size();
        // Centred across the form with the bottom edge at its middle. For a form at 100, 100 of
        // 800 by 600 and a panel of 260 by 150 that is x 100 + 270 = 370 and y 100 + 300 - 150 =
        // 250.
        PanelInspectingCount->move(f.left() + (f.width() - s.width()) / 2, f.top() + f.height() / 2 - s.height());
    }
    PanelInspectingCount->show();
    PanelInspectingCount->raise();
    edInspectingCount->setFocus();
    edInspectingCount->selectAll();
}

void TRequestInspectorFrame::cbAllRqAllParamsClick() {
    // The two limits mean nothing while everything is kept, so both fields follow the box.
    edInspectingCount->setEnabled(!cbAllRqAllParams->isChecked());
    edMemLimit->setEnabled(edInspectingCount->isEnabled());
}

void TRequestInspectorFrame::OkInspectingCountButtonClick() {
    SyncCurrent();
    // New limits may change the model's rows, which is why the usual synchronising and rebuilding
    // surround the call. The panel is hidden afterwards, so it stays open when ApplySettings
    // throws.
    model.ApplySettings({cbAllRqAllParams->isChecked(), edInspectingCount->Value(), edMemLimit->Value()});
    UpdateGrid();
    ShowCurrent();
    UpdateStatusBar();
    PanelInspectingCount->hide();
    if (grid->isVisible() && grid->isEnabled()) grid->setFocus();
}

void TRequestInspectorFrame::CancelInspectingCountButtonClick() {
    PanelInspectingCount->hide();
    grid->setFocus();
}

// Brings the controls in line with the model, whose state can change by other ways than this
// frame's buttons. The totals are recomputed only when the selection counter has moved since the
// last tick, so an idle inspector does no work on the list.
void TRequestInspectorFrame::TimerTimer() {
    DataFilterButton->setChecked(model.dataRqFilter);
    EmptyTimeFilter->setChecked(model.emptyRqFilter);
    if (filterPanel && filterPanel->isVisible())
        if (auto* filter = filterPanel->findChild<TRqFilterFrame*>()) filter->DropButton->setEnabled(model.filterInForce);
    if (model.selChangeNo != model.lastSelChangeNo) {
        model.lastSelChangeNo = model.selChangeNo;
        UpdateStatusBar();
    }
}

}  // namespace kiv
