/*
 * Holds the widgets of one node's parameters page and the objects through which the inspector
 * edits its settings. Those objects work directly on the parameters they are given and supply the
 * inspector with captions, type filters and property flags. The page passes what the user does on
 * to model_, its FormsSheet or its SettingsTree, and these answer through callbacks that refresh
 * the grids and commands. The constructor builds and wires the widgets; SetWindowParts, Init and
 * LoadBpParameters then follow in that order. The destructor unhooks grids and inspector controls
 * from the model before the model is closed down.
 */
#include "modules/buildup/design/Bp_parameters_page.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <iterator>

#include "modules/buildup/design/Bp_FieldsPickListViewer.h"
#include "modules/buildup/design/Bp_FormsSheetModel.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_SettingsTree.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/core_types.h"

namespace buildup {

namespace {

// The rows of the two trees (the forms sheet's fields, the settings) and the width of the dock
// of the settings tree's inspector.
constexpr int kTreeRowHeight = 16;
constexpr int kSettingsDockWidth = 400;

// The field types of a date and of a link field.
constexpr int32_t kDateFieldType = 4;
constexpr int32_t kLinkFieldType = 6;

// The inspector's captions of the states, by their key in the state's enumeration.
struct TWorkStateCaption {
    const char* key;
    const char* caption;
};
// Row n must describe the state whose value is n, because WorkStateInspectorCaption uses the state
// as the index. A new state therefore needs its row at the matching place.
constexpr TWorkStateCaption kWorkStateCaptions[] = {
    {"wsUnknown", "отсутствует"},
    {"wsWork", "в работе"},
    {"wsRepair", "в ремонте"},
    {"wsReserv", "в резерве"},
    {"wsOutOfReserv", "не используется(вне резерва)"},
    {"wsFault", "не используется(в аварийном останове)"},
    {"wsNotInterrupted", "непрерывающее"},
    {"wsDemounting", "демонтаж"},
    {"wsOutOfRepair", "простой вне ремонта"},
};
// Compares the number of rows only: nine rows compile while wsOutOfRepair is 8. Two rows exchanged
// by mistake would still pass, so the order has to be kept by hand.
static_assert(std::size(kWorkStateCaptions) == wsOutOfRepair + 1);

// Appends and never clears, so several calls for one object add up, as in
// TDesignRepairSetup::GetTranslations.
void Translate(kiv::TTranslationArray& out, std::initializer_list<kiv::TTranslationItem> items) {
    out.insert(out.end(), items.begin(), items.end());
}

// Adds the hidden flag to those already set and leaves the options alone when the name is not
// listed.
void HideAmong(const std::string& propName, std::initializer_list<const char*> hidden, kiv::TPropOptions& options) {
    for (const char* name : hidden)
        if (propName == name) options.flags |= kPropHidden;
}

}  // namespace

// A value past the table, such as 9, gives an empty caption instead of reading beyond its end.
std::string WorkStateInspectorCaption(TWorkState state) {
    return state < std::size(kWorkStateCaptions) ? kWorkStateCaptions[state].caption : "";
}

// ---------------------------------------------------------------------------------------------

TDesignBuildupTableMap::TDesignBuildupTableMap(TBpFieldMap* aMap, QObject* owner) : TImplements(owner), map(aMap) {
    // The map is used in place and not owned, so it and the id that table_id points to must
    // outlive this object.
    KIV_ASSERT(map && map->table_id);
}

kiv::TDesignMetatreeNodeID TDesignBuildupTableMap::NodeID() const { return {*map->table_id}; }

// The field mapping belongs to one table, so choosing another clears it, while choosing the same
// one again keeps it. Going from 15 to 20 clears the map and then stores 20; setting 15 over 15
// leaves the mapping as it was. The id is written after Clear so that the new value stands
// whatever Clear does to it.
void TDesignBuildupTableMap::SetNodeID(kiv::TDesignMetatreeNodeID value) {
    if (value.value != *map->table_id) map->Clear();
    *map->table_id = value.value;
}

void TDesignBuildupTableMap::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignBuildupTableMap::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"NodeID", "Узел"}, {"FieldMap", "Сопоставление полей"}});
}

// An id of 0 means that no table has been chosen yet, and the inspector then draws attention to
// the property.
void TDesignBuildupTableMap::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "NodeID" && *map->table_id == 0) options.flags |= kPropHighlighted;
}

// ---------------------------------------------------------------------------------------------

TDesignRepairSetup::TDesignRepairSetup(TBpParameters* aParams, QObject* owner) : TImplements(owner), params(aParams) {
    KIV_ASSERT(params);
}

// Copies the path out of value and keeps no pointer to it; null empties the target. The early
// return covers the inspector handing back the very object it was given.
void TDesignRepairSetup::Replace(TBpTableFieldPath& target, const TBpTableFieldPath* value) {
    if (value == &target) return;
    target.path = value ? value->path : kiv::TTableFieldPath{};
}

// Limits only the two repair dates, which may be a date field or a link field. For another
// property the list stays as the caller passed it.
void TDesignRepairSetup::GetFieldTypeFilter(const std::string& propName, std::vector<int32_t>& fieldTypes) {
    if (propName == "BeginRepairField" || propName == "EndRepairField") fieldTypes = {kDateFieldType, kLinkFieldType};
}

void TDesignRepairSetup::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignRepairSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Table", "Таблица связи"},
                             {"DataLink", "Связь с включениями/отключениями"},
                             {"Field", "Поле вид ремонта"},
                             {"ItemField", "Поле элемент расчета"},
                             {"RepairReplacementWorkState", "Состояние вне ремонта"}});
    // These entries translate the values of RepairReplacementWorkState, not property names. They
    // come from the same table as WorkStateInspectorCaption, so both show the same wording.
    for (const TWorkStateCaption& state : kWorkStateCaptions) translations.push_back({state.key, state.caption});
    Translate(translations, {{"BeginRepairField", "Поле дата начала ремонта"},
                             {"EndRepairField", "Поле дата конца ремонта"},
                             {"RepairSpan", "Перекрытие ремонтов"}});
}

void TDesignRepairSetup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    HideAmong(propName, {"ParentTableID", "TableID", "BpParams"}, options);
}

// ---------------------------------------------------------------------------------------------

TDesignBuildUpSourceSetup::TDesignBuildUpSourceSetup(TBpParameters* aParams, QObject* owner)
    : TImplements(owner), params(aParams) {
    KIV_ASSERT(params);
}

void TDesignBuildUpSourceSetup::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignBuildUpSourceSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"DateSourceTable", "Даты"},
                             {"SourceTable", "Данные"},
                             {"RepairSourceTable", "Расшифровка по видам ремонта"},
                             {"StopCauseSourceTable", "Расшифровка по причинам останова"}});
}

// ---------------------------------------------------------------------------------------------

TDesignBuildUpEventDetailingSetup::TDesignBuildUpEventDetailingSetup(TBpParameters* aParams, QObject* owner)
    : TImplements(owner), params(aParams) {
    KIV_ASSERT(params);
}

// The property name is ignored: whichever field is being chosen here has to be a link field.
void TDesignBuildUpEventDetailingSetup::GetFieldTypeFilter(const std::string&, std::vector<int32_t>& fieldTypes) {
    fieldTypes = {kLinkFieldType};
}

void TDesignBuildUpEventDetailingSetup::GetNodeTypeFilter(const std::string&, std::vector<int32_t>& filter) {
    filter = {kiv::NODE_TABLE};
}

void TDesignBuildUpEventDetailingSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"Table", "Таблица"},
                             {"ItemField", "Поле элемент расчета"},
                             {"EventField", "Поле вид события"},
                             {"DataLink", "Связь с включениями/отключениями"}});
}

void TDesignBuildUpEventDetailingSetup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    HideAmong(propName, {"TableID", "ParentTableID"}, options);
}

// ---------------------------------------------------------------------------------------------

TBpFieldPathSetup::TBpFieldPathSetup(TBpParameters* aParams, QObject* owner)
    : TInspectableObject(owner), params(aParams) {
    KIV_ASSERT(params);
}

void TBpFieldPathSetup::GetTranslations(kiv::TTranslationArray& translations) {
    Translate(translations, {{"InsertionDate", "Дата ввода"},
                             {"CalcCoeff", "Коэффициент расчета"},
                             {"LastRepair", "Даты последних ремонтов"},
                             {"InheritedBan", "Не учитывать вышестоящие события"}});
}

void TBpFieldPathSetup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    HideAmong(propName, {"Name", "Tag"}, options);
}

// ---------------------------------------------------------------------------------------------

int TGridNodeBpFields::GetImageSize(QPainter&, kiv::TGridDrawState) {
    // The width must match the steps DrawImage takes: with two lists 16 wide it is 32, and a
    // missing list counts as 0.
    return (ImagesState ? ImagesState->Width() : 0) + (Images ? Images->Width() : 0);
}

// The state image comes first and the node's own image to its right. TreeGridFieldsOneClick relies
// on this order when it takes a click on the leftmost image for a click on the tick.
void TGridNodeBpFields::DrawImage(QPainter& Canvas, const QRect& Rect, kiv::TGridDrawState) {
    int x = Rect.left();
    if (ImagesState) {
        ImagesState->Draw(Canvas, x, Rect.top(), StateIndex);
        x += ImagesState->Width();
    }
    if (Images) Images->Draw(Canvas, x, Rect.top(), ImageIndex);
}

QString TGridNodeBpFields::GetEditText(int, int) { return Text; }

// The text is checked before anything is changed, so a refused name is reported and the node keeps
// its old one. Text and BpField.FName are set together, and before RenameFormField, which is
// handed this node and can read the new name from it.
void TGridNodeBpFields::SetEditText(int, int, const QString& Value) {
    const std::string name = Value.toStdString();
    try {
        RequireAnsiText(name);
    } catch (const std::exception& e) {
        kiv::AppUi::AlertException(QString::fromUtf8(e.what()), &e);
        return;
    }
    Text = Value;
    BpField.FName = name;
    if (Form) Form->RenameFormField(this);
}

// Only a ticked node, StateIndex 1, that stands for a real field can be renamed; a field id of 0
// marks a node without a field.
bool TGridNodeBpFields::CanEditShow(int, int) { return StateIndex == 1 && BpField.FID != 0; }

}  // namespace buildup

// ---------------------------------------------------------------------------------------------
// The page

namespace buildup {

namespace {

// The clock of a timer of the event loop.
class TQtPageTimer final : public TBpPageTimer {
public:
    explicit TQtPageTimer(QObject* owner) : timer(new QTimer(owner)) {
        timer->setInterval(kInterval);
        // No context object is needed: the connection ends with the timer, and the timer is
        // deleted by this object's destructor, so the captured this cannot be used afterwards.
        QObject::connect(timer, &QTimer::timeout, [this] {
            if (OnTimer) OnTimer();
        });
    }
    ~TQtPageTimer() override { delete timer; }
    // Starting a QTimer that is already running begins its interval afresh.
    void Start() override { timer->start(); }
    void Stop() override { timer->stop(); }
    bool IsActive() const override { return timer->isActive(); }
    int Interval() const override { return timer->interval(); }

private:
    // The timer is also a child of the owner, which may delete it first. QPointer then turns null
    // and the delete in the destructor does nothing.
    QPointer<QTimer> timer;
};

// The page's client area at 96 dots per inch, the top panel's height, the link grid's rows and
// margins, the splitter, the inspector panel's border and the tabs' height.
constexpr QSize kPageSize{677, 533};
constexpr int kTopPanelHeight = 49;
constexpr int kInOutEditWidth = 245;
constexpr int kInOutEditFontPixels = 12;
constexpr int kLinkRowHeight = 18;
constexpr int kLinkGridMargin = 5;
constexpr int kLinkGridSpare = 24;
constexpr int kSplitterWidth = 4;
constexpr int kInspectorBorder = 5;
constexpr int kTabHeight = 19;
// Where the link grid's texts and images stand in their cells.
constexpr int kHeaderTextIndent = 2;
constexpr int kCellTextIndent = 18;
constexpr int kCellImageIndent = 1;
// The forms sheet: the forms grid and its two columns, the preview's height.
constexpr int kFormsGridWidth = 279;
constexpr int kFormsMarkColWidth = 10;
constexpr int kFormsNameColWidth = 241;
constexpr int kPreviewHeight = 120;
constexpr int kFormsGridSpare = 24;
// The buttons of the dockable panel of the second inspector.
constexpr kiv::TDkWinButtonSet kInspectorDockButtons = 9;

}  // namespace

std::unique_ptr<TBpPageTimer> CreateBpPageTimer(QObject* owner) { return std::make_unique<TQtPageTimer>(owner); }

// A caller may bring its own clock; without one the page uses a QTimer. The model is created
// before BuildLayout because the forms sheet and the settings tree are hooked up to it there. The
// remaining callbacks and the dock's buttons come after BuildLayout, which creates the widgets
// they use.
TBpParametersPage::TBpParametersPage(QWidget* owner, std::unique_ptr<TBpPageTimer> timer)
    : QWidget(owner), model_(std::make_unique<TBpParametersPageModel>()), UpdateTimer_(std::move(timer)) {
    if (!UpdateTimer_) UpdateTimer_ = CreateBpPageTimer(this);
    UpdateTimer_->OnTimer = [this] { UpdateTimerTimer(); };
    BuildLayout();
    kiv::SetDkPanelButtons(InspectorDock, kInspectorDockButtons);
    model_->OnInOutTableShown = [this] { ShowInOutTableText(); };
    model_->OnLinksChanged = [this] { GridLinkFields->viewport()->update(); };
    model_->OnRowCountsChanged = [this] { SetGridRowCounts(); };
    // FormCreate
    PageControl->setCurrentIndex(psInOutTable);
    const QFontMetrics metrics(mgMain->font());
    // The fallback of 8 keeps the width above zero for a font that reports none.
    const int average = metrics.averageCharWidth();
    FAveCharWidth = average > 0 ? static_cast<uint16_t>(average) : 8;
    model_->FormsSheet->FAveCharWidth = FAveCharWidth;
}

// The timer is stopped first so that no tick reaches a model that is closing. OnSelectedNode is
// cleared before the root is taken out, otherwise the change of selection could call back into the
// settings tree.
TBpParametersPage::~TBpParametersPage() {
    UpdateTimer_->Stop();
    // The settings tree's nodes go with the model, before the grid that shows them.
    TreeGridTables->OnSelectedNode = nullptr;
    TreeGridTables->SetRootNode(nullptr);
    // The controls came from the model's inspectors through GetControl. Without a parent here they
    // are not deleted by Qt together with the page's other children.
    for (QWidget* control : {inspector_control, FInspectorControl})
        if (control) control->setParent(nullptr);
    model_->Done();
}

// Builds the sheets in the order of their tabs. Nothing here reads node data: the grids get their
// rows and texts later through the model's callbacks.
void TBpParametersPage::BuildLayout() {
    resize(kPageSize);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setTabShape(QTabWidget::Triangular);
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(kTabHeight));
    root->addWidget(PageControl);

    PageInOutTable = new QWidget;
    PageForm = new QWidget;
    ParamsExPage = new QWidget;
    // The order of the tabs is part of the logic, since PageControlChange casts the tab index
    // straight to TBpPageSheet. addTab also gives the parentless sheet widgets their parent.
    PageControl->addTab(PageInOutTable, QStringLiteral("Параметры"));
    PageControl->addTab(PageForm, QStringLiteral("Формы наработки"));
    PageControl->addTab(ParamsExPage, QStringLiteral("Дополнительные параметры"));

    auto* sheet = new QVBoxLayout(PageInOutTable);
    sheet->setContentsMargins(0, 0, 0, 0);
    PanelTop = new QWidget(PageInOutTable);
    PanelTop->setFixedHeight(kTopPanelHeight);
    auto* top = new QHBoxLayout(PanelTop);
    lbInOutTable = new QLabel(QStringLiteral("Таблица, содержащая включения/отключения"), PanelTop);
    edInOutTable = new QLineEdit(PanelTop);
    edInOutTable->setReadOnly(true);
    edInOutTable->setFixedWidth(kInOutEditWidth);
    QFont editFont = edInOutTable->font();
    // A size in pixels stays the same whatever the screen's dots per inch, as do the fixed sizes
    // around it.
    editFont.setPixelSize(kInOutEditFontPixels);
    edInOutTable->setFont(editFont);
    btnChoiseTable = new QToolButton(PanelTop);
    btnChoiseTable->setText(QStringLiteral("..."));
    btnChoiseTable->setToolTip(QStringLiteral("Выбор таблицы, содержащей включения/отключения"));
    btnClearTable = new QToolButton(PanelTop);
    btnClearTable->setText(QStringLiteral("Х"));
    btnClearTable->setToolTip(QStringLiteral("Очистить"));
    top->addWidget(lbInOutTable);
    top->addWidget(edInOutTable);
    top->addWidget(btnChoiseTable);
    top->addWidget(btnClearTable);
    top->addStretch();
    sheet->addWidget(PanelTop);
    connect(btnChoiseTable, &QToolButton::clicked, this, [this] { btnChoiseTableClick(); });
    connect(btnClearTable, &QToolButton::clicked, this, [this] { btnClearTableClick(); });

    auto* splitter = new QSplitter(Qt::Horizontal, PageInOutTable);
    SplitterLinks = splitter;
    splitter->setHandleWidth(kSplitterWidth);
    PanelGrids = new QWidget(splitter);
    auto* grids = new QVBoxLayout(PanelGrids);
    grids->setContentsMargins(0, 0, 0, 0);
    lbLinkFields = new QLabel(QStringLiteral(" Сопоставьте поля"), PanelGrids);
    GridLinkFields = new kiv::TGrid(PanelGrids);
    GridLinkFields->SetColCount(2);
    GridLinkFields->SetFixedCols(0);
    GridLinkFields->SetFixedRows(1);
    GridLinkFields->SetDefaultRowHeight(kLinkRowHeight);
    // With default drawing off, the cells show only what GridLinkFieldsDrawCell paints.
    GridLinkFields->SetDefaultDrawing(false);
    GridLinkFields->SetOptions(GridLinkFields->Options() | kiv::goColSizing | kiv::goThumbTracking);
    GridLinkFields->setContentsMargins(kLinkGridMargin, kLinkGridMargin, kLinkGridMargin, kLinkGridMargin);
    GridLinkFields->OnDrawCell = [this](kiv::TGrid*, int col, int row, QRect rect, kiv::TGridDrawState) {
        GridLinkFieldsDrawCell(col, row, rect);
    };
    // Only the right column offers a choice; the left one holds the names that fields are matched
    // to.
    GridLinkFields->OnGetEditStyle = [](kiv::TGrid*, int col, int, kiv::TEditStyle& style) {
        style = col == 1 ? kiv::TEditStyle::esPickList : kiv::TEditStyle::esSimple;
    };
    // The viewer is made in Init and is null until then. The fields are handed over on each
    // opening because they depend on the table chosen, and ItemIndex then points at the row's
    // present choice.
    GridLinkFields->OnGetPickListViewer = [this](kiv::TGrid*, int col, int row, kiv::TPickListViewer*& viewer) {
        if (col != 1 || !StringsPickListViewer) return;
        StringsPickListViewer->SetFields(model_->BpParams->FieldsStringList);
        StringsPickListViewer->ItemIndex = model_->PickListIndex(row);
        viewer = StringsPickListViewer;
    };
    // The index counts within the list last given to the viewer, so that list must be the same
    // FieldsStringList the model picks from.
    GridLinkFields->OnPickListClick = [this](kiv::TGrid*, int index) {
        model_->PickField(GridLinkFields->Row(), index);
    };
    grids->addWidget(lbLinkFields);
    grids->addWidget(GridLinkFields);
    // The panel has no resize signal of its own, so eventFilter watches it to share the width out
    // between the two columns.
    PanelGrids->installEventFilter(this);
    InspectorPanel = new QWidget(splitter);
    auto* inspectorLayout = new QVBoxLayout(InspectorPanel);
    inspectorLayout->setContentsMargins(kInspectorBorder, kInspectorBorder, kInspectorBorder, kInspectorBorder);
    sheet->addWidget(splitter, 1);

    BuildFormsSheet();

    auto* extra = new QHBoxLayout(ParamsExPage);
    BuildSettingsTreeGrid();
    extra->addWidget(TreeGridTables, 1);
    InspectorDock = new kiv::TDockablePanel(QStringLiteral("Инспектор объектов"), ParamsExPage);
    InspectorDock->setWidget(new QWidget(InspectorDock));
    InspectorDock->setFixedWidth(kSettingsDockWidth);
    new QVBoxLayout(InspectorDock->widget());
    extra->addWidget(InspectorDock);
    // Connected last, because QTabWidget already emits currentChanged when its first tab is added,
    // and the model should not see that.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { PageControlChange(index); });
}

// Lays out the list of forms, the tree of fields and the preview, and ties them to the forms sheet
// model. The model changes the data and calls back; the widgets then repaint and
// UpdateFormsCommands settles which commands are available.
void TBpParametersPage::BuildFormsSheet() {
    auto* forms = new QVBoxLayout(PageForm);
    forms->setContentsMargins(0, 0, 0, 0);
    SplitterForms = new QSplitter(Qt::Horizontal, PageForm);
    SplitterForms->setHandleWidth(kSplitterWidth);
    GridForm = new kiv::TGrid(SplitterForms);
    GridForm->setFixedWidth(kFormsGridWidth);
    GridForm->SetColCount(2);
    GridForm->SetFixedCols(1);
    GridForm->SetFixedRows(1);
    GridForm->SetColWidths(0, kFormsMarkColWidth);
    GridForm->SetColWidths(1, kFormsNameColWidth);
    GridForm->SetDefaultRowHeight(kLinkRowHeight);
    GridForm->SetDefaultDrawing(false);
    GridForm->SetOptions(GridForm->Options() | kiv::goColSizing);
    TreeGridFields = new kiv::TTreeGrid(SplitterForms);
    TreeGridFields->Model().SetDefaultRowHeight(kTreeRowHeight);
    TreeGridFields->Columns().Add();
    TreeGridFields->SetOneClickAction(true);
    TreeGridFields->SetEnableDrag(false);
    forms->addWidget(SplitterForms, 1);
    mgMain = new TMultiLineTitleGrid(PageForm);
    // One column and one row beyond the fixed ones, so the grid has an ordinary cell before any
    // form is shown.
    mgMain->SetColCount(mgMain->FixedCols() + 1);
    mgMain->SetRowCount(mgMain->FixedRows() + 1);
    mgMain->SetOptions(mgMain->Options() | kiv::goColSizing | kiv::goRowSizing | kiv::goColMoving);
    mgMain->setFixedHeight(kPreviewHeight);
    forms->addWidget(mgMain);

    TBpFormsSheetModel& sheet = *model_->FormsSheet;
    sheet.Page = this;
    sheet.Preview = mgMain;
    // Measured in the preview's own font, so that widths worked out by the model fit the titles
    // drawn there.
    sheet.TextWidth = [this](const std::string& text) {
        return QFontMetrics(mgMain->font()).horizontalAdvance(QString::fromStdString(text));
    };
    sheet.SelectedNode = [this] { return sheet_selected(); };
    sheet.OnTreeChanged = [this] {
        TBpFormsSheetModel& s = *model_->FormsSheet;
        TGridNodeBpFields* root = s.ShownRoot();
        // The root is replaced only when the model shows another tree. A change inside the same
        // tree just repaints, which keeps the user's selection and expanded nodes. A null root
        // empties the grid, so there is nothing to select or expand.
        if (TreeGridFields->RootNode() != root) {
            TreeGridFields->SetRootNode(root);
            if (root) {
                TreeGridFields->SetSelectedNode(root);
                root->SetExpanded(true);
            }
        }
        TreeGridFields->viewport()->update();
        UpdateFormsCommands();
    };
    // The row count goes first, because the row to select may have only just come into being.
    sheet.OnFormsChanged = [this](int32_t rows, int32_t row) {
        GridForm->SetRowCount(rows);
        GridForm->SetRow(row);
        GridForm->viewport()->update();
        UpdateFormsCommands();
    };
    // Editing has to be allowed before the editor can be opened, and column 1 is the one with the
    // names. FormNameEditing is not set here, unlike in the F2 command; without it OnSetEditText
    // ignores what is typed.
    sheet.OnStartRenaming = [this] {
        GridForm->SetCol(1);
        GridForm->SetOptions(GridForm->Options() | kiv::goEditing);
        GridForm->SetEditorMode(true);
    };
    GridForm->OnDrawCell = [this](kiv::TGrid*, int col, int row, QRect rect, kiv::TGridDrawState) {
        QPainter* canvas = GridForm->Canvas();
        if (!canvas) return;
        // The header's text stands 2 pixels below the cell's top, the other rows' text 1 pixel.
        const int top = row == 0 ? kHeaderTextIndent : 1;
        canvas->save();
        canvas->setClipRect(rect);
        canvas->drawText(rect.adjusted(kHeaderTextIndent, top, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(model_->FormsSheet->FormCellText(col, row)));
        canvas->restore();
    };
    // The model follows the grid's current row, so the tree and the commands must be brought into
    // line on each selection.
    GridForm->OnSelectCell = [this](kiv::TGrid*, int, int row, bool&) {
        model_->FormsSheet->SelectForm(row);
        UpdateFormsCommands();
    };
    mgMain->OnColumnWidthsStored = [this](TBpFieldFormList& columns) { model_->FormsSheet->ColWidthsChanged(columns); };
    mgMain->SetDefaultDrawing(false);
    mgMain->OnDrawCell = [this](kiv::TGrid*, int col, int row, QRect rect, kiv::TGridDrawState state) {
        GridFieldsDrawCell(col, row, rect, state);
    };
    mgMain->OnColumnMoved = [this](kiv::TGrid*, int from, int to) {
        model_->FormsSheet->GridFieldsColumnMoved(from, to);
    };

    // The form name is typed in place only while renaming was asked for.
    GridForm->OnGetEditText = [this](kiv::TGrid*, int col, int row, QString& value) {
        value = QString::fromStdString(model_->FormsSheet->FormCellText(col, row));
    };
    // Takes a name only while a renaming is under way. Editing is switched off again before the
    // rename, so that a plain click does not open the editor. The flag is cleared at the end,
    // after which a further call for the same edit is ignored.
    GridForm->OnSetEditText = [this](kiv::TGrid*, int col, int, const QString& value) {
        TBpFormsSheetModel& s = *model_->FormsSheet;
        if (col != 1 || !s.FormNameEditing) return;
        GridForm->SetOptions(GridForm->Options() & ~kiv::goEditing);
        kiv::AppUi::RunGuarded([&] { s.RenameForm(value.toStdString()); });
        s.FormNameEditing = false;
        GridForm->viewport()->update();
    };
    // The callback gets no position, so the cell is found from the mouse cursor. The text is
    // measured in the grid's font against the column's present width, and an empty hint shows
    // nothing.
    GridForm->OnShowHint = [this](kiv::TGenericGrid*, QString& hint, bool& canShow) {
        const QPoint at = GridForm->viewport()->mapFromGlobal(QCursor::pos());
        const kiv::TGridCoord cell = GridForm->MouseCoord(at.x(), at.y());
        const QFontMetrics metrics(GridForm->font());
        hint = QString::fromStdString(model_->FormsSheet->FormNameHint(
            cell.X, cell.Y, GridForm->GetColWidths(cell.X),
            [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); }));
        canShow = !hint.isEmpty();
    };
    GridForm->installEventFilter(this);
    TreeGridFields->installEventFilter(this);
    TreeGridFields->OnOneClick = [this](kiv::TTreeGrid*, int x, int y) { TreeGridFieldsOneClick(x, y); };
    TreeGridFields->OnSelectedNode = [this](kiv::TTreeGrid*) {
        model_->FormsSheet->ShowColumnOf(sheet_selected());
        UpdateFormsCommands();
    };

    // Both grids use F2, Insert and Ctrl+Delete. The shortcut context limits each action to its
    // own grid and its children, where window-wide keys would clash. The action is added to the
    // grid as well as to the menu so that the keys work while the menu is closed.
    const auto command = [](QMenu* menu, QWidget* target, const char* text, const QKeySequence& keys,
                            std::function<void()> run) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        target->addAction(action);
        QObject::connect(action, &QAction::triggered, target, [run = std::move(run)] { kiv::AppUi::RunGuarded(run); });
        return action;
    };
    FormPopupMenu = new QMenu(GridForm);
    // The flag is set before the editor opens, because OnSetEditText discards the text without it.
    action_form_rename = command(FormPopupMenu, GridForm, "Переименовать", QKeySequence(Qt::Key_F2), [this] {
        model_->FormsSheet->FormNameEditing = true;
        GridForm->SetOptions(GridForm->Options() | kiv::goEditing);
        GridForm->SetEditorMode(true);
    });
    action_form_add = command(FormPopupMenu, GridForm, "Добавить", QKeySequence(Qt::Key_Insert),
                              [this] { model_->FormsSheet->AddForm(); });
    action_form_delete = command(FormPopupMenu, GridForm, "Удалить", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                 [this] { DeleteFormClick(); });
    action_form_duplicate =
        command(FormPopupMenu, GridForm, "Дублировать", QKeySequence(), [this] { model_->FormsSheet->DuplicateForm(); });
    action_form_up = command(FormPopupMenu, GridForm, "Переместить вверх", QKeySequence(Qt::CTRL | Qt::Key_Up),
                             [this] { model_->FormsSheet->MoveFormUp(); });
    action_form_down = command(FormPopupMenu, GridForm, "Переместить вниз", QKeySequence(Qt::CTRL | Qt::Key_Down),
                               [this] { model_->FormsSheet->MoveFormDown(); });
    TreeFormPopupMenu = new QMenu(TreeGridFields);
    action_field_rename = command(TreeFormPopupMenu, TreeGridFields, "Переименовать", QKeySequence(Qt::Key_F2),
                                  [this] { TreeGridFields->SetEditorMode(true); });
    // Add and Delete both call ToggleField. UpdateFormsCommands decides the direction by enabling
    // Add on an unticked field and Delete on a ticked one, so their enabled state must be kept
    // current.
    action_field_add = command(TreeFormPopupMenu, TreeGridFields, "Добавить", QKeySequence(Qt::Key_Insert),
                               [this] { model_->FormsSheet->ToggleField(sheet_selected()); });
    action_field_delete = command(TreeFormPopupMenu, TreeGridFields, "Удалить", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                  [this] { model_->FormsSheet->ToggleField(sheet_selected()); });
    action_field_restore = command(TreeFormPopupMenu, TreeGridFields, "Восстановить имя", QKeySequence(),
                                   [this] { model_->FormsSheet->RestoreName(sheet_selected()); });
    action_field_add_all = command(TreeFormPopupMenu, TreeGridFields, "Добавить все", QKeySequence(Qt::CTRL | Qt::Key_A),
                                   [this] { model_->FormsSheet->AddAllFields(); });
    action_field_delete_all = command(TreeFormPopupMenu, TreeGridFields, "Удалить все",
                                      QKeySequence(Qt::CTRL | Qt::Key_D), [this] { model_->FormsSheet->RemoveAllFields(); });
    for (QWidget* target : {static_cast<QWidget*>(GridForm), static_cast<QWidget*>(TreeGridFields)}) {
        QMenu* menu = target == GridForm ? FormPopupMenu : TreeFormPopupMenu;
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        // The commands are refreshed before the menu opens, so it reflects the present selection.
        connect(target, &QWidget::customContextMenuRequested, this, [this, target, menu](const QPoint& at) {
            UpdateFormsCommands();
            menu->popup(target->mapToGlobal(at));
        });
    }
    UpdateFormsCommands();
}

// Gives null when nothing is selected or the node is of another type, so callers have to allow for
// null.
TGridNodeBpFields* TBpParametersPage::sheet_selected() const {
    return dynamic_cast<TGridNodeBpFields*>(TreeGridFields->SelectedNode());
}

// Must be called after each change of form, field, tick or selection, because a disabled action
// does not answer its shortcut either. A node with StateIndex 0 and field id 12 enables Add and
// disables Rename and Delete; once it is ticked, this turns round.
void TBpParametersPage::UpdateFormsCommands() {
    TBpFormsSheetModel& s = *model_->FormsSheet;
    const bool form = s.CurrentForm() != nullptr;
    action_form_rename->setEnabled(form && GridForm->Col() == 1);
    action_form_delete->setEnabled(form);
    action_form_duplicate->setEnabled(form);
    action_form_up->setEnabled(s.CanMoveFormUp());
    action_form_down->setEnabled(s.CanMoveFormDown());
    const bool root = TreeGridFields->RootNode() != nullptr;
    // The selection is asked for only when the tree has a root; without one the field commands are
    // all disabled.
    const TGridNodeBpFields* node = root ? sheet_selected() : nullptr;
    const bool ticked = node && node->StateIndex == 1;
    action_field_rename->setEnabled(ticked);
    action_field_add->setEnabled(node && node->StateIndex == 0 && node->BpField.FID != 0);
    action_field_delete->setEnabled(ticked);
    action_field_restore->setEnabled(root && TBpFormsSheetModel::CanRestoreName(node));
    action_field_add_all->setEnabled(root);
    action_field_delete_all->setEnabled(root);
}

// A row count of 1 is the header alone, so there is no form to delete. The question goes to the
// model as a callback, which lets it ask at the point where it needs the answer; the callback
// gives false only for No.
void TBpParametersPage::DeleteFormClick() {
    TBpFormsSheetModel& s = *model_->FormsSheet;
    if (GridForm->RowCount() <= 1) return;
    s.DeleteForm([&] {
        return kiv::AppUi::AdvMessageBox(QString::fromStdString(model_->Params.Name),
                                         QString::fromStdString(s.DeleteQuestion()),
                                         kBpDeleteFormFlags) != kiv::AppUi::IDNO;
    });
}

// Tells a click on the tick from a click elsewhere on the node. With the images starting at 40 and
// a tick 16 wide, x from 40 to 55 toggles the field and 56 does not. In both cases the field's
// column is then shown in the preview. A click beside the nodes does nothing.
void TBpParametersPage::TreeGridFieldsOneClick(int x, int y) {
    kiv::TTreeHitTestInfo info;
    TreeGridFields->GetHitTestInfoAt(x, y, info);
    auto* node = dynamic_cast<TGridNodeBpFields*>(info.node);
    if (!node) return;
    if (node->ImagesState) {
        const int offset = TreeGridFields->GetTreeImageRect(info.row).left();
        if (x >= offset && x < offset + node->ImagesState->Width()) model_->FormsSheet->ToggleField(node);
    }
    model_->FormsSheet->ShowColumnOf(node);
    UpdateFormsCommands();
}

void TBpParametersPage::GridFieldsDrawCell(int col, int row, QRect rect, kiv::TGridDrawState state) {
    QPainter* canvas = mgMain->Canvas();
    if (!canvas) return;
    // A column without an item gets its frame only. This comes first because the title below is
    // read from the column's item.
    if (!mgMain->HasItem(col)) return mgMain->DrawCellFrame(col, row, rect);
    const QPalette& colours = mgMain->palette();
    // Fixed cells keep the button colour even when selected. The pen below follows the same rule,
    // so that text and background always belong together.
    const bool fixed = col < mgMain->FixedCols() || row < mgMain->FixedRows();
    QColor brush = mgMain->Color();
    if (fixed)
        brush = colours.color(QPalette::Button);
    else if (state & kiv::gdSelected)
        brush = colours.color(QPalette::Highlight);
    canvas->save();
    canvas->fillRect(rect, brush);
    canvas->setPen(colours.color(!fixed && (state & kiv::gdSelected) ? QPalette::HighlightedText : QPalette::WindowText));
    // Only the title row shows something: the field's name under its group's title.
    if (row == 0)
        mgMain->DrawTitleCell(*canvas, col, rect, brush, QString::fromStdString(mgMain->Columns().GetItem(col).FName),
                              mgMain->GroupTitle(col));
    canvas->restore();
}

void TBpParametersPage::RenameFormField(TGridNodeBpFields* node) { model_->FormsSheet->RenameFormField(node); }

// Links the grid and the settings tree in both directions: a selection in the grid goes to
// SelectNode, and changes in the tree come back through OnRootChanged and OnNodesChanged. The
// nodes belong to the tree; the grid is only given pointers to them.
void TBpParametersPage::BuildSettingsTreeGrid() {
    TreeGridTables = new kiv::TTreeGrid(ParamsExPage);
    TreeGridTables->setObjectName(QStringLiteral("TreeGridTables"));
    TreeGridTables->Model().SetDefaultRowHeight(kTreeRowHeight);
    TreeGridTables->SetAllowDrag(false);
    TreeGridTables->Columns().Add();
    TBpSettingsTree& tree = model_->SettingsTree();
    TreeGridTables->OnSelectedNode = [this](kiv::TTreeGrid*) {
        model_->SettingsTree().SelectNode(TreeGridTables->SelectedNode());
    };
    // The new root is set before the selection, since the selected node is part of the new tree.
    tree.OnRootChanged = [this] {
        TreeGridTables->SetRootNode(model_->SettingsTree().Root());
        TreeGridTables->SetSelectedNode(model_->SettingsTree().Selected());
    };
    tree.OnNodesChanged = [this] { TreeGridTables->SetSelectedNode(model_->SettingsTree().Selected()); };
    // The method is passed as a member pointer and the tree is looked up again on each run, so the
    // action holds no pointer to the tree itself.
    const auto command = [this](const char* text, QKeySequence keys, void (TBpSettingsTree::*run)()) {
        auto* action = new QAction(QString::fromUtf8(text), TreeGridTables);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this,
                [this, run] { kiv::AppUi::RunGuarded([this, run] { (model_->SettingsTree().*run)(); }); });
        TreeGridTables->addAction(action);
        return action;
    };
    action_add_table = command("Добавить", QKeySequence(Qt::Key_Insert), &TBpSettingsTree::AddTable);
    action_remove_table =
        command("Удалить", QKeySequence(Qt::SHIFT | Qt::Key_Delete), &TBpSettingsTree::RemoveTable);
    // Qt makes the context menu from the widget's own actions, in the order in which they were
    // added above.
    TreeGridTables->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Called before Init, so that the model already has the configuration and the window's Save and
// Close when it starts up. The two actions stay the window's own.
void TBpParametersPage::SetWindowParts(kiv::IConfiguration* config, QAction* save, QAction* close) {
    model_->Config = kiv::ComPtr<kiv::IConfiguration>(config);
    model_->action_save = save;
    model_->action_close = close;
}

bool TBpParametersPage::Modify() const { return model_->Modify(); }
void TBpParametersPage::SetModify(bool value) { model_->SetModify(value); }
bool TBpParametersPage::Saved() const { return model_->Saved; }
void TBpParametersPage::SetSaved(bool value) { model_->Saved = value; }
const kiv::TNodeDescriptor& TBpParametersPage::Params() const { return model_->Params; }
// The model itself is the designer handed out, so the pointer is good only as long as the page
// lives.
kiv::ICommonDesigner* TBpParametersPage::Designer() { return model_.get(); }

// The model comes up first, because the images, the node picker and the two inspectors read below
// are the ones it holds after its own Init. Each of them may be missing, and the page then goes
// without the icon, the command or the inspector concerned.
void TBpParametersPage::Init(const TBpGlobalContext& Global) {
    StringsPickListViewer =
        new TFieldsPickListViewer(Global.Kernel ? Global.Kernel->GetImageManager().Get() : nullptr, this);
    model_->Init(Global, InspectorPanel, InspectorDock->widget());
    // The cast gives null for a missing list or one of another class, and the delete commands then
    // stay without an icon.
    if (const auto* images = dynamic_cast<const kiv::platform::TImageList*>(model_->FImages)) {
        const QIcon icon(images->Image(kBpDeleteImage));
        for (QAction* action : {action_form_delete, action_field_delete, action_field_delete_all}) action->setIcon(icon);
    }
    // Without the metabase's node picker no table can be added.
    action_add_table->setEnabled(static_cast<bool>(model_->FTable));
    // The control is kept in a member as well, so that the destructor can take it out of the page
    // again.
    if (model_->inspector) {
        inspector_control = model_->inspector->GetControl();
        InspectorPanel->layout()->addWidget(inspector_control);
    }
    if (model_->FTablesInspector) {
        FInspectorControl = model_->FTablesInspector->GetControl();
        InspectorDock->widget()->layout()->addWidget(FInspectorControl);
    }
}

// Loading, saving and storing let exceptions through to the caller. The window depends on this:
// when a save fails while it is closing, closeEvent catches the error and stays open.
void TBpParametersPage::LoadBpParameters(const kiv::TNodeDescriptor& Params) { model_->LoadBpParameters(Params); }
void TBpParametersPage::SaveBpParameters() { model_->SaveBpParameters(); }
void TBpParametersPage::StoreConfig() { model_->StoreConfig(); }
void TBpParametersPage::action_table_wizardExecute() {
    kiv::AppUi::RunGuarded([this] { model_->action_table_wizardExecute(); });
}
void TBpParametersPage::btnChoiseTableClick() {
    kiv::AppUi::RunGuarded([this] { model_->ChooseInOutTable(); });
}
void TBpParametersPage::btnClearTableClick() { model_->ClearInOutTable(); }

// The odd pixel goes to the second column, so the two always fill the space exactly. A panel 331
// wide leaves 331 - 24 = 307, shared as 153 and 154.
void TBpParametersPage::PanelGridsResize() {
    const int spare = PanelGrids->width() - kLinkGridSpare;
    GridLinkFields->SetColWidths(0, spare / 2);
    GridLinkFields->SetColWidths(1, spare - spare / 2);
}

// Row 0 is the header in both grids, so row 1, the first with data, becomes the current one. The
// counts are set first for the same reason as in OnFormsChanged.
void TBpParametersPage::SetGridRowCounts() {
    GridLinkFields->SetRowCount(model_->LinkRowCount());
    GridLinkFields->SetRow(1);
    GridForm->SetRowCount(model_->FormRowCount());
    GridForm->SetRow(1);
}

void TBpParametersPage::PageControlChange(int index) { model_->SetActiveSheet(static_cast<TBpPageSheet>(index)); }
void TBpParametersPage::UpdateTimerTimer() { model_->UpdateTimerTimer(); }

void TBpParametersPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done once only. The window hides and shows pages as tabs are switched, and repeating it
    // would undo the splitter position the user has chosen.
    if (linksPanelSized_) return;
    // The sheet has its width once shown: the links panel takes half of it, the inspector the rest.
    linksPanelSized_ = true;
    // Makes the layout take effect now; otherwise the width read next could still be the one from
    // before the page was shown.
    PageInOutTable->layout()->activate();
    // The handle's 4 pixels come off the inspector's side: a width of 677 gives 338 for the links
    // and 677 - 338 - 4 = 335 for the inspector.
    const int width = PageInOutTable->width();
    SplitterLinks->setSizes({width / 2, width - width / 2 - kSplitterWidth});
}

// Handles the resizing and the keys of the watched widgets. A forms grid 279 wide with a mark
// column of 10 leaves 279 - 10 - 24 = 245 for the names.
bool TBpParametersPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelGrids && event->type() == QEvent::Resize) PanelGridsResize();
    // The form names take the forms grid's width less the mark column and a scroll bar's room.
    if (watched == GridForm && event->type() == QEvent::Resize)
        GridForm->SetColWidths(1, GridForm->width() - GridForm->GetColWidths(0) - kFormsGridSpare);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // While a name is being edited the space belongs to the text. Otherwise it toggles the
        // field, and returning true keeps the grid from handling the key as well.
        if (watched == TreeGridFields && key == Qt::Key_Space && !TreeGridFields->EditorMode()) {
            model_->FormsSheet->ToggleField(sheet_selected());
            UpdateFormsCommands();
            return true;
        }
        // Drops the renaming: with the flag cleared, OnSetEditText ignores any text that still
        // arrives. The key is not consumed, so the grid gets it too.
        if (watched == GridForm && key == Qt::Key_Escape) {
            model_->FormsSheet->FormNameEditing = false;
            GridForm->SetOptions(GridForm->Options() & ~kiv::goEditing);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TBpParametersPage::ShowInOutTableText() {
    edInOutTable->setText(QString::fromStdString(model_->InOutTableText()));
    edInOutTable->setToolTip(QString::fromStdString(model_->InOutTableHint()));
}

// Clipping to the cell keeps a long field name from running into the next column, and save and
// restore keep that clip from affecting cells painted later.
void TBpParametersPage::GridLinkFieldsDrawCell(int col, int row, QRect rect) {
    QPainter* canvas = GridLinkFields->Canvas();
    if (!canvas) return;
    const QString text = QString::fromStdString(model_->LinkCellText(col, row));
    canvas->save();
    canvas->setClipRect(rect);
    // A negative image number in a row below the header leaves the cell empty, text included.
    if (row == 0) {
        canvas->drawText(rect.adjusted(kHeaderTextIndent, kHeaderTextIndent, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    } else if (const int32_t image = model_->LinkCellImage(col, row); image >= 0) {
        // The image starts 1 pixel in and is 16 wide, so text at 18 leaves a pixel between them.
        // Without a painter the text keeps its place, and the names stay aligned.
        if (model_->FImageTypePainter)
            model_->FImageTypePainter->Draw(image, canvas, rect.left() + kCellImageIndent, rect.top() + 1,
                                            kiv::size16x16, true, true);
        canvas->drawText(rect.adjusted(kCellTextIndent, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }
    canvas->restore();
}

}  // namespace buildup
