/*
 * Edits the conditions of a request filter in a three-column grid, one row for each filter entry
 * that has a condition. The frame works directly on the host's entries through the filter pointer
 * and reaches the host's data and its apply and clear actions through callbacks. The lists columns
 * and unused split the entry indexes by whether a condition is set, and columns also maps grid
 * rows to entries. Code that gives an entry a condition or takes it away must therefore call
 * UpdateFilter, which rebuilds both. ShowFilterPanel creates or reuses the floating panel, and
 * ShowRequestFilterPanel binds it to an inspector model.
 */
#include "rtl/inspect/rq_filter.h"

#include <QDockWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/inspect/rq_inspector_core.h"

namespace kiv {

namespace {

using Op = TInspectingFilterOp;

// These indexes follow the order of kHeaders in DrawCell and the column count set in the
// constructor; a new column has to change all three.
constexpr int kCaptionCol = 0, kConditionCol = 1, kValueCol = 2;
constexpr int kConditionWidth = 60;
constexpr int kCellMargin = 2;  // texts and images stand 2 pixels in from the cell's left and top

// The position in these arrays is the row in the pick list. Both must keep four entries, because
// Condition checks its row against 4 for either of them.
constexpr Op kNumberConditions[] = {Op::ifoEqual, Op::ifoNotEqual, Op::ifoGrater, Op::ifoLess};
constexpr Op kTextConditions[] = {Op::ifoEqual, Op::ifoNotEqual, Op::ifoLike, Op::ifoNotLike};

// The result -1 means there is no image: the two like conditions are drawn as text, and ifoNone is
// not drawn at all.
int ConditionImage(Op op) {
    switch (op) {
        case Op::ifoEqual: return 90017;
        case Op::ifoNotEqual: return 90021;
        case Op::ifoGrater: return 90015;
        case Op::ifoLess: return 90013;
        default: return -1;
    }
}

QString ConditionName(Op op) {
    switch (op) {
        case Op::ifoEqual: return QStringLiteral("=");
        case Op::ifoNotEqual: return QStringLiteral("<>");
        case Op::ifoLike: return QStringLiteral("Сод.");
        case Op::ifoNotLike: return QStringLiteral("Не сод.");
        case Op::ifoGrater: return QStringLiteral(">");
        case Op::ifoLess: return QStringLiteral("<");
        default: return {};
    }
}

bool IsLike(Op op) { return op == Op::ifoLike || op == Op::ifoNotLike; }

// The form a frame's owner lies in: the host's form when the owner floats in a panel of it.
QWidget* HostingForm(QWidget* owner) {
    // A floating dock widget is a window of its own, so window() can stop at the panel instead of
    // the form. The loop then climbs through the panel's parent, and again if that lies in another
    // floating panel. A null owner gives null.
    QWidget* form = owner ? owner->window() : nullptr;
    while (qobject_cast<QDockWidget*>(form) && form->parentWidget()) form = form->parentWidget()->window();
    return form;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The condition list

TInspectingFilterOp TConditionPickList::Condition(int row) const {
    // A row outside the list, such as -1 for no choice, gives ifoNone.
    if (row < 0 || row >= 4) return Op::ifoNone;
    return stringIFO ? kTextConditions[row] : kNumberConditions[row];
}

// The answer depends on stringIFO, which must be set first: ifoGrater is row 2 for a number column
// and -1 for a text column.
int TConditionPickList::RowOf(TInspectingFilterOp op) const {
    for (int row = 0; row < 4; ++row)
        if (Condition(row) == op) return row;
    return -1;
}

QString TConditionPickList::GetRowText(int row) { return ConditionName(Condition(row)); }

// The list has filled the row's background by its state.
void TConditionPickList::DrawRow(QPainter& canvas, int row, bool, const QRect& rect) {
    DrawFilterCondition(canvas, rect, Condition(row), images);
}

void DrawFilterCondition(QPainter& canvas, const QRect& rect, TInspectingFilterOp op,
                         const platform::TImageList* images) {
    // The margin is added here, so callers pass the whole cell rectangle.
    const int x = rect.left() + kCellMargin, y = rect.top() + kCellMargin;
    if (IsLike(op)) {
        // The painter is shared with the cells drawn after this one, so the bold font and the
        // colour are undone by restore.
        canvas.save();
        QFont bold = canvas.font();
        bold.setBold(true);
        canvas.setFont(bold);
        canvas.setPen(QColor(0, 0, 128));
        // QRect::right() is the last pixel inside, hence the + 1: a cell with left 10 and width 60
        // has right 69, x is 12, and the text gets 69 - 12 + 1 = 58 pixels.
        canvas.drawText(QRect(x, y, rect.right() - x + 1, rect.bottom() - y + 1), Qt::AlignLeft | Qt::AlignTop,
                        ConditionName(op));
        canvas.restore();
    } else if (const int image = ConditionImage(op); image >= 0 && images) {
        images->Draw(canvas, x, y, image);
    }
}

// The result is never empty. For "3; null; abc" it is 3 and 0: null counts as 0 in any letter
// case, and a part that is no number is left out. An empty text gives a single 0.
std::vector<double> ParseFilterNumbers(const QString& text) {
    std::vector<double> numbers;
    // A group separator read as such would make "1.500" of one locale 1500.
    QLocale user = QLocale::system();
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0) {
            numbers.push_back(0);
            continue;
        }
        bool ok = false;
        double value = user.toDouble(part, &ok);
        // The second try reads a decimal point where the user's locale has another separator:
        // "2.5" is refused there and read here as 2.5.
        if (!ok) value = QLocale::c().toDouble(part, &ok);
        if (ok) numbers.push_back(value);
    }
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

// ---------------------------------------------------------------------------------------------
// The frame

TRqFilterFrame::TRqFilterFrame(QWidget* owner, IKivoraKernel* k) : QWidget(owner), kernel(k) {
    setObjectName(QStringLiteral("RqFilterFrame"));
    resize(400, 250);
    // Without a kernel both images and valueSelector stay empty: conditions shown as images are
    // then not drawn, and value cells get no button.
    if (kernel) {
        QObject* list = nullptr;
        kernel->GetImageList(list, size16x16);
        images = dynamic_cast<const platform::TImageList*>(list);
        valueSelector = GetKernelComponent<IAvaluableValuesSelector>(kernel.Get(), "avaluable_values");
    }
    if (valueSelector) valueSelector->SetParentWindow(HostingForm(owner));

    grid = new TGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->SetColCount(3);
    // The heading and one row that stays blank while there are no conditions; UpdateFilter keeps
    // the same minimum.
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetDefaultRowHeight(18);
    grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected | goEditing |
                     goThumbTracking);
    grid->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState) { DrawCell(col, row, rect); };
    // Captions cannot be edited, nor can the blank row, for which ColumnOfRow gives -1.
    grid->OnCanEditText = [this](TGrid*, int col, int row, bool& canEdit) {
        canEdit = col != kCaptionCol && ColumnOfRow(row) >= 0;
    };
    grid->OnGetEditStyle = [this](TGrid*, int col, int row, TEditStyle& style) {
        if (ColumnOfRow(row) < 0) return;
        if (col == kConditionCol) style = TEditStyle::esPickList;
        // Without a value selector the button could not act.
        if (col == kValueCol && valueSelector) style = TEditStyle::esEllipsis;
    };
    grid->OnGetEditText = [this](TGrid*, int col, int row, QString& value) {
        if (col == kValueCol && ColumnOfRow(row) >= 0) value = GetText(ColumnOfRow(row));
    };
    grid->OnSetEditText = [this](TGrid*, int col, int row, const QString& value) {
        if (col == kValueCol) SetValueText(row, value);
    };
    // The viewer is the frame's own list, lent to the grid and prepared anew for the row's column
    // at each request.
    grid->OnGetPickListViewer = [this](TGrid*, int col, int row, TPickListViewer*& viewer) {
        if (col == kConditionCol && ColumnOfRow(row) >= 0) viewer = ConditionList(ColumnOfRow(row));
    };
    grid->OnPickListClick = [this](TGrid*, int index) { ConditionChosen(index); };
    grid->OnEditButtonClick = [this](TGrid*) { AppUi::RunGuarded([this] { SelectValues(); }); };
    // A double click opens the editor only on the value of a text column with a like condition; on
    // other cells this handler does nothing.
    connect(grid, &TGenericGrid::DblClick, this, [this] {
        const int column = ColumnOfRow(grid->Row());
        if (grid->Col() == kValueCol && column >= 0 && IsText(column) && IsLike(Entry(column).cnd))
            grid->SetEditorMode(true);
    });

    ApplyButton = new QPushButton(QStringLiteral("Применить"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    DropButton = new QPushButton(QStringLiteral("Сбросить"), this);
    DropButton->setObjectName(QStringLiteral("DropButton"));
    connect(ApplyButton, &QPushButton::clicked, this, [this] { AppUi::RunGuarded([this] { ApplyButtonClick(); }); });
    connect(DropButton, &QPushButton::clicked, this, [this] { AppUi::RunGuarded([this] { DropButtonClick(); }); });

    PopupMenu = new QMenu(this);
    AddTBXSubmenuItem = PopupMenu->addMenu(QStringLiteral("Добавить условие"));
    DeleteTBX = PopupMenu->addAction(QStringLiteral("Удалить условие"));
    ClearTBX = PopupMenu->addAction(QStringLiteral("Очистить"));
    // The submenu depends on which entries are unused at that moment, so it is filled when the
    // menu is about to open.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    connect(DeleteTBX, &QAction::triggered, this, [this] { DeleteTBXClick(); });
    connect(ClearTBX, &QAction::triggered, this, [this] { ClearTBXClick(); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid scrolls, and Qt reports the point in the coordinates of its viewport, so that is
    // what maps it to the screen.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(grid->viewport()->mapToGlobal(p)); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(DropButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
}

TRqFilterFrame::~TRqFilterFrame() = default;

int TRqFilterFrame::ColumnOfRow(int row) const {
    // Row 0 is the heading, so row 1 is the first condition. With columns {2, 5}, row 2 gives 5,
    // while rows 0 and 3 give -1, as does the blank row of an empty filter.
    const int index = row - 1;
    return index >= 0 && index < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(index)] : -1;
}

QString TRqFilterFrame::GetText(int column) const {
    const TInspectingFilterValue& entry = Entry(column);
    if (IsText(column)) return QString::fromStdString(entry.text);
    QStringList parts;
    for (double n : entry.number)
        parts << QString::fromStdString(callbacks_.prepareFilterNumberValue ? callbacks_.prepareFilterNumberValue(column, n)
                                                                            : std::string());
    // Joined with a semicolon, one of the separators ParseFilterNumbers splits at when the text is
    // edited and comes back.
    return parts.join(QStringLiteral("; "));
}

// Rebuilds the rows from the filter and puts the cursor on the given column's value. A column
// without a condition, or -1, puts it on row 1.
void TRqFilterFrame::UpdateFilter(int column) {
    // Closed while the old rows still hold: SetValueText finds its entry through columns, and a
    // value arriving after the rebuild could land on another entry.
    grid->SetEditorMode(false);
    columns.clear();
    unused.clear();
    // With conditions on entries 1 and 4 of six, columns becomes {1, 4} and unused {0, 2, 3, 5};
    // asking for column 4 then selects row 2.
    if (filter)
        for (size_t c = 0; c < filter->size(); ++c)
            ((*filter)[c].cnd != Op::ifoNone ? columns : unused).push_back(static_cast<int>(c));
    grid->SetRowCount(1 + std::max<int>(1, static_cast<int>(columns.size())));
    const auto at = std::find(columns.begin(), columns.end(), column);
    grid->SetCol(kValueCol);
    grid->SetRow(at == columns.end() ? 1 : 1 + static_cast<int>(at - columns.begin()));
    UpdateColumns();
    // Without conditions there is nothing to apply; DropButton stays enabled.
    ApplyButton->setEnabled(!columns.empty());
    grid->InvalidateGrid();
    grid->setFocus();
}

void TRqFilterFrame::UpdateColumns() {
    // Measuring needs the filter's size, so the flag is not set until there is a filter. After
    // that the caption and condition widths are left as they are, and only the value column
    // follows the frame's size.
    if (isColumnsUpdated || !filter) return;
    isColumnsUpdated = true;
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    // Unused entries are measured too, so the column is already wide enough when one of them gets
    // a condition.
    for (size_t c = 0; c < filter->size(); ++c)
        if (callbacks_.getColumnCaption)
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(
                                          callbacks_.getColumnCaption(static_cast<int>(c)))));
    // The caption's margins on both sides.
    grid->SetColWidths(kCaptionCol, widest + 2 * kCellMargin);
    grid->SetColWidths(kConditionCol, kConditionWidth);
    SizeValueColumn();
}

void TRqFilterFrame::SizeValueColumn() {
    // The value column takes what the other two leave, less 4 pixels: a viewport of 400 with
    // widths 120 and 60 gives 216. In a very narrow frame it stops at 0.
    grid->SetColWidths(kValueCol, std::max(0, grid->viewport()->width() - grid->GetColWidths(kCaptionCol) -
                                                  grid->GetColWidths(kConditionCol) - 4));
}

void TRqFilterFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has sized the grid by now.
    if (isColumnsUpdated) SizeValueColumn();
}

void TRqFilterFrame::DrawCell(int col, int row, const QRect& rect) {
    QPainter* p = grid->Canvas();
    if (!p) return;
    const QRect text = rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    if (row == 0) {
        static const char* const kHeaders[] = {"Столбец", "Условие", "Значение"};
        p->drawText(text, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(kHeaders[col]));
        return;
    }
    const int column = ColumnOfRow(row);
    // The row that stands in for an empty filter is left blank.
    if (column < 0) return;
    if (col == kCaptionCol) {
        const QString caption =
            QString::fromStdString(callbacks_.getColumnCaption ? callbacks_.getColumnCaption(column) : std::string());
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
    } else if (col == kConditionCol) {
        DrawFilterCondition(*p, rect, Entry(column).cnd, images);
    } else {
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GetText(column));
    }
}

void TRqFilterFrame::SetValueText(int row, const QString& value) {
    const int column = ColumnOfRow(row);
    if (column < 0) return;
    TInspectingFilterValue& entry = Entry(column);
    if (IsText(column) && IsLike(entry.cnd))
        entry.text = value.toStdString();
    else
        entry.number = ParseFilterNumbers(value);
    // Only this row is repainted, as a changed value does not move the entry to another row.
    grid->InvalidateRow(row);
}

TConditionPickList* TRqFilterFrame::ConditionList(int column) {
    if (!cndPickList) {
        cndPickList = std::make_unique<TConditionPickList>();
        cndPickList->images = images;
    }
    // The one list serves both kinds of column, so its kind is set before RowOf looks for the
    // current condition.
    cndPickList->stringIFO = IsText(column);
    cndPickList->ItemIndex = cndPickList->RowOf(Entry(column).cnd);
    return cndPickList.get();
}

void TRqFilterFrame::ConditionChosen(int index) {
    const int column = ColumnOfRow(grid->Row());
    if (column < 0 || !cndPickList) return;
    TInspectingFilterValue& entry = Entry(column);
    // The index is read with the stringIFO left by ConditionList for the row whose list was
    // opened. The list offers no empty condition, so the entry keeps its row and UpdateFilter is
    // not needed.
    entry.cnd = cndPickList->Condition(index);
    // Greater and less compare with one number, so of several the last is kept: {3, 7, 9} becomes
    // {9}.
    if ((entry.cnd == Op::ifoGrater || entry.cnd == Op::ifoLess) && entry.number.size() > 1)
        entry.number = {entry.number.back()};
    grid->InvalidateRow(grid->Row());
}

// Opens the selector with the entry's present values and takes over what was chosen there.
void TRqFilterFrame::SelectValues() {
    const int column = ColumnOfRow(grid->Row());
    if (column < 0 || !valueSelector) return;
    TInspectingFilterValue& entry = Entry(column);
    const bool text = IsText(column);
    TAvalRes values;
    if (text) {
        const QVariant v(QString::fromStdString(entry.text));
        values.push_back({v, v, 0});
    } else {
        for (double n : entry.number) {
            const double shown = callbacks_.getFilterNumberValue ? callbacks_.getFilterNumberValue(column, n) : n;
            values.push_back({shown, shown, shown});
        }
    }
    // Several values make sense only for a number that equals, or does not equal, one of them;
    // otherwise a single one is asked for.
    const bool multi = !text && (entry.cnd == Op::ifoEqual || entry.cnd == Op::ifoNotEqual);
    const QVariantList available = callbacks_.getAvailableValues ? callbacks_.getAvailableValues(column) : QVariantList();
    grid->SetEditorMode(false);
    // A refused selection leaves the entry as it was.
    if (!valueSelector->SelectFromValues(available, values, multi, 0, entry.dataType)) return;
    if (text) {
        // A text entry holds one text, so only the first value is used, and an empty selection
        // clears it.
        entry.text = values.empty() ? std::string() : VarText(values.front().value);
    } else {
        entry.number.clear();
        for (const TAvalResItem& item : values) entry.number.push_back(VarNumber(item.value));
    }
    grid->InvalidateGrid();
}

void TRqFilterFrame::PopupMenuPopup() {
    AddTBXSubmenuItem->clear();
    for (int column : unused) {
        const std::string caption = callbacks_.getColumnCaption ? callbacks_.getColumnCaption(column) : std::string();
        // An entry without a caption stands for no column the host shows.
        if (caption.empty()) continue;
        QAction* item = AddTBXSubmenuItem->addAction(QString::fromStdString(caption));
        item->setData(column);
        // The column is captured by value, because the loop variable is gone when the action
        // fires.
        connect(item, &QAction::triggered, this, [this, column] { AddColumn(column); });
    }
    AddTBXSubmenuItem->setEnabled(!AddTBXSubmenuItem->actions().isEmpty());
    AddTBXSubmenuItem->menuAction()->setEnabled(AddTBXSubmenuItem->isEnabled());
    DeleteTBX->setEnabled(!columns.empty());
}

void TRqFilterFrame::AddColumn(int column) {
    TInspectingFilterValue& entry = Entry(column);
    // Equality is the starting condition, which the host's callback may replace along with the
    // values. Both happen before UpdateFilter, which lists the entry only if its condition is set.
    entry.cnd = Op::ifoEqual;
    if (callbacks_.currentFilterValue) callbacks_.currentFilterValue(column, entry);
    UpdateFilter(column);
}

void TRqFilterFrame::DeleteTBXClick() {
    const int index = grid->Row() - 1;
    const int column = ColumnOfRow(grid->Row());
    if (column < 0) return;
    TInspectingFilterValue& entry = Entry(column);
    entry.cnd = Op::ifoNone;
    entry.number.clear();
    entry.text.clear();
    // The cursor moves to the condition above: with columns {1, 4, 6} and row 3 deleted, index is
    // 2 and column 4 is selected on row 2. Deleting the first row passes -1, which leads to row 1.
    UpdateFilter(index > 0 ? columns[static_cast<size_t>(index - 1)] : -1);
}

// This only empties the entries; the host is not told, unlike in DropButtonClick, which calls its
// clearFilter.
void TRqFilterFrame::ClearTBXClick() {
    if (!filter) return;
    for (TInspectingFilterValue& entry : *filter) {
        entry.cnd = Op::ifoNone;
        entry.number.clear();
        entry.text.clear();
    }
    UpdateFilter(-1);
}

void TRqFilterFrame::ApplyButtonClick() {
    // The editor is closed first, so that the host does not apply the filter while a cell is still
    // being edited.
    grid->SetEditorMode(false);
    if (callbacks_.applyFilter) callbacks_.applyFilter();
}

void TRqFilterFrame::DropButtonClick() {
    grid->SetEditorMode(false);
    // Read before the host clears the filter, since its row may be gone afterwards. UpdateFilter
    // returns to this column if it still has a condition.
    const int column = ColumnOfRow(grid->Row());
    if (callbacks_.clearFilter) callbacks_.clearFilter(false, -1);
    UpdateFilter(column);
}

// ---------------------------------------------------------------------------------------------
// The hosts' panel

TRqFilterFrame* ShowFilterPanel(QWidget* host, QPointer<TDockablePanel>& panel, PInspectingFilter filter,
                                const TRqFilterCallbacks& callbacks, int column) {
    QWidget* form = host->window();
    TRqFilterFrame* frame = nullptr;
    // The pointer is empty at the first call and again once the panel has been destroyed, so the
    // panel is then built anew. One that was merely closed is reused with its position and size.
    if (!panel) {
        panel = new TDockablePanel(QStringLiteral("Фильтр запросов"), host);
        panel->setObjectName(QStringLiteral("rqFilterPanel"));
        panel->setAllowedAreas(Qt::NoDockWidgetArea);
        panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
        panel->setFloating(true);
        // The panel is already floating here, so HostingForm climbs from it to the host's form,
        // which becomes the parent window of the value selector.
        frame = new TRqFilterFrame(panel);
        panel->setWidget(frame);
        const int title = panel->titleBarWidget() ? panel->titleBarWidget()->sizeHint().height() : 0;
        // The title bar's height is added so that the frame keeps its own: 250 with a title of 20
        // makes a panel of 270.
        panel->resize(frame->width(), frame->height() + title);
        const QRect at = form->geometry();
        // Centred across the form, with its lower edge at half the form's height: for a form at
        // top 100 with height 800, a panel of 270 starts at 100 + 400 - 270 = 230 and ends at 500.
        panel->move(at.left() + (at.width() - panel->width()) / 2, at.top() + at.height() / 2 - panel->height());
    } else {
        // A panel passed in must be one made above, because its widget is taken to be the frame.
        frame = qobject_cast<TRqFilterFrame*>(panel->widget());
    }
    // Callbacks and filter are replaced on a reused panel too. UpdateFilter comes last, as it
    // reads both, sizes the value column by the viewport and sets the focus, which needs the panel
    // shown.
    frame->SetCallbacks(callbacks);
    frame->SetFilter(filter);
    panel->show();
    panel->raise();
    frame->UpdateFilter(column);
    return frame;
}

TRqFilterFrame* ShowRequestFilterPanel(QWidget* host, QPointer<TDockablePanel>& panel, TRequestInspectorModel& model,
                                       int column, std::function<void(bool inForce)> applied) {
    const auto col = [](int c) { return static_cast<TInspectingColumn>(c); };
    const auto shown = [](int c) { return c >= 0 && c < static_cast<int>(kInspectingColumnCount); };
    TRqFilterCallbacks callbacks;
    // The callbacks hold the model by reference and stay in the frame after this function returns,
    // so the model must outlive their use; applied is copied into them.
    callbacks.currentFilterValue = [&model, col](int c, TInspectingFilterValue& entry) {
        const TInpectingList& list = model.Shown();
        // The current row can be -1 or beyond the shown list; the model is then asked without a
        // request.
        const bool has = model.current >= 0 && static_cast<size_t>(model.current) < list.Count();
        model.GetFilterValue(col(c), has ? list.GetInspecting(static_cast<size_t>(model.current)) : nullptr, entry);
    };
    callbacks.getAvailableValues = [&model, col](int c) {
        const std::vector<QVariant> values = model.GetAvailableValues(col(c));
        return QVariantList(values.begin(), values.end());
    };
    callbacks.applyFilter = [&model, applied] {
        model.ApplyFilter();
        // Called after the model has acted, so the host receives the new state of filterInForce.
        if (applied) applied(model.filterInForce);
    };
    callbacks.clearFilter = [&model, applied](bool clear, int itemNo) {
        model.ClearFilter(clear, itemNo);
        if (applied) applied(model.filterInForce);
    };
    callbacks.prepareFilterNumberValue = [&model, col](int c, double n) { return model.PrepareFilterNumberValue(col(c), n); };
    callbacks.getFilterNumberValue = [&model, col](int c, double n) { return model.GetFilterNumberValue(col(c), n); };
    // The range is checked before the cast to a column. An index outside it has an empty caption,
    // and PopupMenuPopup leaves such entries out of the menu.
    callbacks.getColumnCaption = [col, shown](int c) {
        return shown(c) ? TRequestInspectorModel::GetColumnCaption(col(c)) : std::string();
    };
    // The frame gets the address of the model's own filter, so edits change it at once, before
    // Apply is pressed.
    return ShowFilterPanel(host, panel, &model.filter, callbacks, column);
}

}  // namespace kiv
