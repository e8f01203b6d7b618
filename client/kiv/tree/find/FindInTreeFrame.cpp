/*
 * Shows the find panel and runs its searches over the metadata tree. The constructor builds the
 * controls; Init then supplies the kernel, host and requester and loads the stored settings. A
 * search goes from Criteria through FindNodes to AddFoundNode, which looks each id up in the tree
 * and appends a record to FNodeInfos. The index of a record there is also its row in NodeGrid, so
 * drawing, hints, keys, drops and the pex import all work on that one list. StoreConfig writes the
 * settings back, at the latest from the destructor.
 */
#include "kiv/tree/find/FindInTreeFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/GridsKx.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/gui/nodetypes/NodeTypesGrid.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr int32_t kConfigFindNodeInMetatree = 4;
constexpr int kTrashImage = 15;
constexpr int kProgressDelayMs = 250;
const QColor kErrorColor(0x80, 0, 0);

// Takes UTF-8, which is what node names, hints and history lines are kept in.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Days since 30 December 1899, as the date edits keep them.
double NowAsDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // 86400000 is the number of milliseconds in a day, so the whole part counts days and the
    // fraction is the time of day: 6:00 on 1 January 1900 gives 2.25.
    return static_cast<double>(epoch.msecsTo(now)) / 86400000.0;
}

double ToDateTime(const QDateTime& value) {
    return static_cast<double>(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(value)) / 86400000.0;
}

// A node counts as lying in the trash when id 1 occurs anywhere in its path, however deep. The
// path has to be requested with tmIDPathNeeded, as AddFoundNode does; with an empty path the
// answer is false.
bool InTrashPath(const TKivNodeInfo& info) {
    return std::find(info.NodeIDPath.begin(), info.NodeIDPath.end(), 1.0) != info.NodeIDPath.end();
}

// DrawRow joins with a comma for the single line of a row, RowHint with a line break for the
// tooltip. An empty list gives an empty string.
QString JoinErrors(const std::vector<std::string>& errors, const char* separator) {
    QStringList parts;
    for (const std::string& e : errors) parts << Q(e);
    return parts.join(QString::fromUtf8(separator));
}

}  // namespace

TFindInTreeFrame::TFindInTreeFrame(QWidget* owner) : QWidget(owner) {
    setObjectName("FindInTreeFrame");
    CreateControls();
    // The file choice is held as a callable, so it can be replaced without touching the menu
    // handler. An empty result means that no file was chosen, and the handler then loads nothing.
    OpenPexDialog = [this] {
        return QFileDialog::getOpenFileName(this, {}, {},
                                            QStringLiteral("Файл экспорта\\среза метаданных(*.pex *.mtrs);;"
                                                           "Файл экспорта(*.pex);;Файл среза метаданных (*.mtrs)"))
            .toStdString();
    };
}

// The body runs before QWidget deletes the child controls, so StoreConfig can still read them. An
// exception must not leave a destructor, therefore a failed store is only passed to PutException.
TFindInTreeFrame::~TFindInTreeFrame() {
    try {
        StoreConfig();
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// Initial values are set before the signals are connected, so no handler runs on half-built
// controls. The three calls at the end then bring the dependent states in line with those values.
void TFindInTreeFrame::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);

    auto* top = new QGridLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Искать:"), this), 0, 0);
    FindCombo = new QComboBox(this);
    FindCombo->setObjectName("FindCombo");
    FindCombo->setEditable(true);
    FindCombo->setInsertPolicy(QComboBox::NoInsert);
    // The drop-down shows as many lines as the settings store at most, so a loaded history fits
    // without scrolling.
    FindCombo->setMaxVisibleItems(static_cast<int>(TFindInTreeSettings::kHistoryLines));
    top->addWidget(FindCombo, 0, 1, 1, 2);
    auto check = [this](const char* name, const char* text, bool on = false) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(name);
        box->setChecked(on);
        return box;
    };
    searchByNameChb = check("searchByNameChb", "По имени", true);
    searchByContentChb = check("searchByContentChb", "По содержимому");
    searchStrict = check("searchStrict", "Точное соответствие");
    searchRegExp = check("searchRegExp", "Регулярное выражение");
    StartNodeCheckBox = check("StartNodeCheckBox", "Начиная с текущего узла");
    inTrash = check("inTrash", "Искать в корзине");
    cbSliceNodeIds = check("cbSliceNodeIds", "По найденным узлам");
    spellCheck = check("spellCheck", "С ошибками правописания");
    QCheckBox* left[] = {searchByNameChb, searchByContentChb, searchStrict, searchRegExp};
    QCheckBox* right[] = {StartNodeCheckBox, inTrash, cbSliceNodeIds, spellCheck};
    for (int i = 0; i < 4; ++i) {
        top->addWidget(left[i], 1 + i, 1);
        top->addWidget(right[i], 1 + i, 2);
    }
    auto* buttons = new QVBoxLayout;
    FindNextButton = new QPushButton(QStringLiteral("Найти"), this);
    FindNextButton->setObjectName("FindNextButton");
    FindNextButton->setDefault(true);
    ClearButton = new QPushButton(QStringLiteral("Очистить"), this);
    ClearButton->setObjectName("ClearButton");
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName("closeButton");
    for (QPushButton* b : {FindNextButton, ClearButton, closeButton}) buttons->addWidget(b);
    buttons->addStretch();
    top->addLayout(buttons, 0, 3, 5, 1);

    SizeCheckBox = check("SizeCheckBox", "Поиск по размеру");
    layout->addWidget(SizeCheckBox);
    SizePanel = new QWidget(this);
    auto* size = new QHBoxLayout(SizePanel);
    size->setContentsMargins(16, 0, 0, 0);
    SizeComboBox = new QComboBox(SizePanel);
    SizeComboBox->addItems({QStringLiteral("не более"), QStringLiteral("не менее"), QStringLiteral("равно")});
    SizeComboBox->setCurrentIndex(1);
    SizeEdit = new QLineEdit(QStringLiteral("0"), SizePanel);
    SizeEdit->setObjectName("SizeEdit");
    // Digits only, as the counts.
    SizeEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), SizeEdit));
    size->addWidget(SizeComboBox);
    size->addWidget(SizeEdit);
    size->addWidget(new QLabel(QStringLiteral("байт"), SizePanel));
    layout->addWidget(SizePanel);

    DateCheckBox = check("DateCheckBox", "Поиск по дате");
    layout->addWidget(DateCheckBox);
    DatePanel = new QWidget(this);
    auto* date = new QGridLayout(DatePanel);
    date->setContentsMargins(16, 0, 0, 0);
    CreationDate = new QCheckBox(QStringLiteral("Создания"), DatePanel);
    CreationDate->setChecked(true);
    ModificationDate = new QCheckBox(QStringLiteral("Изменения содержимого"), DatePanel);
    ModificationDate->setChecked(true);
    AttrModificationDate = new QCheckBox(QStringLiteral("Изменения атрибутов"), DatePanel);
    date->addWidget(CreationDate, 0, 0);
    date->addWidget(ModificationDate, 0, 1, 1, 2);
    date->addWidget(AttrModificationDate, 0, 3, 1, 2);
    // The lower limit of 1 matches the range in which the settings keep the counts, so a loaded
    // count is never changed by the control.
    auto count = [](QWidget* parent) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(1, TFindInTreeSettings::kMaxCount);
        spin->setValue(1);
        return spin;
    };
    LastDayRadio = new QRadioButton(QStringLiteral("За последние"), DatePanel);
    LastDayRadio->setChecked(true);
    LastDayEdit = count(DatePanel);
    LastMonthRaido = new QRadioButton(QStringLiteral("За последние"), DatePanel);
    LastMonthEdit = count(DatePanel);
    PeriodRadio = new QRadioButton(QStringLiteral("с"), DatePanel);
    FBeginDateTime = new TKIVDateTimePiker(DatePanel);
    FEndDateTime = new TKIVDateTimePiker(DatePanel);
    // These starting dates last only until PeriodChosen, at the end of this method, computes both
    // from the checked "last days" choice.
    const double today = std::round(NowAsDateTime());
    FBeginDateTime->SetDateTime(today);
    FEndDateTime->SetDateTime(today);
    date->addWidget(LastDayRadio, 1, 0);
    date->addWidget(LastDayEdit, 1, 1);
    date->addWidget(new QLabel(QStringLiteral("дн."), DatePanel), 1, 2);
    date->addWidget(LastMonthRaido, 2, 0);
    date->addWidget(LastMonthEdit, 2, 1);
    date->addWidget(new QLabel(QStringLiteral("мес."), DatePanel), 2, 2);
    date->addWidget(PeriodRadio, 3, 0);
    date->addWidget(FBeginDateTime, 3, 1, 1, 2);
    date->addWidget(new QLabel(QStringLiteral("по"), DatePanel), 3, 3);
    date->addWidget(FEndDateTime, 3, 4);
    layout->addWidget(DatePanel);

    FilterToolbar = new QToolBar(this);
    AllScopeButton = FilterToolbar->addAction(QStringLiteral("Все типы узлов"));
    NullScopeButton = FilterToolbar->addAction(QStringLiteral("Сбросить"));
    FilterToolbar->addWidget(new QLabel(QStringLiteral("Фильтр по типам узлов"), FilterToolbar));
    layout->addWidget(FilterToolbar);
    FNodeTypesGrid = new TNodeTypesGrid(this);
    FNodeTypesGrid->setObjectName("FNodeTypesGrid");
    layout->addWidget(FNodeTypesGrid, 1);

    NodeGrid = new TGrid(this);
    NodeGrid->setObjectName("NodeGrid");
    // One column and no fixed rows: a grid row number can be used as an index into FNodeInfos
    // without any offset. A header row would shift every such use.
    NodeGrid->SetColCount(1);
    NodeGrid->SetFixedCols(0);
    NodeGrid->SetFixedRows(0);
    NodeGrid->SetRowCount(1);
    NodeGrid->SetGridLineWidth(0);
    // With the default drawing off, DrawRow has to paint the whole cell itself, background and
    // selection included.
    NodeGrid->SetDefaultDrawing(false);
    NodeGrid->SetOptions(static_cast<TGridOptions>(goRowSelect));
    NodeGrid->SetDefaultRowHeight(CalculateDefaultGridRowHeight(NodeGrid->font(), 18));
    NodeGrid->OnDrawCell = [this](TGrid*, int, int row, QRect rect, TGridDrawState) { DrawRow(row, rect); };
    NodeGrid->setAcceptDrops(true);
    // Keys and focus changes arrive at the grid, while mouse, tooltip and drag events arrive at
    // its viewport, so eventFilter is installed on both and tells them apart by the watched
    // object.
    NodeGrid->installEventFilter(this);
    NodeGrid->viewport()->installEventFilter(this);
    layout->addWidget(NodeGrid, 2);

    PopupMenu = new QMenu(this);
    DeleteItem = PopupMenu->addAction(QStringLiteral("Удалить"));
    DeleteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ExportItem = PopupMenu->addAction(QStringLiteral("Выгрузить..."));
    miLoadFromPex = PopupMenu->addAction(QStringLiteral("Загрузить из pex-файла для пересборки..."));
    PopupMenu->addSeparator();
    MoveUpItem = PopupMenu->addAction(QStringLiteral("Переместить вверх"));
    MoveUpItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    MoveDowntem = PopupMenu->addAction(QStringLiteral("Переместить вниз"));
    MoveDowntem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    PopupMenu->addSeparator();
    DockableItem = PopupMenu->addAction(QStringLiteral("Всегда плавающая панель"));
    DockableItem->setCheckable(true);
    // The node export belongs to the exchange manager, whose operations this client does not
    // call yet: the item stays hidden.
    ExportItem->setVisible(false);

    StatusTextTBXLabel = new QLabel(this);
    StatusTextTBXLabel->setObjectName("StatusTextTBXLabel");
    layout->addWidget(StatusTextTBXLabel);
    UpdateStatus();

    // FindNodes raises the server's error, and Qt does not support exceptions that leave a slot,
    // so the work runs inside RunGuarded.
    connect(FindNextButton, &QPushButton::clicked, this,
            [this] { AppUi::RunGuarded([this] { FindNextButtonClick(); }); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearResults(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { window()->close(); });
    // Only the boxes on which UpdateUiState depends are connected. The regular expression and
    // trash boxes are enabled or disabled by it but influence no other control.
    for (QCheckBox* box : {searchByNameChb, searchByContentChb, searchStrict, StartNodeCheckBox, cbSliceNodeIds})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateUiState(); });
    connect(spellCheck, &QCheckBox::toggled, this, [this] { AppUi::RunGuarded([this] { spellCheckClick(); }); });
    connect(SizeCheckBox, &QCheckBox::toggled, this, [this] { ArrangeOptions(); });
    connect(DateCheckBox, &QCheckBox::toggled, this, [this] { ArrangeOptions(); });
    // The box itself is captured because CheckBoxDateClick has to know which one was just cleared
    // in order to check it again.
    for (QCheckBox* box : {CreationDate, ModificationDate, AttrModificationDate})
        connect(box, &QCheckBox::toggled, this, [this, box] { CheckBoxDateClick(box); });
    // Changing the choice toggles two buttons, so PeriodChosen runs twice. It reads the state of
    // all three buttons instead of relying on the signal, so both runs lead to the same result.
    for (QRadioButton* radio : {LastDayRadio, LastMonthRaido, PeriodRadio})
        connect(radio, &QRadioButton::toggled, this, [this] { PeriodChosen(); });
    for (QSpinBox* spin : {LastDayEdit, LastMonthEdit})
        connect(spin, &QSpinBox::valueChanged, this, [this] { UpdateDates(); });
    connect(AllScopeButton, &QAction::triggered, this, [this] {
        // The records of the grid are changed directly, which repaints nothing by itself; the
        // update of the viewport makes the new check marks visible.
        for (TNodeTypeInfoRec& r : FNodeTypesGrid->NodeTypesInfo) r.NodeCheck = true;
        FNodeTypesGrid->viewport()->update();
    });
    connect(NullScopeButton, &QAction::triggered, this, [this] {
        for (TNodeTypeInfoRec& r : FNodeTypesGrid->NodeTypesInfo) r.NodeCheck = false;
        FNodeTypesGrid->viewport()->update();
    });
    connect(DeleteItem, &QAction::triggered, this, [this] { DeleteItemClick(); });
    connect(MoveUpItem, &QAction::triggered, this, [this] { MoveUpItemClick(); });
    connect(MoveDowntem, &QAction::triggered, this, [this] { MoveDowntemClick(); });
    connect(DockableItem, &QAction::triggered, this, [this] { DockableItemClick(); });
    connect(miLoadFromPex, &QAction::triggered, this, [this] {
        AppUi::RunGuarded([this] {
            const std::string file = OpenPexDialog();
            if (!file.empty()) LoadFromPex(file);
        });
    });
    // The items are enabled or disabled just before the menu opens, so they follow the row
    // selected at that moment.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    PeriodChosen();
    ArrangeOptions();
    UpdateUiState();
}

// The kernel may be null: then there is no configuration, LoadConfig and StoreConfig return at
// once, and without the tree manipulator AddFoundNode adds no rows.
void TFindInTreeFrame::Init(IKivoraKernel* kernel, IMetatreeHost* Host, TRequestExecutor* Requester) {
    dlg_config = GetTopFormInterface<IDialogConfiguration>();
    FKernel = ComPtr<IKivoraKernel>(kernel);
    config = kernel ? kernel->CreateConfiguration() : nullptr;
    requester = Requester;
    host = Host;
    if (kernel) {
        QObject* list = nullptr;
        kernel->GetImageList(list, size16x16);
        std_images = dynamic_cast<const platform::TImageList*>(list);
        FTreeManipulator = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
        _userUiSettings = kernel->GetUserUiSettings();
    }
    ClearResults();
    // The type grid has to be set up before LoadConfig, which takes the number and the initial
    // state of the type checks from its rows.
    FNodeTypesGrid->Init(kernel, false, false);
    LoadConfig();
    // LoadConfig returns early without a configuration or a stored topic, so the dependent states
    // are refreshed here in either case. UpdateDates also replaces stored dates by a range up to
    // now when a count of days or months is chosen.
    ArrangeOptions();
    UpdateDates();
    UpdateUiState();
}

// ---------------------------------------------------------------------------------------------
// Settings

bool TFindInTreeFrame::InOwnWindow() const { return parentWidget() && parentWidget()->isWindow() && !FPanel; }

void TFindInTreeFrame::LoadConfig() {
    if (!config) return;
    config->Load(kConfigFindNodeInMetatree);
    // Window metrics are restored only for a panel in a window of its own; a frame inside a dock
    // panel leaves its geometry alone. The configuration's metrics are used only when there is no
    // dialog configuration.
    if (InOwnWindow()) {
        if (dlg_config) {
            std::vector<uint8_t> custom;
            dlg_config->GetDialogMetrics(window(), custom, 0);
        } else {
            config->GetUIMetrics({}, window(), nullptr, 0, 0);
        }
    }
    const std::vector<uint8_t> topic = config->GetTopic("find_in_tree");
    if (topic.empty()) return;
    TFindInTreeSettings s;
    // The settings start from what the controls show, because Load keeps a value it cannot apply.
    // Days, months and date kinds are not copied: their defaults of 1, 1 and 3 equal the initial
    // state of the controls. TypeChecks must have the grid's size, since Load ignores rows beyond
    // it.
    s.TypeChecks.resize(FNodeTypesGrid->NodeTypesInfo.size());
    for (size_t i = 0; i < s.TypeChecks.size(); ++i) s.TypeChecks[i] = FNodeTypesGrid->NodeTypesInfo[i].NodeCheck;
    s.SizeItem = SizeComboBox->currentIndex();
    s.Size = SizeEdit->text().toInt();
    s.PeriodKind = PeriodRadio->isChecked()      ? TFindInTreeSettings::Period
                   : LastMonthRaido->isChecked() ? TFindInTreeSettings::LastMonths
                                                 : TFindInTreeSettings::LastDays;
    s.BeginDate = FBeginDateTime->DateTime();
    s.EndDate = FEndDateTime->DateTime();
    // While FLoading is set, CheckBoxDateClick does not interfere and spellCheckClick calls
    // IsReady with false. TDone clears the flag on every way out, including the rethrow at the
    // end.
    FLoading = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{FLoading};
    // What was read before a damage is applied all the same.
    std::exception_ptr damage;
    try {
        s.Load(topic);
    } catch (...) {
        damage = std::current_exception();
    }
    History = s.History;
    FindCombo->clear();
    for (const std::string& line : History) FindCombo->addItem(Q(line));
    // Adding the first line to an empty combo box selects it by itself, so the stored index is set
    // explicitly, and for -1 the edit text is cleared too.
    FindCombo->setCurrentIndex(s.HistoryIndex);
    if (s.HistoryIndex < 0) FindCombo->setEditText({});
    option = s.Option;
    for (size_t i = 0; i < s.TypeChecks.size(); ++i) FNodeTypesGrid->NodeTypesInfo[i].NodeCheck = s.TypeChecks[i];
    SizeComboBox->setCurrentIndex(s.SizeItem);
    SizeEdit->setText(QString::number(s.Size));
    LastDayEdit->setValue(s.Days);
    LastMonthEdit->setValue(s.Months);
    // The three boxes are set one after another and may pass through a state with none checked.
    // Going from 3 to a stored 4 clears creation, then content modification; without FLoading the
    // second box would be checked again and the result would be 6.
    CreationDate->setChecked(s.DateKinds & 1);
    ModificationDate->setChecked(s.DateKinds & 2);
    AttrModificationDate->setChecked(s.DateKinds & 4);
    // The dates follow the counts on purpose: a changed count triggers UpdateDates, which would
    // overwrite stored dates set earlier.
    FBeginDateTime->SetDateTime(s.BeginDate);
    FEndDateTime->SetDateTime(s.EndDate);
    (s.PeriodKind == TFindInTreeSettings::Period       ? PeriodRadio
     : s.PeriodKind == TFindInTreeSettings::LastMonths ? LastMonthRaido
                                                       : LastDayRadio)
        ->setChecked(true);
    DockableItem->setChecked(s.Floating);
    // Setting the check mark from code does not emit triggered, so the dock panel has to be
    // adjusted by a direct call.
    ApplyDockable();
    StartNodeCheckBox->setChecked(s.FromCurrentNode);
    // This toggles spellCheckClick, which fetches the checker and clears the box again if the
    // checker is not ready.
    spellCheck->setChecked(s.SpellCheck);
    FNodeTypesGrid->viewport()->update();
    if (damage) std::rethrow_exception(damage);
}

// Collects the state of the controls and writes it once. Without a configuration, either because
// Init got no kernel or because the settings were already stored, it does nothing.
void TFindInTreeFrame::StoreConfig() {
    if (!config) return;
    ArrangeOptions();
    if (InOwnWindow()) {
        // The metrics go to both places, although LoadConfig prefers the dialog configuration; the
        // other copy serves when that one is absent.
        if (dlg_config) dlg_config->SetDialogMetrics(window(), {}, 0);
        config->SetUIMetrics(window(), 0, 0);
    }
    TFindInTreeSettings s;
    // The history is taken from the member, which runs parallel to the combo box lines. Store
    // limits what is written to 16 lines; the list in memory is not cut.
    s.History = History;
    s.HistoryIndex = FindCombo->currentIndex();
    s.Option = option;
    for (const TNodeTypeInfoRec& r : FNodeTypesGrid->NodeTypesInfo) s.TypeChecks.push_back(r.NodeCheck);
    s.SizeItem = SizeComboBox->currentIndex();
    s.Size = SizeEdit->text().toInt();
    s.PeriodKind = PeriodRadio->isChecked()      ? TFindInTreeSettings::Period
                   : LastMonthRaido->isChecked() ? TFindInTreeSettings::LastMonths
                                                 : TFindInTreeSettings::LastDays;
    s.Days = LastDayEdit->value();
    s.Months = LastMonthEdit->value();
    s.DateKinds = (CreationDate->isChecked() ? 1 : 0) | (ModificationDate->isChecked() ? 2 : 0) |
                  (AttrModificationDate->isChecked() ? 4 : 0);
    s.BeginDate = FBeginDateTime->DateTime();
    s.EndDate = FEndDateTime->DateTime();
    s.Floating = DockableItem->isChecked();
    s.FromCurrentNode = StartNodeCheckBox->isChecked();
    s.SpellCheck = spellCheck->isChecked();
    // Moving the configuration out leaves the member null before anything can fail, so a later
    // call, such as the destructor's, does not write a second time even if this one raises.
    ComPtr<IConfiguration> stored = std::move(config);
    stored->SetTopic("find_in_tree", s.Store());
    stored->Store();
}

// ---------------------------------------------------------------------------------------------
// Criteria and their controls

TFindCriteria TFindInTreeFrame::Criteria() const {
    // Only reads the controls. A box that UpdateUiState has disabled still reports its check mark,
    // so the criteria may combine options that the panel no longer lets the user change.
    TFindCriteria c;
    c.Text = FindCombo->currentText().toStdString();
    c.ByName = searchByNameChb->isChecked();
    c.ByContent = searchByContentChb->isChecked();
    c.Strict = searchStrict->isChecked();
    c.RegExp = searchRegExp->isChecked();
    c.FromCurrentNode = StartNodeCheckBox->isChecked();
    c.InTrash = inTrash->isChecked();
    c.OnlyFoundNodes = cbSliceNodeIds->isChecked();
    // The checked types are collected in the order of the grid's rows; with nothing checked the
    // list stays empty.
    for (const TNodeTypeInfoRec& r : FNodeTypesGrid->NodeTypesInfo)
        if (r.NodeCheck) c.NodeTypes.push_back(r.NodeType);
    c.BySize = SizeCheckBox->isChecked();
    c.SizeCompare = SizeComboBox->currentIndex();
    c.SizeText = SizeEdit->text().toStdString();
    c.ByDate = DateCheckBox->isChecked();
    // Each kind is one bit, so creation and attribute modification together give 1 | 4 = 5.
    // CheckBoxDateClick keeps the value from becoming 0 by a click.
    c.DateKinds = (CreationDate->isChecked() ? 1 : 0) | (ModificationDate->isChecked() ? 2 : 0) |
                  (AttrModificationDate->isChecked() ? 4 : 0);
    c.BeginDate = FBeginDateTime->DateTime();
    c.EndDate = FEndDateTime->DateTime();
    return c;
}

// A regular expression is offered only for a search by content alone that is not strict. A search
// over the listed rows has no starting node and no trash option, and starting at the current node
// rules out the trash option as well.
void TFindInTreeFrame::UpdateUiState() {
    const bool name = searchByNameChb->isChecked(), content = searchByContentChb->isChecked();
    searchStrict->setEnabled(name || content);
    searchRegExp->setEnabled(content && !name && !searchStrict->isChecked());
    StartNodeCheckBox->setEnabled(!cbSliceNodeIds->isChecked());
    inTrash->setEnabled(!StartNodeCheckBox->isChecked() && !cbSliceNodeIds->isChecked());
}

// The checker is fetched at the first use and kept, so later clicks return at once. One that is
// missing or not ready is dropped and the box cleared; the next attempt then asks for it again.
void TFindInTreeFrame::spellCheckClick() {
    if (!spellCheck->isChecked() || FSpellChecker) return;
    FSpellChecker = GetKernelComponent<ISpellChecker>(FKernel.Get(), "spell_checker");
    if (FSpellChecker && FSpellChecker->IsReady(!FLoading)) return;
    FSpellChecker = nullptr;
    // The signal is blocked so that clearing the box here does not call this handler from within
    // itself.
    const QSignalBlocker quiet(spellCheck);
    spellCheck->setChecked(false);
}

void TFindInTreeFrame::CheckBoxDateClick(QCheckBox* sender) {
    if (FLoading) return;
    if (CreationDate->isChecked() || ModificationDate->isChecked() || AttrModificationDate->isChecked()) return;
    // At least one kind stays checked.
    const QSignalBlocker quiet(sender);
    sender->setChecked(true);
}

// Enables only the input that belongs to the chosen button. When the free period is chosen the
// dates are left as they are, so editing starts from the range computed last.
void TFindInTreeFrame::PeriodChosen() {
    const bool days = LastDayRadio->isChecked(), months = LastMonthRaido->isChecked(),
               period = PeriodRadio->isChecked();
    LastDayEdit->setEnabled(days);
    LastMonthEdit->setEnabled(months);
    FBeginDateTime->setEnabled(period);
    FEndDateTime->setEnabled(period);
    if (!period) UpdateDates();
}

void TFindInTreeFrame::UpdateDates() {
    // In the free period the dates belong to the user and must not be overwritten.
    if (PeriodRadio->isChecked()) return;
    const QDateTime now = QDateTime::currentDateTime();
    FEndDateTime->SetDateTime(ToDateTime(now));
    // The start keeps the time of day: 3 days at 15:00 on 10 May give 15:00 on 7 May. addMonths
    // falls back to the last day of a shorter month, so one month before 31 March is the last day
    // of February.
    if (LastDayRadio->isChecked())
        FBeginDateTime->SetDateTime(ToDateTime(now.addDays(-LastDayEdit->value())));
    else if (LastMonthRaido->isChecked())
        FBeginDateTime->SetDateTime(ToDateTime(now.addMonths(-LastMonthEdit->value())));
}

// Only the visibility changes. Hidden panels keep their values, and whether they count is decided
// by the two check boxes, not by what is shown.
void TFindInTreeFrame::ArrangeOptions() {
    SizePanel->setVisible(SizeCheckBox->isChecked());
    DatePanel->setVisible(DateCheckBox->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Searching

void TFindInTreeFrame::FindNextButtonClick() {
    if (!requester) return;
    std::vector<TFoundedNode> found;
    const TFindCriteria criteria = Criteria();
    // The listed ids are handed over before ClearResults empties the list, as a search over the
    // found nodes needs them. If nothing is found or the call raises, the previous rows stay.
    if (!FindNodes(*requester, criteria, GetNodeIDs(), host ? host->GetSelectedNodeID() : 0, found)) {
        AppUi::Alert(QStringLiteral("Поиск не дал результатов"));
        return;
    }
    ClearResults();
    // The checker must be there as well as the check mark. In this branch the task passed to
    // AddFoundNode is also its signal to keep only nodes with something to report.
    if (spellCheck->isChecked() && FSpellChecker) {
        TTask task(TTaskType::ttClient, Listener());
        task.Activate(kProgressDelayMs);
        task.SetProgressMax(static_cast<int32_t>(found.size()));
        // Remembers whether the task was active at the start. Only then does its later end stop
        // the loop; a task that never became active must not cut the search short. The rows added
        // so far remain.
        const bool active = task.IsActive();
        for (const TFoundedNode& f : found) {
            AddFoundNode(f.Hints, &task, f.ID);
            task.SetProgressPos(task.GetProgressPos() + 1);
            task.Idle();
            if (active && !task.IsActive()) break;
        }
    } else {
        for (const TFoundedNode& f : found) AddFoundNode(f.Hints, nullptr, f.ID);
    }
    NodeGrid->viewport()->update();
    // Reached only after a search with results, so a text that found nothing does not enter the
    // history.
    RememberSearchText();
}

// Gives no words without a session or a checker, which AddFoundNode treats like a node without
// mistakes. Reads the whole content of the node from the server, so it costs a request for each
// node.
std::vector<std::string> TFindInTreeFrame::MisspelledWords(double NodeID) {
    ComPtr<IKivoraSession> session = FKernel ? FKernel->GetKivoraSession() : nullptr;
    if (!session || !FSpellChecker) return {};
    // A content the server refuses is raised: the search ends with its error.
    return CollectMisspelledWords(ReadNodeContent(session.Get(), NodeID), *FSpellChecker);
}

// Appends one row, or none if the tree manipulator does not know the id. A null task means a plain
// add with the hints alone; with a task the misspelt words join the hints, and a node that has
// neither is left out.
void TFindInTreeFrame::AddFoundNode(const std::vector<std::string>& hints, TTask* task, double NodeID) {
    TKivNodeInfo info;
    if (!FTreeManipulator ||
        !FTreeManipulator->GetNodeInfo(NodeID, info, (1u << tmIDPathNeeded) | (1u << tmSizeNeeded)))
        return;
    std::vector<std::string> errors = hints;
    if (task) {
        task->SetText("проверка узла: " + info.Text);
        for (std::string& w : MisspelledWords(NodeID)) errors.push_back(std::move(w));
        if (errors.empty()) return;
    }
    // The values are given by position and must follow the order of the fields in TNodeInfo. The
    // trash flag is computed here once, so drawing needs no request.
    FNodeInfos.push_back({info.Text, info.ImageID, NodeID, InTrashPath(info), std::move(errors)});
    SetRowCount();
    UpdateStatus();
}

// History and the combo box must keep the same lines in the same order, because StoreConfig saves
// the box's index next to History. With lines b, a a search for c gives c, b, a with index 0;
// searching for a again changes nothing and does not move it up.
void TFindInTreeFrame::RememberSearchText() {
    const std::string text = FindCombo->currentText().toStdString();
    if (text.empty() || std::find(History.begin(), History.end(), text) != History.end()) return;
    History.insert(History.begin(), text);
    FindCombo->insertItem(0, Q(text));
    FindCombo->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Results

void TFindInTreeFrame::ClearResults() {
    FNodeInfos.clear();
    SetRowCount();
    UpdateStatus();
    NodeGrid->viewport()->update();
}

// The grid keeps at least one row, so an empty list still shows row 0: 0 records give 1 row, 5
// give 5. Call it after each change of the size of FNodeInfos.
void TFindInTreeFrame::SetRowCount() { NodeGrid->SetRowCount(std::max<int>(static_cast<int>(FNodeInfos.size()), 1)); }

void TFindInTreeFrame::UpdateStatus() {
    StatusTextTBXLabel->setText(QStringLiteral("Узлов: ") + QString::number(FNodeInfos.size()));
}

QString TFindInTreeFrame::StatusText() const { return StatusTextTBXLabel->text(); }

// Because of that spare row the grid can report row 0 for an empty list. The check against the
// list turns it into -1, and callers may use any other result as an index.
int TFindInTreeFrame::SelectedRow() const {
    const int row = NodeGrid->Row();
    return row >= 0 && row < static_cast<int>(FNodeInfos.size()) ? row : -1;
}

// An id of 0 stands for the node selected in the tree; nothing happens if there is none or it is
// of another class. An id already listed is not added twice. New rows go to the end, without spell
// check.
void TFindInTreeFrame::CopyToNodeGrid(double NodeID) {
    if (NodeID == 0) {
        auto* node = FMetaTree ? dynamic_cast<TKivNode*>(FMetaTree->SelectedNode()) : nullptr;
        if (!node) return;
        NodeID = node->ID;
    }
    for (const TNodeInfo& r : FNodeInfos)
        if (r.NodeId == NodeID) return;
    AddFoundNode({}, nullptr, NodeID);
    NodeGrid->viewport()->update();
}

// Removes the first row with this id; an id that is not listed changes nothing.
void TFindInTreeFrame::RemoveNodeFromGrid(double NodeID) {
    const auto at =
        std::find_if(FNodeInfos.begin(), FNodeInfos.end(), [NodeID](const TNodeInfo& r) { return r.NodeId == NodeID; });
    if (at == FNodeInfos.end()) return;
    FNodeInfos.erase(at);
    SetRowCount();
    UpdateStatus();
    NodeGrid->viewport()->update();
}

// The ids come in the order of the rows, so moving a row up or down changes this order too.
TNodeIDDynArray TFindInTreeFrame::GetNodeIDs() {
    TNodeIDDynArray ids;
    for (const TNodeInfo& r : FNodeInfos) ids.push_back(r.NodeId);
    return ids;
}

HRESULT TFindInTreeFrame::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    // A void pointer carries no type, so the object is first converted to the interface. The frame
    // is a widget as well, and its address as a widget can differ from that of the interface.
    if (iid == IUnknown::IID || iid == IFindInTree::IID) {
        *out = static_cast<IFindInTree*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

void TFindInTreeFrame::DeleteItemClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    FNodeInfos.erase(FNodeInfos.begin() + row);
    SetRowCount();
    // After the last row is deleted the selection would point past the end: with 3 rows and row 2
    // selected, 2 rows remain and row 1 is selected.
    if (NodeGrid->Row() >= NodeGrid->RowCount()) NodeGrid->SetRow(NodeGrid->RowCount() - 1);
    UpdateStatus();
    NodeGrid->viewport()->update();
}

// Both indices must lie within FNodeInfos; the callers check this. The selection goes to b, where
// the moved node now is, so repeating the key moves the same node further.
void TFindInTreeFrame::SwapRows(int a, int b) {
    std::swap(FNodeInfos[static_cast<size_t>(a)], FNodeInfos[static_cast<size_t>(b)]);
    NodeGrid->SetRow(b);
    NodeGrid->viewport()->update();
}

void TFindInTreeFrame::MoveUpItemClick() {
    const int row = SelectedRow();
    if (row > 0) SwapRows(row, row - 1);
}

void TFindInTreeFrame::MoveDowntemClick() {
    const int row = SelectedRow();
    if (row >= 0 && row + 1 < static_cast<int>(FNodeInfos.size())) SwapRows(row, row + 1);
}

// Repeats the limits of the click handlers, which check again themselves because the keys reach
// them without the menu.
void TFindInTreeFrame::PopupMenuPopup() {
    const int row = SelectedRow();
    DeleteItem->setEnabled(!FNodeInfos.empty());
    MoveUpItem->setEnabled(row > 0);
    MoveDowntem->setEnabled(row >= 0 && row + 1 < static_cast<int>(FNodeInfos.size()));
}

void TFindInTreeFrame::DockableItemClick() { ApplyDockable(); }

// Does nothing outside a dock panel. Checking the item forbids the dock areas and makes the panel
// float at once; clearing it only permits docking again and leaves the panel where it is.
void TFindInTreeFrame::ApplyDockable() {
    if (!FPanel) return;
    FPanel->setAllowedAreas(DockableItem->isChecked() ? Qt::NoDockWidgetArea
                                                      : Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    if (DockableItem->isChecked()) FPanel->setFloating(true);
}

// Without a kernel the result is null, and the tasks are then created without a listener.
ComPtr<ITaskListener> TFindInTreeFrame::Listener() const {
    ComPtr<ITaskListener> listener;
    if (FKernel) FKernel->TaskListener(listener.Put());
    return listener;
}

void TFindInTreeFrame::LoadFromPex(const std::string& fileName) {
    std::vector<double> ids;
    {
        TTask task(TTaskType::ttClient, Listener());
        task.SetInstruction("Осуществляется анализ узлов из pex-файла");
        task.Activate(kProgressDelayMs);
        const bool active = task.IsActive();
        try {
            // Returning false stops the reading but keeps the ids read so far, which are then
            // added below. As in the search, only a task that was active at the start can stop it
            // this way.
            ids = ReadPexNodeIds(fileName, [&](int32_t count, size_t read) {
                task.SetProgressMax(count);
                task.SetProgressPos(static_cast<int32_t>(read));
                task.Idle();
                return !active || task.IsActive();
            });
        } catch (const Exception& e) {
            // A file of another kind is told as a warning; a stream that lacks its signature
            // is an error of its own.
            if (std::string_view(e.what()) != "Неверный или неподдерживаемый формат pex-файла") throw;
            // Reached for exactly one message, compared by its full text. If the reader's wording
            // changes, this text has to change with it, or the error is raised instead of shown as
            // a warning.
            AppUi::AdvMessageBox(QStringLiteral("Загрузка узлов из pex-файла"), Q(e.what()), 0x30);
            return;
        }
    }
    // Each id goes through the check for duplicates, so ids repeated in the file or already listed
    // give no second row, and ids the tree does not know are skipped.
    for (double id : ids) CopyToNodeGrid(id);
}

// ---------------------------------------------------------------------------------------------
// The grid's drawing, hints, keys and mouse

void TFindInTreeFrame::DrawRow(int row, QRect rect) {
    QPainter* canvas = NodeGrid->Canvas();
    if (!canvas) return;
    const bool selected = row == NodeGrid->Row();
    // The background is painted before the range check, so the spare row of an empty list is drawn
    // blank instead of keeping old pixels.
    canvas->fillRect(rect, selected ? palette().highlight().color() : palette().base().color());
    if (row < 0 || row >= static_cast<int>(FNodeInfos.size())) return;
    const TNodeInfo& info = FNodeInfos[static_cast<size_t>(row)];
    QRect r = rect;
    if (info.InTrash && std_images) {
        // Centred vertically, after which the rest of the cell moves right: in a row 20 pixels
        // high a 16 by 16 image starts 2 pixels down and the node's own icon follows 17 pixels
        // further right.
        std_images->Draw(*canvas, r.left(), r.top() + (r.height() - std_images->Height()) / 2, kTrashImage);
        r.setLeft(r.left() + std_images->Width() + 1);
    }
    canvas->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    DrawGridCellItem(*canvas, r, std_images, info.ImageId, Q(info.Text));
    if (info.Errors.empty()) return;
    const int imageWidth = std_images ? std_images->Width() + 2 : 0;
    // The errors start behind icon and name: from left 0, an icon of 16 plus 2 and a name 50 wide,
    // plus 2, give 70. In a cell that ends before that, the width below becomes 0 rather than
    // negative.
    const int x = r.left() + imageWidth + canvas->fontMetrics().horizontalAdvance(Q(info.Text)) + 2;
    canvas->setPen(kErrorColor);
    canvas->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral(" /") + JoinErrors(info.Errors, ", "));
}

// The path is not kept in the row but requested for each hint, so it is current, while the name is
// the one stored when the row was added. Path "A/B" and name "c" give "A/B/c", then a blank line
// and one error per line. An invalid row gives an empty hint.
QString TFindInTreeFrame::RowHint(int row) const {
    if (row < 0 || row >= static_cast<int>(FNodeInfos.size())) return {};
    const TNodeInfo& r = FNodeInfos[static_cast<size_t>(row)];
    TKivNodeInfo info;
    if (FTreeManipulator) FTreeManipulator->GetNodeInfo(r.NodeId, info, 1u << tmPathNeeded);
    QString hint = Q(info.NodePath) + QStringLiteral("/") + Q(r.Text);
    if (!r.Errors.empty()) hint += QStringLiteral("\n\n") + JoinErrors(r.Errors, "\n");
    return hint;
}

void TFindInTreeFrame::NodeGridDblClick() {
    const int row = SelectedRow();
    if (row >= 0 && host) host->ShowNode(FNodeInfos[static_cast<size_t>(row)].NodeId);
}

// Returns true for a key that is used up here, which keeps it from the grid. Other keys, such as
// the arrows without Ctrl, return false and move the selection as usual.
bool TFindInTreeFrame::NodeGridKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The host is shown the node first; with Alt it is then asked for the properties of its
        // selected node, so the order of the two calls matters.
        NodeGridDblClick();
        if ((modifiers & Qt::AltModifier) && host) host->ShowSelectedNodeProperties();
        return true;
    }
    if (!ctrl) return false;
    switch (key) {
        case Qt::Key_I:
            if (const int row = SelectedRow(); row >= 0) {
                const TNodeInfo& r = FNodeInfos[static_cast<size_t>(row)];
                AppUi::AlertDebugFmt("%s [node_id: %s]", r.Text.c_str(), FormatID(r.NodeId).c_str());
            }
            // The key is used up even when no row is selected.
            return true;
        case Qt::Key_Delete: DeleteItemClick(); return true;
        case Qt::Key_Up: MoveUpItemClick(); return true;
        case Qt::Key_Down: MoveDowntemClick(); return true;
        default: return false;
    }
}

bool TFindInTreeFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NodeGrid) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* e = static_cast<QKeyEvent*>(event);
                bool handled = false;
                // If the handler raises, handled keeps its false and the key goes on to the grid.
                AppUi::RunGuarded([&] { handled = NodeGridKeyDown(e->key(), e->modifiers()); });
                return handled;
            }
            // Enter reaches the grid while it has the focus.
            case QEvent::FocusIn: FindNextButton->setDefault(false); break;
            case QEvent::FocusOut: FindNextButton->setDefault(true); break;
            default: break;
        }
        // The focus events above only switch the default button and are passed on, since the grid
        // needs them itself.
        return QWidget::eventFilter(watched, event);
    }
    if (watched == NodeGrid->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonDblClick: AppUi::RunGuarded([this] { NodeGridDblClick(); }); return true;
            case QEvent::ContextMenu:
                PopupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            case QEvent::ToolTip: {
                auto* e = static_cast<QHelpEvent*>(event);
                int col = 0, row = 0;
                // The position is relative to the viewport, the widget that received the event. A
                // row without a node gives an empty hint, which hides a tooltip still shown for
                // another row.
                NodeGrid->MouseToCell(e->pos().x(), e->pos().y(), col, row);
                const QString hint = RowHint(row);
                if (hint.isEmpty())
                    QToolTip::hideText();
                else
                    QToolTip::showText(e->globalPos(), hint, NodeGrid);
                return true;
            }
            case QEvent::DragEnter:
            // Enter and move events both derive from QDropEvent, so one cast serves both. They
            // must be accepted, or Qt does not deliver the drop.
            case QEvent::DragMove: static_cast<QDropEvent*>(event)->acceptProposedAction(); return true;
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                e->acceptProposedAction();
                // Nodes dragged from a tree carry their ids; anything else adds the tree's node.
                const TNodeIDDynArray ids = DragNodeIDsOf(e->mimeData());
                // With ids the loop adds each of them; without any it has nothing to do and the
                // call with 0 adds the node selected in the tree. Both may raise, which must not
                // pass through Qt's event handling.
                AppUi::RunGuarded([this, &ids] {
                    if (ids.empty()) CopyToNodeGrid(0);
                    for (double id : ids) CopyToNodeGrid(id);
                });
                return true;
            }
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
