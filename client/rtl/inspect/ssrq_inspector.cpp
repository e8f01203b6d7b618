/*
 * Shows server-side database requests in a sortable, filterable grid with the SQL of the current
 * row below it. Records live in all; filteredList holds pointers into it, and list points at
 * whichever of the two is shown. New data from the session, from content or from a file passes
 * through DoFilter, which picks the list and calls DoSort, which orders it, refreshes the grid and
 * restores the current row. The selection is kept by item number, and selChangeNo tells the timer
 * when the footer totals are out of date. Columns are addressed by enum value in tables and by
 * position in columnsOrder on the grid.
 */
#include "rtl/inspect/ssrq_inspector.h"

#include <QAction>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/files/PathDialogs.h"
#include "rtl/gui/find/find_panel.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/gui/images/ImageCache.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// Row 0 holds the captions, so list index i is shown in grid row i + 1.
constexpr int32_t kFixedRows = 1;
// The mark column 0 and the first four columns of columnsOrder.
constexpr int32_t kFixedCols = 5;
constexpr int32_t kRowHeight = 18;
constexpr int32_t kMarkColWidth = 10;
// Only the column count the grid starts with; NewColumnSet replaces it with the size of the chosen
// set plus the mark column.
constexpr int32_t kStartColumns = 13;
constexpr TImageSize kSmallList = size16x16, kLargeList = size24x24;
const char* const kCaption = "Инспектор запросов серверных модулей к СУБД";
const char* const kSrqlFilter = "Файл инспектора запросов к СУБД|*.srql";
// Text colour of a selected record that is not finished; unselected ones are drawn in gray.
const QColor kRunningSelected(245, 245, 245);

// The enum value is the index into the column table, the widths, the filter, the footer and the
// captions, so all of them have to follow the enum's order.
size_t Index(SSC c) { return static_cast<size_t>(c); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Ids are held as doubles. The 'f' format with no decimals writes 1234567890 in full, where a
// general format could switch to an exponent.
std::string Fixed(double v) { return QString::number(v, 'f', 0).toStdString(); }
std::string TimeText(double v) { return FormatDateTime("hh:nn:ss.zzz", v); }
bool IsNodeColumn(SSC c) {
    return c == SSC::sicModule || c == SSC::sicRqNode || c == SSC::sicUser || c == SSC::sicRqOwner ||
           c == SSC::sicNode;
}

// The id a record has in a node column.
double NodeColumnId(SSC column, const TSSInspecting& item) { return SSSortKey(column, item); }

}  // namespace

// The entries stand in enum order: width, alignment, and whether the column is filtered as text.
// The last flag decides if GetFilterValue stores a string with dataType 3 or a number.
const TSSColumnInfo& SSColumnInfo(TSSInspectingColumn column) {
    constexpr int L = Qt::AlignLeft, C = Qt::AlignHCenter, R = Qt::AlignRight;
    static const TSSColumnInfo kColumns[kSSInspectingColumnCount] = {
        {60, C, false},  {40, C, false}, {100, L, false}, {60, C, false}, {80, R, false},
        {150, R, false}, {100, L, false}, {100, R, false}, {150, R, false}, {60, R, false},
        {80, L, true},   {80, L, false}, {80, R, false},  {80, R, false}, {150, R, false},
        {80, R, false},  {200, L, true}, {65, L, true},   {19, L, true},  {80, R, false}};
    return kColumns[Index(column)];
}

// The order of the values is the order on screen. The request set leaves out 1 and 3 to 9, the
// session set leaves out 6 and 7, and the default has all twenty. Each set begins with 0, 18 and
// 17, so the leading columns stay the same.
std::vector<TSSInspectingColumn> SSColumnSet(TSSInspectingKind kind) {
    std::vector<int> values;
    switch (kind) {
        case TSSInspectingKind::ssikRequest: values = {0, 18, 17, 2, 10, 15, 11, 12, 13, 14, 16, 19}; break;
        case TSSInspectingKind::ssikSession:
            values = {0, 18, 17, 1, 3, 4, 8, 5, 9, 11, 12, 13, 2, 10, 15, 14, 16, 19};
            break;
        default: values = {0, 18, 17, 1, 3, 4, 6, 7, 8, 5, 9, 11, 12, 13, 2, 10, 15, 14, 16, 19};
    }
    std::vector<TSSInspectingColumn> set;
    for (int v : values) set.push_back(static_cast<SSC>(v));
    return set;
}

// One array for the whole process, so a width changed in one frame is used by another at its next
// UpdateGrid. It is indexed by column, not by position, which lets a width travel with a moved
// column.
std::array<int32_t, kSSInspectingColumnCount>& SSColumnWidths() {
    static std::array<int32_t, kSSInspectingColumnCount> widths = [] {
        std::array<int32_t, kSSInspectingColumnCount> w{};
        for (size_t i = 0; i < w.size(); ++i) w[i] = SSColumnInfo(static_cast<SSC>(i)).width;
        return w;
    }();
    return widths;
}

// The one source of cell text for drawing, text filters, searching, copying and the list of
// available values. The four columns in the first switch are answered before the zero test because
// a key of 0 may still have a text there.
std::string SSInspectingToText(TSSInspectingColumn column, const TSSInspecting& item) {
    const double key = SSSortKey(column, item);
    switch (column) {
        case SSC::sicComponentType: return SSChildTypeText(item.child.childType);
        case SSC::sicComment: return item.GetComments();
        case SSC::sicCtxType: return SSContextTypeText(item.root.contextType);
        case SSC::sicStatus: return SSStatusText(item.status);
        default: break;
    }
    // Request types 1 and 5 without a node are shown as "<root>"; without this line the zero test
    // below would leave the cell empty.
    if (column == SSC::sicRqNode && key == 0 && (item.root.requestType == 1 || item.root.requestType == 5))
        return "<root>";
    // Zero is shown as an empty cell, for ids as well as for times and counts.
    if (key == 0) return {};
    switch (column) {
        case SSC::sicItemNo: return std::to_string(item.itemNo);
        case SSC::sicRqType: return key == 9001 ? "Метка" : std::to_string(item.root.requestType);
        case SSC::sicRqCreated:
        case SSC::sicCreated: return TimeText(key);
        case SSC::sicTime:
        case SSC::sicExecuteTime: return GroupedNumber(key);
        case SSC::sicRecordCount: return std::to_string(item.recordCount);
        case SSC::sicModule:
        case SSC::sicRqNode:
        case SSC::sicUser:
        case SSC::sicSession:
        case SSC::sicRqOwner:
        case SSC::sicNode: return Fixed(key);
        default: return Fixed(key);
    }
}

// Tests one column's condition. Entries with ifoNone must be skipped by the caller, as DoFilter
// does, because both switches answer false for an operation they do not list.
bool SSFilterAccepts(const TInspectingFilterValue& entry, TSSInspectingColumn column, const TSSInspecting& item) {
    using Op = TInspectingFilterOp;
    if (entry.dataType == 3) {
        const QString value = Q(SSInspectingToText(column, item)), wanted = Q(entry.text);
        const bool equal = value.compare(wanted, Qt::CaseInsensitive) == 0;
        // An empty search text is contained in any string, so ifoLike then accepts each record and
        // ifoNotLike accepts none.
        const bool like = value.contains(wanted, Qt::CaseInsensitive);
        switch (entry.cnd) {
            case Op::ifoEqual: return equal;
            case Op::ifoNotEqual: return !equal;
            case Op::ifoLike: return like;
            case Op::ifoNotLike: return !like;
            default: return false;
        }
    }
    const double x = SSSortKey(column, item);
    // The number list is a set of alternatives. With 10 and 50 in it, a value of 20 passes
    // ifoGrater because it exceeds 10, and ifoLess because it is below 50. With an empty list
    // ifoNotEqual accepts the record and the other three reject it.
    const auto any = [&](auto pred) { return std::any_of(entry.number.begin(), entry.number.end(), pred); };
    switch (entry.cnd) {
        case Op::ifoEqual: return any([&](double n) { return x == n; });
        case Op::ifoNotEqual: return !any([&](double n) { return x == n; });
        case Op::ifoGrater: return any([&](double n) { return x > n; });
        case Op::ifoLess: return any([&](double n) { return x < n; });
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The grid

TssRqGrid::TssRqGrid(TSSRequestInspectorFrame* owner) : TInspectorGrid(owner, owner), form(owner) {
    SetColCount(kStartColumns);
    SetRowCount(kFixedRows + 1);
    SetFixedCols(kFixedCols);
    SetFixedRows(kFixedRows);
    // The caption row is twice as high as kRowHeight, 36 pixels, because gridDrawCell wraps long
    // captions.
    SetRowHeights(0, 2 * kRowHeight);
}

// ---------------------------------------------------------------------------------------------
// The find panel's check box

TFindCheckbox::TFindCheckbox(TSSRequestInspectorFrame* owner, const QString& text, QWidget* parent)
    : QCheckBox(text, parent), form(owner) {}

// TakesEscapeOverride is asked first, and an event it takes does not reach QCheckBox.
// keyPressEvent below depends on Escape arriving as an ordinary key press.
bool TFindCheckbox::event(QEvent* event) { return TakesEscapeOverride(event) || QCheckBox::event(event); }

// Lets the box behave as part of the find panel: Enter starts the search and Escape returns to the
// grid. Other keys, such as the space bar, keep their check box meaning.
void TFindCheckbox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        form->FindDialogFind();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        form->grid->setFocus();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The frame

TSSRequestInspectorFrame::TSSRequestInspectorFrame(QWidget* owner, ComPtr<IKivoraKernel> k)
    : QFrame(owner), kernel(std::move(k)), filter(kSSInspectingColumnCount) {
    setObjectName("TSSRequestInspectorFrame");
    // 1. The tree and the image lists.
    ssArgs.contextType = -1;
    // The frame can be built without a kernel. It then has no images, tree or SQL editor, and
    // UpdateData and UpdateFromContent return at once.
    if (IKivoraKernel* kk = kernel.Get()) {
        try {
            treeManipulator = GetKernelComponent<ITreeManipulator>(kk, "metabase");
        } catch (const std::exception&) {
            // Without the tree the node columns show their ids.
        }
        kk->GetImageList(images, kSmallList);
        kk->GetImageList(bigImages, kLargeList);
    }

    Toolbar = NewInspectorToolbar(this);
    // Images come from the large list unless another is passed; InspectingCountButton takes its
    // image from the small one.
    auto tool = [&](const char* name, const char* caption, int image, QObject* imageList = nullptr) {
        return AddToolbarItem(Toolbar, name, caption, imageList ? imageList : bigImages, image);
    };
    OpenButton = tool("OpenButton", "Загрузить из файла", 403);
    SaveButton = tool("SaveButton", "Сохранить в файл", 117);
    Toolbar->addSeparator();
    RefreshButton = tool("RefreshButton", "Обновить", 2204);
    ClearButton = tool("ClearButton", "Очистить", 2607);
    DataFilterButton = tool("DataFilterButton", "Показывать только запросы к данным", 2152);
    EmptyTimeFilter = tool("EmptyTimeFilter", "Скрыть запросы с нулевым временем", 205);
    // Their check marks are set from dataRqFilter and emptyRqFilter by TimerTimer.
    for (QAction* a : {DataFilterButton, EmptyTimeFilter}) a->setCheckable(true);
    Toolbar->addSeparator();
    FilterButton = tool("FilterButton", "Фильтр по текущему значению столбца", 2155);
    CancelFilterButton = tool("CancelFilterButton", "Отменить фильтр", 2156);
    CancelFilterButton->setEnabled(false);
    Toolbar->addSeparator();
    SqlConsoleButton = tool("SqlConsoleButton", "Перейти к консоли sql", 116);
    RunFilterNodeButton = tool("RunFilterNodeButton", "Запуск данных", 113);
    ParamsButton = tool("ParamsButton", "Дополнительная информация о запросе", 9044);
    InspectingCountButton = tool("InspectingCountButton", "Задать количество отслеживаемых запросов", 11, images);
    HelpButton = tool("HelpButton", "Справка по запросам", 2210);
    for (QAction* a :
         {ClearButton, DataFilterButton, EmptyTimeFilter, RunFilterNodeButton, InspectingCountButton, HelpButton})
        a->setVisible(false);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    auto item = [&](const char* name, const char* caption, int image = -1) {
        return AddPopupItem(PopupMenu, name, caption, images, image);
    };
    miGoto = item("miGoto", "Перейти");
    miGotoDatasource = item("miGotoDatasource", "Перейти к источнику");
    miFind = item("miFind", "Найти");
    miGotoNode = item("miGotoNode", "Найти узел");
    ShowMetadataButton = item("ShowMetadataButton", "Загрузить информацию об узлах", 7200);
    PopupMenu->addSeparator();
    FilterTBX = item("FilterTBX", "Фильтр по столбцу", 2155);
    FilterTBX->setCheckable(true);
    CancelFilterTBX = item("CancelFilterTBX", "Отменить фильтр", 2156);
    PopupMenu->addSeparator();
    miCopy = item("miCopy", "Копировать", 102);
    miSelectAll = item("miSelectAll", "Выделить все");
    miDeselect = item("miDeselect", "Сбросить выделение");
    CancelSortTBX = item("CancelSortTBX", "Сбросить сортировку");
    PopupMenu->addSeparator();
    miParams = item("miParams", "Дополнительная информация", 1001);
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });

    // Sends each toolbar and menu command through RunGuarded, since Qt does not support an
    // exception that leaves a slot. A new command should be connected through this helper too.
    auto on = [this](QAction* a, void (TSSRequestInspectorFrame::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { AppUi::RunGuarded([&] { (this->*handler)(); }); });
    };
    on(OpenButton, &TSSRequestInspectorFrame::OpenButtonClick);
    on(SaveButton, &TSSRequestInspectorFrame::SaveButtonClick);
    on(RefreshButton, &TSSRequestInspectorFrame::RefreshButtonClick);
    on(ClearButton, &TSSRequestInspectorFrame::ClearButtonClick);
    on(DataFilterButton, &TSSRequestInspectorFrame::DataFilterButtonClick);
    on(EmptyTimeFilter, &TSSRequestInspectorFrame::EmptyTimeFilterClick);
    on(FilterButton, &TSSRequestInspectorFrame::FilterButtonClick);
    // Qt flips the check mark of this item when it is triggered. PopupMenuPopup sets it again from
    // the filter itself before the menu is next shown.
    on(FilterTBX, &TSSRequestInspectorFrame::FilterButtonClick);
    on(CancelFilterButton, &TSSRequestInspectorFrame::CancelFilterButtonClick);
    on(CancelFilterTBX, &TSSRequestInspectorFrame::CancelFilterButtonClick);
    on(SqlConsoleButton, &TSSRequestInspectorFrame::SqlConsoleButtonClick);
    on(ParamsButton, &TSSRequestInspectorFrame::ParamsButtonClick);
    on(miParams, &TSSRequestInspectorFrame::ParamsButtonClick);
    on(miGoto, &TSSRequestInspectorFrame::miGotoClick);
    on(miGotoDatasource, &TSSRequestInspectorFrame::miGotoDatasourceClick);
    on(miFind, &TSSRequestInspectorFrame::ShowFind);
    on(miGotoNode, &TSSRequestInspectorFrame::miGotoNodeClick);
    on(ShowMetadataButton, &TSSRequestInspectorFrame::ShowMetadataButtonClick);
    on(miCopy, &TSSRequestInspectorFrame::miCopyClick);
    on(miSelectAll, &TSSRequestInspectorFrame::SelectAll);
    on(miDeselect, &TSSRequestInspectorFrame::miDeselectClick);
    on(CancelSortTBX, &TSSRequestInspectorFrame::CancelSortTBXClick);

    // The grid over the SQL view.
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName("Splitter");
    grid = new TssRqGrid(this);
    SqlPanel = new QWidget(Splitter);
    SqlPanel->setObjectName("SqlPanel");
    auto* sqlLayout = new QVBoxLayout(SqlPanel);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    Splitter->addWidget(grid);
    // SqlPanel was created as a child of the splitter and so was already in it. Adding it again
    // after the grid moves it below, which makes index 0 the grid and index 1 the panel for the
    // stretch factors.
    Splitter->addWidget(SqlPanel);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);

    // 2. The script editor of SQL texts fills the panel.
    if (IKivoraKernel* kk = kernel.Get()) {
        try {
            scriptManager = GetKernelComponent<IScriptManager>(kk, "script_manager");
        } catch (const std::exception&) {
            // Without the component the statements show in no view.
        }
    }
    // scriptManager and scriptEditor may both stay null; CurrentChanged and DetailsText test for
    // that before using them.
    if (scriptManager) {
        scriptManager->CreateScriptEditor(stSqlAnsi, SqlPanel, scriptEditor);
        if (scriptEditor) {
            scriptEditor->SetReadOnly(true);
            if (QWidget* control = scriptEditor->GetControl()) sqlLayout->addWidget(control);
        }
    }

    // 3. The lists, the clock pair and the footer's timer.
    tickDateTime = LocalNow();
    tickTime = GetTickCount();
    Timer = new QTimer(this);
    // Footer totals are recomputed at most four times a second, however many selection changes
    // fall into one interval.
    Timer->setInterval(250);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    // 4. The find panel with "поиск в sql" above its case box, at the left of its upward option.
    _findPanel = new TFindPanel(grid);
    _findPanel->OnFind = [this](TFindPanel*) { AppUi::RunGuarded([this] { FindDialogFind(); }); };
    _cbFindInSql = new TFindCheckbox(this, QStringLiteral("поиск в sql"), _findPanel);
    _cbFindInSql->setObjectName("_cbFindInSql");
    // The new box goes directly above the case box: with that one at top 40 and height 17 it
    // starts at 40 - 17 - 2 = 21. The maximum with 0 keeps it inside the panel, and its width
    // reaches to the upward option if there is room.
    const QRect caseBox = _findPanel->cbCaseSensitive->geometry();
    _cbFindInSql->setGeometry(caseBox.left(), std::max(caseBox.top() - caseBox.height() - 2, 0),
                              std::max(_findPanel->rbUp->geometry().left() - caseBox.left(), caseBox.width()),
                              caseBox.height());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar);
    layout->addWidget(Splitter, 1);
    grid->OnSelectedCell = [this](TGrid*) { CurrentChanged(); };
    UpdateGrid();
    // UpdateGrid sets widths from column 1 on, so the mark column gets its width here.
    grid->SetColWidths(0, kMarkColWidth);
}

TSSRequestInspectorFrame::~TSSRequestInspectorFrame() {
    // A tick during the destruction would touch the grid, so the timer stops before the grid is
    // deleted.
    Timer->stop();
    // The grid tells the frame of its focus while it goes: it goes while the frame is whole.
    delete grid;
}

void TSSRequestInspectorFrame::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    emit CaptionChanged(caption);
}

// Besides reporting the error this resets ssik; both callers then set their own kind to ssikAll as
// well, which brings back the full column set.
void TSSRequestInspectorFrame::ShowFailure(const std::exception& e) {
    AppUi::AlertError(e.what());
    ssik = TSSInspectingKind::ssikAll;
}

// Any kind other than request or session gets the full set. The grid has one column more than
// columnsOrder for the marks. The selection is dropped, and selChangeNo is raised so that the
// footer follows.
void TSSRequestInspectorFrame::NewColumnSet(TSSInspectingKind kind) {
    columnsOrder = SSColumnSet(kind == TSSInspectingKind::ssikRequest || kind == TSSInspectingKind::ssikSession
                                   ? kind
                                   : TSSInspectingKind::ssikAll);
    ssicSet.clear();
    for (SSC c : columnsOrder) ssicSet.insert(static_cast<int>(c));
    grid->SetColCount(static_cast<int32_t>(columnsOrder.size()) + 1);
    selectedRq.clear();
    ++selChangeNo;
}

// Without a scope the result is ssikDefault, whatever kind was passed. To the callers this means
// keeping the columns and the filter, and ssArgs still holds the previous scope, so the same data
// is asked for again.
TSSInspectingKind TSSRequestInspectorFrame::TakeScope(const TSSRqArgs* scope, TSSInspectingKind kind) {
    if (!scope) return TSSInspectingKind::ssikDefault;
    ssArgs = *scope;
    ssik = kind;
    return kind;
}

void TSSRequestInspectorFrame::UpdateData(const TSSRqArgs* scope, TSSInspectingKind kind) {
    if (!kernel) return;
    kind = TakeScope(scope, kind);
    // Read before the records are replaced, because it looks at the current row. A result of -1 is
    // raised to 0: DoFilter would take a negative number as a request to look up the current row
    // again, this time in the new list, while 0 matches no row and leads to the first one.
    const int64_t keep = std::max<int64_t>(RememberItemNo(), 0);
    try {
        ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
        if (!session) throw Exception("Нет соединения с сервером");
        // Received into a local list, so if the session or the query fails the old records remain
        // in place and are shown with the full column set.
        TSSInpectingList received = QuerySSInspectings(*session, ssArgs);
        std::string prefix = kernel->GetCaptionPrefix();
        // nameTempl becomes the start of the file name proposed by SaveButtonClick, hence no
        // spaces.
        std::replace(prefix.begin(), prefix.end(), ' ', '_');
        nameTempl = prefix;
        SetCaption(QString::fromUtf8(kCaption));
        // The filtered list points into the records that go.
        filteredList.Clear();
        list = &all;
        all = std::move(received);
    } catch (const std::exception& e) {
        ShowFailure(e);
        kind = TSSInspectingKind::ssikAll;
    }
    // A new scope, or a failure, rebuilds the columns and clears the filter. A plain refresh keeps
    // both and continues below.
    if (kind != TSSInspectingKind::ssikDefault) {
        NewColumnSet(kind);
        _fileMode = false;
        ClearFilter(true, keep);
        SaveButton->setEnabled(true);
        return;
    }
    DoFilter(keep);
    // The clamp keeps the current column off the mark column and inside the grid; the current row
    // becomes the first data row.
    grid->MoveCurrent(std::clamp(grid->Col(), 1, grid->ColCount() - 1), kFixedRows, true, true);
}

// Like UpdateData, but the records come from bytes already at hand and no session is asked. The
// frame then counts as showing a file, and SaveButton is disabled.
void TSSRequestInspectorFrame::UpdateFromContent(const TSSRqArgs* scope, TSSInspectingKind kind,
                                                 const std::string& fileName, std::span<const uint8_t> content) {
    if (!kernel) return;
    kind = TakeScope(scope, kind);
    const int64_t keep = std::max<int64_t>(RememberItemNo(), 0);
    try {
        // Both steps come before the parsing: filteredList points into all, which is about to
        // change, so nothing may go on showing the old pointers.
        filteredList.Clear();
        list = &all;
        UpdateSSInspectingsFromContent(content, ssArgs, all);
        SetCaption(QString::fromUtf8(kCaption) + " - " + Q(fileName));
    } catch (const std::exception& e) {
        ShowFailure(e);
        kind = TSSInspectingKind::ssikAll;
    }
    if (kind != TSSInspectingKind::ssikDefault) {
        NewColumnSet(kind);
        ClearFilter(true, keep);
    } else {
        DoFilter(keep);
    }
    _fileMode = true;
    SaveButton->setEnabled(false);
}

// Replaces the records by those of a file and keeps the current column set. An exception from the
// load goes on to the caller, and the caption is still the old one then because it is set last.
void TSSRequestInspectorFrame::LoadFromFile(const std::string& fileName) {
    // Makes all the shown list and empties filteredList before the records it points to are
    // replaced.
    ClearFilter(true, -1);
    LoadSrqlFile(fileName, all);
    _fileMode = true;
    // The selection is a set of item numbers, and the old numbers could match unrelated records of
    // the new file.
    selectedRq.clear();
    ++selChangeNo;
    DoFilter(-1);
    grid->MoveCurrent(1, kFixedRows, true, true);
    SetCaption(QString::fromUtf8(kCaption) + " - " + Q(fileName));
    SaveButton->setEnabled(false);
}

// Saves from the shown list, so records hidden by the filter are left out. The last argument of
// SavedSSInspectings tells it whether there is a selection to respect.
void TSSRequestInspectorFrame::SaveToFile(const std::string& fileName) {
    const std::vector<const TSSInspecting*> records = SavedSSInspectings(
        *list, [this](int64_t itemNo) { return selectedRq.count(itemNo) > 0; }, !selectedRq.empty());
    // The session pointer comes from a temporary ComPtr that lives until the end of this
    // statement, long enough for the call. It must not be stored.
    SaveSrqlFile(fileName, records, SrqlReadmeOf(kernel ? kernel->GetKivoraSession().Get() : nullptr, LocalNow()));
}

// Does not empty the list itself: it runs the same UpdateData call as the refresh button.
void TSSRequestInspectorFrame::ClearData() { UpdateData(); }

void TSSRequestInspectorFrame::SetRequestFilter(TRequestFilter value) {
    _requestFilter = std::move(value);
    const bool none = !_requestFilter;
    // Setting a request filter hides both buttons and removing it shows them again, except that a
    // slave frame does not get OpenButton back. The slave_ test makes this independent of the
    // order in which InitAsSlaveFrame and this method are called.
    for (QAction* a : {OpenButton, RefreshButton}) a->setVisible(none && !(slave_ && a == OpenButton));
}

void TSSRequestInspectorFrame::InitAsSlaveFrame() {
    slave_ = true;
    for (QAction* a : {OpenButton, ClearButton, InspectingCountButton, HelpButton}) a->setVisible(false);
}

// Brings the grid in line with list and columnsOrder. An empty list still gets one data row, a
// blank one for which RowItem returns null.
void TSSRequestInspectorFrame::UpdateGrid() {
    grid->SetRowCount(kFixedRows + std::max<int32_t>(static_cast<int32_t>(list->Count()), 1));
    // Marks the width changes below as the program's own, so that they can be told from columns
    // resized by the user.
    grid->settingWidths_ = true;
    for (int32_t c = 1; c < grid->ColCount(); ++c)
        grid->SetColWidths(c, SSColumnWidths()[Index(GridColToInspecting(c))]);
    grid->settingWidths_ = false;
    CurrentChanged();
    grid->viewport()->update();
    grid->InvalidateFooter();
}

// index counts from 0 in the shown list and is not a grid row. A negative gridCol asks for the SQL
// text, which FindDialogFind uses. An index outside the list gives an empty string.
std::string TSSRequestInspectorFrame::GetText(int32_t gridCol, int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= list->Count()) return {};
    const TSSInspecting& item = *list->GetInspecting(static_cast<size_t>(index));
    if (gridCol < 0) return item.sql;
    return SSInspectingToText(GridColToInspecting(gridCol), item);
}

// Grid column 1 is the first entry of columnsOrder. Column 0 is treated as column 1, and a column
// past the end gives sicItemNo, so callers get a valid column even before a column set has been
// chosen.
TSSInspectingColumn TSSRequestInspectorFrame::GridColToInspecting(int32_t gridCol) const {
    const size_t at = static_cast<size_t>(std::max(gridCol, 1) - 1);
    return at < columnsOrder.size() ? columnsOrder[at] : SSC::sicItemNo;
}

// The reverse of GridColToInspecting, with -1 for a column that the current set does not contain.
int32_t TSSRequestInspectorFrame::InspectingToGridCol(TSSInspectingColumn column) const {
    const auto at = std::find(columnsOrder.begin(), columnsOrder.end(), column);
    return at == columnsOrder.end() ? -1 : static_cast<int32_t>(at - columnsOrder.begin()) + 1;
}

// Null for the caption row, for the blank row of an empty list and for rows past the end, so
// callers have to test the result. The pointer is good only until the records are replaced.
const TSSInspecting* TSSRequestInspectorFrame::RowItem(int32_t gridRow) const {
    const int32_t index = gridRow - kFixedRows;
    return index >= 0 && static_cast<size_t>(index) < list->Count() ? list->GetInspecting(static_cast<size_t>(index))
                                                                     : nullptr;
}

// With orAll set, an empty selection counts as everything being selected; drawing passes false so
// that no row is marked then.
bool TSSRequestInspectorFrame::IsSelected(int32_t gridRow, bool orAll) const {
    if (orAll && selectedRq.empty()) return true;
    const TSSInspecting* item = RowItem(gridRow);
    return item && selectedRq.count(item->itemNo) > 0;
}

void TSSRequestInspectorFrame::ToggleSelect(int32_t gridRow) {
    const TSSInspecting* item = RowItem(gridRow);
    if (!item) return;
    // erase returns 0 when the number was not in the set, and in that case it is inserted.
    if (!selectedRq.erase(item->itemNo)) selectedRq.insert(item->itemNo);
    ++selChangeNo;
    grid->viewport()->update();
}

// Adds the records of the shown list. Selected records hidden by the filter stay selected.
void TSSRequestInspectorFrame::SelectAll() {
    for (size_t i = 0; i < list->Count(); ++i) selectedRq.insert(list->GetInspecting(i)->itemNo);
    ++selChangeNo;
    grid->viewport()->update();
}

void TSSRequestInspectorFrame::miDeselectClick() {
    selectedRq.clear();
    ++selChangeNo;
    grid->viewport()->update();
}

// A number of 0 or more is passed through. A negative one stands for the record in the current
// row, and -1 comes back if there is none.
int64_t TSSRequestInspectorFrame::RememberItemNo(int64_t itemNo) const {
    if (itemNo >= 0) return itemNo;
    const TSSInspecting* item = RowItem(grid->Row());
    return item ? item->itemNo : -1;
}

// Guards the commands that open tree nodes, data sources and the SQL console. A null kernel gives
// false, so those commands need no test of their own before they use it.
bool TSSRequestInspectorFrame::IsFullAccess(IKivoraKernel* k) const { return k && k->GetUserUiSettings().adminRole; }

// Date-times count in days, and 86400000 is the number of milliseconds in one: a tick 43200000
// after tickTime lies half a day after tickDateTime.
double TSSRequestInspectorFrame::TickToDateTime(int64_t tick) const {
    return tickDateTime + static_cast<double>(tick - tickTime) / 86400000.0;
}

// The conversion to a whole number cuts the fraction off, so a round trip through TickToDateTime
// may differ by a millisecond.
int64_t TSSRequestInspectorFrame::DateTimeToTick(double dateTime) const {
    return static_cast<int64_t>((dateTime - tickDateTime) * 86400000.0) + tickTime;
}

// ---------------------------------------------------------------------------------------------
// Sorting and filtering

void TSSRequestInspectorFrame::DoSort(int64_t itemNo, bool noScroll) {
    if (list->Count() == 0) {
        UpdateGrid();
        return;
    }
    // Looked up before sorting, because afterwards the current row holds another record. If the
    // remembered record is not in the list, for example because the filter removed it, the first
    // data row becomes current.
    const int64_t keep = RememberItemNo(itemNo);
    list->Sort(sortList);
    int32_t row = kFixedRows;
    if (keep >= 1)
        for (size_t i = 0; i < list->Count(); ++i)
            if (list->GetInspecting(i)->itemNo == keep) row = kFixedRows + static_cast<int32_t>(i);
    UpdateGrid();
    grid->MoveCurrent(std::clamp(grid->Col(), 1, grid->ColCount() - 1), row, !noScroll, true);
    grid->viewport()->update();
}

// A plain click sorts by this column alone and flips the direction if the column was already a
// key. With Shift the other keys stay: the column is added as the last key or flipped in its
// place. With keys A and B, a plain click on B leaves B alone, reversed.
void TSSRequestInspectorFrame::HeaderClick(int32_t gridCol, bool shift) {
    const SSC column = GridColToInspecting(gridCol);
    auto key = std::find_if(sortList.begin(), sortList.end(), [&](const TSSInspectingSort& s) { return s.col == column; });
    if (shift) {
        if (key != sortList.end())
            key->reverse = !key->reverse;
        else
            sortList.push_back({column, false});
    } else if (key != sortList.end()) {
        // The new one-element list is built before the assignment drops the old elements, so key
        // may still be read here.
        sortList = {{column, !key->reverse}};
    } else {
        sortList = {{column, false}};
    }
    DoSort(-1);
}

void TSSRequestInspectorFrame::CancelSortTBXClick() {
    sortList.clear();
    DoSort(-1);
}

// Enabling CancelFilterButton is what switches the filter on, since DoFilter reads the button's
// state. It therefore has to come first.
void TSSRequestInspectorFrame::ApplyFilter() {
    CancelFilterButton->setEnabled(true);
    DoFilter(RememberItemNo());
}

void TSSRequestInspectorFrame::DoFilter(int64_t itemNo) {
    // Taken before filteredList is cleared, because list may point at it and the current row would
    // then find no record.
    const int64_t keep = RememberItemNo(itemNo);
    filteredList.Clear();
    const bool any = std::any_of(filter.begin(), filter.end(),
                                 [](const TInspectingFilterValue& e) { return e.cnd != TInspectingFilterOp::ifoNone; });
    // Two things switch filtering off: no column has a condition, or CancelFilterButton is
    // disabled. The second case lets ClearFilter(false, ...) show everything while the conditions
    // are kept for later.
    if (!any || !CancelFilterButton->isEnabled()) {
        list = &all;
        CancelFilterButton->setEnabled(false);
    } else {
        // A record has to meet the condition of each column that has one, and the inner loop stops
        // at the first that fails. The test runs over all, not the previous result, so a relaxed
        // filter brings records back.
        for (size_t i = 0; i < all.Count(); ++i) {
            TSSInspecting* item = all.GetInspecting(i);
            bool passes = true;
            for (size_t c = 0; c < filter.size() && passes; ++c)
                if (filter[c].cnd != TInspectingFilterOp::ifoNone)
                    passes = SSFilterAccepts(filter[c], static_cast<SSC>(c), *item);
            if (passes) filteredList.Add(item);
        }
        list = &filteredList;
    }
    // The footer sums the shown list, so a changed filter makes the totals out of date even if the
    // selection is the same.
    ++selChangeNo;
    DoSort(keep);
}

// With clear the conditions are erased; without it they stay in the vector but no longer apply
// until ApplyFilter enables the button again.
void TSSRequestInspectorFrame::ClearFilter(bool clear, int64_t itemNo) {
    if (clear)
        for (TInspectingFilterValue& e : filter) e = TInspectingFilterValue{};
    CancelFilterButton->setEnabled(false);
    DoFilter(itemNo);
}

// Takes the value of a record over into the column's condition. For equal and not equal the
// numbers add up: 10 followed by 25 gives both. For the other operations the new number replaces
// the old one. Text columns hold a single text, and a number already present is not added twice.
void TSSRequestInspectorFrame::GetFilterValue(TSSInspectingColumn column, const TSSInspecting& item) {
    TInspectingFilterValue& entry = filter[Index(column)];
    const bool keepNumbers = entry.cnd == TInspectingFilterOp::ifoEqual || entry.cnd == TInspectingFilterOp::ifoNotEqual;
    entry.dataType = 0;
    entry.text.clear();
    if (!keepNumbers) entry.number.clear();
    if (SSColumnInfo(column).text) {
        entry.dataType = 3;
        entry.text = SSInspectingToText(column, item);
        return;
    }
    const double value = SSSortKey(column, item);
    if (std::find(entry.number.begin(), entry.number.end(), value) == entry.number.end()) entry.number.push_back(value);
}

// Connects the filter panel to the frame. The panel's column numbers are enum values, not grid
// positions. The callbacks hold a plain this pointer, so they must not be called after the frame
// is gone.
TRqFilterCallbacks TSSRequestInspectorFrame::FilterCallbacks() {
    TRqFilterCallbacks callbacks;
    callbacks.currentFilterValue = [this](int column, TInspectingFilterValue& entry) {
        const SSC c = static_cast<SSC>(column);
        // With a current record the value goes into filter[c], the same vector that
        // FilterButtonClick hands to the panel. Without one only the data type of entry is set.
        if (const TSSInspecting* item = RowItem(grid->Row())) {
            GetFilterValue(c, *item);
        } else {
            entry.dataType = SSColumnInfo(c).text ? 3 : 0;
        }
    };
    callbacks.getAvailableValues = [this](int column) { return GetAvailableValues(column); };
    callbacks.applyFilter = [this] { ApplyFilter(); };
    callbacks.clearFilter = [this](bool clear, int itemNo) { ClearFilter(clear, itemNo); };
    callbacks.prepareFilterNumberValue = [this](int column, double n) { return PrepareFilterNumberValue(column, n); };
    callbacks.getFilterNumberValue = [](int, double n) { return n; };
    callbacks.getColumnCaption = [](int column) { return std::string(SSRQ_COL_CAPTIONS[column]); };
    return callbacks;
}

// Collects the distinct values of a column from all records, not just the filtered ones, so a
// value that is filtered out can be chosen again. They stand in order of first appearance.
QVariantList TSSRequestInspectorFrame::GetAvailableValues(int column) const {
    const SSC c = static_cast<SSC>(column);
    QVariantList values;
    for (size_t i = 0; i < all.Count(); ++i) {
        const TSSInspecting& item = *all.GetInspecting(i);
        QVariant value;
        if (SSColumnInfo(c).text) {
            value = Q(SSInspectingToText(c, item));
        } else {
            const double n = SSSortKey(c, item);
            // A zero becomes an empty QVariant, in line with the empty cell the grid shows for it.
            value = n == 0 ? QVariant() : QVariant(n);
        }
        if (!values.contains(value)) values.push_back(value);
    }
    return values;
}

std::string TSSRequestInspectorFrame::PrepareFilterNumberValue(int column, double number) const {
    const SSC c = static_cast<SSC>(column);
    return c == SSC::sicRqCreated || c == SSC::sicCreated ? TimeText(number) : Fixed(number);
}

void TSSRequestInspectorFrame::FilterButtonClick() {
    const int32_t col = std::max(grid->Col(), 1);
    const SSC column = GridColToInspecting(col);
    TInspectingFilterValue& entry = filter[Index(column)];
    // A column without a condition starts with equal and an empty number list. The numbers have to
    // be cleared here because GetFilterValue keeps them for equal. Pressing the button again on
    // another row adds that row's number as a further alternative.
    if (entry.cnd == TInspectingFilterOp::ifoNone) {
        entry.cnd = TInspectingFilterOp::ifoEqual;
        entry.number.clear();
    }
    if (const TSSInspecting* item = RowItem(grid->Row())) GetFilterValue(column, *item);
    // Only opens the panel; the records are filtered when the panel calls applyFilter.
    rqFilter = ShowFilterPanel(this, rqFilterPanel, &filter, FilterCallbacks(), static_cast<int>(column));
}

void TSSRequestInspectorFrame::CancelFilterButtonClick() {
    ClearFilter(true, RememberItemNo());
    if (rqFilterPanel) rqFilterPanel->hide();
    grid->setFocus();
}

// The two toggles flip their states and filter again; no rule of the frame reads them.
void TSSRequestInspectorFrame::DataFilterButtonClick() {
    dataRqFilter = !dataRqFilter;
    DoFilter(-1);
}

void TSSRequestInspectorFrame::EmptyTimeFilterClick() {
    emptyRqFilter = !emptyRqFilter;
    DoFilter(-1);
}

// Totals the selected records, or all shown ones if nothing is selected. A selected record that
// the filter hides is not counted, since the loop runs over list.
void TSSRequestInspectorFrame::UpdateFooter() {
    double count = 0, time = 0, records = 0, execute = 0;
    for (size_t i = 0; i < list->Count(); ++i) {
        const TSSInspecting& item = *list->GetInspecting(i);
        if (!selectedRq.empty() && !selectedRq.count(item.itemNo)) continue;
        ++count;
        time += item.closeTime;
        records += static_cast<double>(item.recordCount);
        execute += item.executeTime;
    }
    // Cleared first because only four columns get a total; the others must stay empty.
    for (QString& text : footer) text.clear();
    footer[Index(SSC::sicItemNo)] = QString::number(count, 'f', 0);
    footer[Index(SSC::sicTime)] = Q(GroupedNumber(time));
    footer[Index(SSC::sicRecordCount)] = Q(GroupedNumber(records));
    footer[Index(SSC::sicExecuteTime)] = Q(GroupedNumber(execute));
}

void TSSRequestInspectorFrame::TimerTimer() {
    // selChangeNo is raised by each change of the selection or the shown list. Comparing numbers
    // lets many changes be settled by one pass over the records.
    if (footerChangeNo_ != selChangeNo) {
        footerChangeNo_ = selChangeNo;
        UpdateFooter();
        grid->InvalidateFooter();
    }
    DataFilterButton->setChecked(dataRqFilter);
    EmptyTimeFilter->setChecked(emptyRqFilter);
    if (rqFilter) rqFilter->DropButton->setEnabled(CancelFilterButton->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Drawing and events

void TSSRequestInspectorFrame::gridDrawCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) {
    // Paints one cell in three cases: the mark column, the caption row, and a data cell. A data
    // cell in turn is a status icon, a node with its name, or plain text.
    QPainter& p = *grid->Canvas();
    const QPalette& pal = grid->palette();
    if (ACol == 0) {
        if (ARow >= kFixedRows && IsSelected(ARow, false)) DrawMarkArrow(p, rect);
        return;
    }
    const SSC column = GridColToInspecting(ACol);
    const QRect textRect = rect.adjusted(2, 0, -2, 0);
    if (ARow < kFixedRows) {
        QFont f = grid->font();
        // A caption is bold only while its condition is in force; conditions kept after the filter
        // was switched off do not show.
        f.setBold(CancelFilterButton->isEnabled() && filter[Index(column)].cnd != TInspectingFilterOp::ifoNone);
        p.setFont(f);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                   QString::fromUtf8(SSRQ_COL_CAPTIONS[Index(column)]));
        const auto key = std::find_if(sortList.begin(), sortList.end(),
                                      [&](const TSSInspectingSort& s) { return s.col == column; });
        if (key != sortList.end())
            DrawSortMark(p, rect.adjusted(0, 0, -4, 0), !key->reverse, pal.color(QPalette::Light),
                         pal.color(QPalette::Dark));
        return;
    }
    const TSSInspecting* item = RowItem(ARow);
    // A row is highlighted both as the grid's current selection and as a member of selectedRq; the
    // arrow in the mark column tells the two apart.
    const bool selected = (state & gdSelected) || IsSelected(ARow, false);
    QColor back = selected ? pal.color(QPalette::Highlight) : grid->Color();
    QColor fore = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    // Status 2 wins over the other colours, so such a record is red even when it is selected or
    // unfinished.
    if (item && item->status == 2) fore = Qt::red;
    else if (item && !item->finished) fore = selected ? kRunningSelected : QColor(Qt::gray);
    p.fillRect(rect, back);
    // Comes after the background is filled, so the blank row of an empty list is still painted.
    if (!item) return;
    p.setFont(grid->font());
    p.setPen(fore);
    if (column == SSC::sicStatus) {
        static const int kIcons[] = {4202, 19, 9043};
        // The clamp keeps the index inside the three icons: a status above 2 shows the third and a
        // negative one the first.
        const QPixmap icon = KernelListIcon(images, kIcons[std::clamp(item->status, 0, 2)]);
        if (!icon.isNull()) {
            const QSize s = icon.deviceIndependentSize().toSize();
            p.drawPixmap(rect.left() + 2, rect.top() + (rect.height() - s.height()) / 2, icon);
        }
        return;
    }
    if (IsNodeColumn(column)) {
        QString text;
        int32_t image = 0;
        // Shows the node's name if CachedNode has it; otherwise the code falls through to the last
        // line, which draws the id. ShowMetadataButtonClick is the command that requests the
        // names.
        if (CachedNode(treeManipulator.Get(), NodeColumnId(column, *item), text, image)) {
            QRect r = textRect;
            const QPixmap icon = image > 0 ? KernelListIcon(images, image) : QPixmap();
            if (!icon.isNull()) {
                const QSize s = icon.deviceIndependentSize().toSize();
                p.drawPixmap(r.left(), r.top() + (r.height() - s.height()) / 2, icon);
                // The text starts 2 pixels after the icon, so a 16-pixel icon moves it 18 to the
                // right.
                r.setLeft(r.left() + s.width() + 2);
            }
            DrawLine(p, r, text, Qt::AlignLeft);
            return;
        }
    }
    DrawLine(p, textRect, Q(SSInspectingToText(column, *item)), SSColumnInfo(column).align);
}

QString TSSRequestInspectorFrame::GridHint(int32_t gridCol, int32_t gridRow) const {
    const TSSInspecting* item = RowItem(gridRow);
    // Only the first data column has a hint, and only for records whose root context type is 0.
    if (gridCol != 1 || !item || item->root.contextType != 0) return {};
    QString hint = Q(GetRequestDesc(item->root.requestType));
    if (item->root.requestType == 112 && !item->root.note.empty()) hint += "\rСобытие: " + Q(item->root.note);
    return hint;
}

// Handles selection and search keys. Shift with an arrow toggles the current row at once, whereas
// the paging keys only note the row they start from, because the row they lead to is not known
// until gridKeyUp.
void TSSRequestInspectorFrame::gridKeyDown(platform::TVirtualKey key, platform::TShiftState shift) {
    using namespace platform;
    const bool withShift = shift & ssShift, ctrl = shift & ssCtrl;
    if (key == VK_ESCAPE) {
        miDeselectClick();
    } else if (key == VK_UP || key == VK_DOWN) {
        lastGridRow = -1;
        if (withShift) ToggleSelect(grid->Row());
    } else if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME) {
        lastGridRow = withShift ? grid->Row() : -1;
    } else if (ctrl && key == 'A') {
        SelectAll();
    } else if (ctrl && key == 'C') {
        AppUi::RunGuarded([this] { miCopyClick(); });
    } else if (key == 'F' && !ctrl) {
        ShowFind();
    } else if (key == VK_F3 && !_findPanel->FindText().isEmpty()) {
        FindDialogFind();
    }
}

// Finishes a Shift selection begun with a paging key, provided Shift is still held. Going from row
// 3 to row 13 with page down toggles 3 to 12 and leaves 13 as it was; End also toggles row 13,
// since there is no further row from which a next step could include it.
void TSSRequestInspectorFrame::gridKeyUp(platform::TVirtualKey key, platform::TShiftState shift) {
    using namespace platform;
    if (!(shift & ssShift) || lastGridRow < 0) return;
    if (key != VK_PRIOR && key != VK_NEXT && key != VK_END && key != VK_HOME) return;
    const int32_t now = grid->Row();
    const bool withNew = key == VK_END || key == VK_HOME;
    const int32_t step = now >= lastGridRow ? 1 : -1;
    for (int32_t row = lastGridRow; row != now; row += step) ToggleSelect(row);
    if (withNew) ToggleSelect(now);
    lastGridRow = -1;
}

void TSSRequestInspectorFrame::gridMouseDown(int32_t col, int32_t row, int32_t rowBefore,
                                             platform::TShiftState shift) {
    lastGridRow = -1;
    prevGridRow = rowBefore;
    // The top-left cell drops the sort.
    if (col == 0 && row == 0 && !sortList.empty()) CancelSortTBXClick();
    if (row >= kFixedRows && RowItem(row)) {
        if (shift & platform::ssShift) {
            // The range starts at the row that was current before the press moved it.
            const int32_t from = std::max(prevGridRow, kFixedRows);
            // Both ends are included, and each row is toggled rather than set, so rows already
            // selected in the range become deselected.
            for (int32_t r = std::min(from, row); r <= std::max(from, row); ++r) ToggleSelect(r);
        } else if ((shift & platform::ssCtrl) || col == 0) {
            ToggleSelect(row);
        }
    }
}

QString TSSRequestInspectorFrame::FooterText(int32_t gridCol) const {
    return footer[Index(GridColToInspecting(gridCol))];
}

void TSSRequestInspectorFrame::gridMouseUp(int32_t col, int32_t row, platform::TShiftState shift) {
    // Sorting waits for the button's release and is skipped while the grid reports a
    // ColumnActionMark.
    if (row == 0 && col > 0 && !grid->ColumnActionMark()) HeaderClick(col, shift & platform::ssShift);
}

void TSSRequestInspectorFrame::gridDblClick(int32_t, int32_t row) {
    if (row >= kFixedRows && RowItem(row)) AppUi::RunGuarded([this] { ParamsButtonClick(); });
}

void TSSRequestInspectorFrame::gridPopup(const QPoint& globalPos) {
    PopupMenuPopup();
    PopupMenu->popup(globalPos);
}

// Grid indexes are one higher than positions in columnsOrder, and moves from or to the mark column
// are ignored. Since the column is removed before it is inserted, toIndex is its final place: in A
// B C D a move from 1 to 3 gives B C A D.
void TSSRequestInspectorFrame::gridColumnMoved(int32_t fromIndex, int32_t toIndex) {
    if (fromIndex < 1 || toIndex < 1) return;
    const SSC moved = columnsOrder[static_cast<size_t>(fromIndex - 1)];
    columnsOrder.erase(columnsOrder.begin() + (fromIndex - 1));
    columnsOrder.insert(columnsOrder.begin() + (toIndex - 1), moved);
    UpdateGrid();
}

void TSSRequestInspectorFrame::gridColumnResized(int32_t gridCol, int32_t width) {
    SSColumnWidths()[Index(GridColToInspecting(gridCol))] = width;
}

// Updates what depends on the current row: the SQL view, emptied if there is no record, and the
// state of SqlConsoleButton.
void TSSRequestInspectorFrame::CurrentChanged() {
    const TSSInspecting* item = RowItem(grid->Row());
    if (scriptEditor)
        scriptEditor->SetText(item && scriptManager ? scriptManager->FormatText(item->sql, stSqlAnsi, fmStructured)
                                                    : std::string());
    bool console = false;
    if (item) {
        const int32_t type = item->child.childType;
        // Mirrors the cases SqlConsoleButtonClick accepts and should be changed together with it.
        // For types 4, 5 and 8 the database is found only on the click, so the button can be
        // enabled and the command still end without a console.
        console = ((type == 2 || type == 3) && item->child.nodeId != 2) || type == 4 || type == 5 || type == 8;
    }
    SqlConsoleButton->setEnabled(console);
}

// ---------------------------------------------------------------------------------------------
// The commands

void TSSRequestInspectorFrame::ShowFind() { _findPanel->Execute(); }

// Searches from the current row to the end of the grid in the chosen direction, without wrapping
// around, in the current column or in the SQL text.
void TSSRequestInspectorFrame::FindDialogFind() {
    const QString wanted = _findPanel->FindText();
    if (wanted.isEmpty()) return;
    const TFindOptions options = _findPanel->Options();
    const bool down = options & frDown;
    const int32_t col = std::max(grid->Col(), 1);
    int32_t row = grid->Row();
    // After a hit the search starts one row further, or it would find the same row again: after a
    // hit in row 4, searching down begins at 5. After a failed search it starts at the current row
    // itself.
    if (finded) row += down ? 1 : -1;
    finded = false;
    for (; row >= kFixedRows && row < grid->RowCount(); row += down ? 1 : -1) {
        const int32_t index = row - kFixedRows;
        // The column -1 makes GetText return the statement instead of a cell; on a hit the current
        // column still stays the same.
        const QString text = Q(GetText(_cbFindInSql->isChecked() ? -1 : col, index));
        if (!TextMatches(text, wanted, options & frMatchCase, options & frWholeWord)) continue;
        grid->MoveCurrent(col, row, true, true);
        finded = true;
        return;
    }
}

void TSSRequestInspectorFrame::GetRangeText(std::string& html, std::string& text) const {
    html.clear();
    text.clear();
    if (list->Count() == 0) return;
    // Without a selection just the text of the current cell is returned and html stays empty,
    // which tells miCopyClick to put no HTML on the clipboard.
    if (selectedRq.empty()) {
        text = GetText(grid->Col(), grid->Row() - kFixedRows);
        return;
    }
    std::vector<TCopyColumn> columns;
    // The columns follow the present screen order, so a copy matches what the user has arranged.
    for (SSC c : columnsOrder) {
        const char* format = c == SSC::sicRqCreated || c == SSC::sicCreated || c == SSC::sicComment ? ""
                             : c == SSC::sicRqNode || c == SSC::sicUser || c == SSC::sicSession ||
                                       c == SSC::sicRqOwner || c == SSC::sicNode
                                 ? kCopyTextFormat
                                 : kCopyNumberFormat;
        columns.push_back({SSRQ_COL_CAPTIONS[Index(c)], format, c == SSC::sicComment});
    }
    std::vector<TCopyRow> rows;
    for (size_t i = 0; i < list->Count(); ++i) {
        const TSSInspecting& item = *list->GetInspecting(i);
        // Walks the shown list rather than the selection, so the rows come out in sorted order and
        // hidden ones are left out.
        if (!selectedRq.count(item.itemNo)) continue;
        TCopyRow row{{}, item.sql, item.error};
        for (SSC c : columnsOrder) row.cells.push_back(SSInspectingToText(c, item));
        rows.push_back(std::move(row));
    }
    BuildRowsCopy(columns, rows, SSRQ_COL_CAPTIONS[Index(SSC::sicComment)], html, text);
}

void TSSRequestInspectorFrame::miCopyClick() {
    std::string html, text;
    GetRangeText(html, text);
    // The text goes first, because the HTML is then added to the same clipboard content as a
    // second format.
    ReplaceClipboardText(text);
    if (!html.empty()) AppendClipboardHtml(html);
}

// Gives the name followed by the id, such as "Name [42]". For id 0, without a tree, or when the
// lookup fails or throws, it is just the id in brackets.
std::string TSSRequestInspectorFrame::NodeText(double id) const {
    TKivNodeInfo info;
    if (id != 0 && treeManipulator) {
        try {
            if (treeManipulator->GetNodeInfo(id, info, 0)) return info.Text + " [" + Fixed(id) + "]";
        } catch (const std::exception&) {
            // An unknown node shows its id.
        }
    }
    return "[" + Fixed(id) + "]";
}

// Builds the text for the details box: the root context first, then a block for each entry of
// allContexts, then the error, comments and SQL. Optional lines are left out if their value is
// empty or zero.
std::string TSSRequestInspectorFrame::DetailsText(const TSSInspecting& item) const {
    const TSSRootContext& r = item.root;
    std::string text = "Номер запроса: " + std::to_string(r.requestNo);
    text += "\r\nЗапрос: " + GetRequestDesc(r.requestType);
    text += "\r\nЗапрос создан: " + FormatDateTime("dd.mm.yyyy hh:nn:ss", r.createTime);
    text += "\r\nСессия: " + Fixed(r.sessionId);
    text += "\r\nПользователь: " + NodeText(r.userId);
    text += "\r\nУзел запроса: " + NodeText(r.nodeId);
    text += "\r\nФорма запроса: " + NodeText(r.ownerId);
    text += "\r\nИсточник запроса: " + std::to_string(r.uid);
    for (const TSSChildContext& c : item.allContexts) {
        text += "\r\n    Компонент: " + SSChildTypeText(c.childType);
        text += "\r\n    ID: " + std::to_string(c.childId);
        // A component without a node is described by its table instead.
        text += "\r\n    Узел: " + NodeText(c.nodeId != 0 ? c.nodeId : c.tableId);
        if (c.chanelId != 0) text += "\r\n    Канал: " + NodeText(c.chanelId);
        if (!c.replicaType.empty()) text += "\r\n    Репликация: " + c.replicaType;
        if (!c.script.empty()) text += "\r\n    Дополнительно: \r\n" + c.script;
    }
    if (!item.error.empty()) text += "\r\nОшибка: " + item.error;
    if (!item.comments.empty()) text += "\r\nДополнительно: " + item.comments;
    text += "\r\nSQL: " + (scriptManager ? scriptManager->FormatText(item.sql, stSqlAnsi, fmStructured) : item.sql);
    return text;
}

void TSSRequestInspectorFrame::ParamsButtonClick() {
    const TSSInspecting* item = RowItem(grid->Row());
    if (!item) return;
    AlertDebugMemo(QString(), QString(), Q(DetailsText(*item)));
}

namespace {

// Where the details box stood when it was last closed; empty until then.
QRect& DetailsBoxBounds() {
    // A function static, so the position is shared by the details boxes of all frames in the
    // process.
    static QRect bounds;
    return bounds;
}

}  // namespace

void TSSRequestInspectorFrame::AlertDebugMemo(const QString& instruction, const QString& content,
                                              const QString& expandedText) {
    // The box is created once and reused. Its parent is the surrounding form, not this frame.
    const bool made = !alertBox;
    if (made) {
        alertBox = new TErrorMessageBox(FindCustomForm(this));
        alertBox->setObjectName("alertBox");
        alertBox->KeepSize = true;
    }
    alertBox->Init(instruction, content, expandedText, false, false);
    alertBox->SetIcon(platform::TaskDialogIcon::Information);
    alertBox->SetDetailsFont(QStringLiteral("Courier New"));
    alertBox->SetExpanded(true);
    if (const QRect& bounds = DetailsBoxBounds(); !bounds.isEmpty()) {
        // The box gets the larger of the two sizes in each direction: one of 600 by 400 with
        // remembered bounds of 500 by 700 opens at 600 by 700. New, longer text is therefore not
        // squeezed into an old, smaller box.
        alertBox->setGeometry(QRect(bounds.topLeft(), alertBox->size().expandedTo(bounds.size())));
    } else if (made && alertBox->parentWidget()) {
        const QRect owner = alertBox->parentWidget()->frameGeometry();
        alertBox->move(owner.center() - QPoint(alertBox->width() / 2, alertBox->height() / 2));
    }
    alertBox->exec();
    // exec runs its own event loop, in which the box may be destroyed, so the pointer is tested
    // again before its geometry is read.
    if (alertBox) DetailsBoxBounds() = alertBox->geometry();
}

void TSSRequestInspectorFrame::miGotoClick() {
    if (!IsFullAccess(kernel.Get())) return;
    const TSSInspecting* item = RowItem(grid->Row());
    const SSC column = GridColToInspecting(grid->Col());
    // Tested again here although the menu item is disabled in these cases: the command must not
    // rely on the state the menu had when it opened.
    if (!item || !IsNodeColumn(column)) return;
    const double id = NodeColumnId(column, *item);
    if (id == 0) return;
    if (ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel.Get(), "metabase"))
        browser->ShowNode(id, false);
}

void TSSRequestInspectorFrame::miGotoDatasourceClick() {
    if (!IsFullAccess(kernel.Get()) || !treeManipulator) return;
    const TSSInspecting* item = RowItem(grid->Row());
    if (!item || item->child.childId == 0) return;
    TKivNodeInfo info;
    if (!treeManipulator->GetNodeInfo(item->GetModuleID(), info, 0)) return;
    LocateDatasource(kernel.Get(), info, item->child.childId, true);
}

// Makes the first record current that holds the node in any visible node column. Rows are searched
// from the top, and within a row the order of kOrder decides which column is chosen.
bool TSSRequestInspectorFrame::FindNodeRow(double nodeId) {
    static const SSC kOrder[] = {SSC::sicRqOwner, SSC::sicRqNode, SSC::sicNode, SSC::sicUser, SSC::sicModule};
    for (size_t i = 0; i < list->Count(); ++i) {
        const TSSInspecting& item = *list->GetInspecting(i);
        for (SSC c : kOrder) {
            // Columns outside the present set are skipped; InspectingToGridCol would give -1 for
            // them.
            if (!ssicSet.count(static_cast<int>(c)) || NodeColumnId(c, item) != nodeId) continue;
            grid->MoveCurrent(InspectingToGridCol(c), kFixedRows + static_cast<int32_t>(i), true, true);
            return true;
        }
    }
    return false;
}

void TSSRequestInspectorFrame::miGotoNodeClick() {
    if (!IsFullAccess(kernel.Get()) || !treeManipulator) return;
    ComPtr<ITreeBrowser> browser = treeManipulator.As<ITreeBrowser>();
    ComPtr<INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (!selector) return;
    selector->Init({}, lastNodeID, false);
    if (!selector->Execute()) return;
    lastNodeID = selector->NodeID();
    // Fixed writes the id just as the node columns do in SSInspectingToText, so the find panel can
    // go on searching for the same node.
    _findPanel->SetFindText(Q(Fixed(lastNodeID)));
    FindNodeRow(lastNodeID);
}

// Requests node information for the selected records, or for all shown ones if none is selected.
// The results are not used here: the repaint at the end lets gridDrawCell pick up the names.
void TSSRequestInspectorFrame::ShowMetadataButtonClick() {
    if (!IsFullAccess(kernel.Get()) || !treeManipulator) return;
    auto known = [this](double id) {
        if (id == 0) return;
        TKivNodeInfo info;
        FetchNodeInfo(treeManipulator.Get(), id, info);
    };
    for (size_t i = 0; i < list->Count(); ++i) {
        const TSSInspecting& item = *list->GetInspecting(i);
        if (!selectedRq.empty() && !selectedRq.count(item.itemNo)) continue;
        for (double id : {item.root.userId, item.root.nodeId, item.root.ownerId, item.GetModuleID()}) known(id);
        for (const TSSChildContext& c : item.allContexts)
            for (double id : {c.nodeId, c.tableId, c.chanelId}) known(id);
    }
    grid->viewport()->update();
}

// Opens the current statement in a console for the database it ran on. For types 2 and 3 the
// child's node is taken as the database; for 4, 5 and 8 the database comes from the table's
// metadata and the child's node is passed along separately. Other types have no console.
void TSSRequestInspectorFrame::SqlConsoleButtonClick() {
    if (!IsFullAccess(kernel.Get())) return;
    const TSSInspecting* item = RowItem(grid->Row());
    if (!item) return;
    const int32_t type = item->child.childType;
    double node = 0, database = 0;
    if (type == 2 || type == 3) {
        database = item->child.nodeId;
    } else if (type == 4 || type == 5 || type == 8) {
        node = item->child.nodeId;
        // Fetched on first need and kept for later clicks.
        if (!tableFactory) tableFactory = GetKernelComponent<ITableFactory>(kernel.Get(), "table_metadata");
        if (!tableFactory) return;
        ComPtr<ITableMetadata> table;
        tableFactory->GetTableMetadata(table.Put(), item->child.tableId);
        if (table) database = table->GetDatabaseID();
    } else {
        return;
    }
    // The value 2 is refused here as it is in CurrentChanged, and 0 means that no database was
    // found.
    if (database == 0 || database == 2) return;
    if (ComPtr<ISqlConsoleFactory> console = GetKernelComponent<ISqlConsoleFactory>(kernel.Get(), "database"))
        console->OpenSqlConsole(item->sql, node, database);
}

// Brings the menu items in line with the current cell. It runs from gridPopup and again from
// aboutToShow, so it must stay free of side effects that add up.
void TSSRequestInspectorFrame::PopupMenuPopup() {
    const SSC column = GridColToInspecting(grid->Col());
    FilterTBX->setChecked(filter[Index(column)].cnd != TInspectingFilterOp::ifoNone);
    // Asks which list is shown rather than whether conditions exist, since conditions can be kept
    // while the filter is off.
    CancelFilterTBX->setEnabled(list == &filteredList);
    CancelSortTBX->setEnabled(!sortList.empty());
    const TSSInspecting* item = RowItem(grid->Row());
    const bool full = IsFullAccess(kernel.Get());
    // item is tested first because NodeColumnId dereferences it.
    miGoto->setEnabled(item && full && IsNodeColumn(column) && NodeColumnId(column, *item) != 0);
    miGotoDatasource->setEnabled(item && item->GetModuleID() != 0 && item->child.childId != 0);
    miParams->setEnabled(item != nullptr);
}

void TSSRequestInspectorFrame::ClearButtonClick() {
    if (!kernel) return;
    if (!AppUi::ConfirmRemove(QStringLiteral("Очистить список запросов?"), QString(), QStringLiteral("Да"), {},
                       FindCustomForm(this), QStringLiteral("Нет")))
        return;
    // Clears the list held by the session; the grid changes only through the refresh that follows.
    if (ComPtr<IKivoraSession> session = kernel->GetKivoraSession()) session->ClearRequestInspector();
    RefreshButtonClick();
}

void TSSRequestInspectorFrame::OpenButtonClick() {
    std::vector<std::string> files;
    if (!ChooseOpenFileName("srql", kSrqlFilter, TTempPathGroup::tpExchange, false, files)) return;
    LoadFromFile(files.front());
}

void TSSRequestInspectorFrame::SaveButtonClick() {
    // nameTempl is filled by a successful UpdateData. In Qt's format hh without an AM/PM mark is
    // the 24-hour clock. The chooser receives the proposal in name and returns the chosen file in
    // the same variable.
    std::string name = nameTempl + "-" + QDateTime::currentDateTime().toString("yyyy-MM-dd-hhmmss").toStdString();
    if (!ChooseSaveFileName("srql", kSrqlFilter, TTempPathGroup::tpExchange, name)) return;
    SaveToFile(name);
}

void TSSRequestInspectorFrame::RefreshButtonClick() { UpdateData(); }

}  // namespace kiv
