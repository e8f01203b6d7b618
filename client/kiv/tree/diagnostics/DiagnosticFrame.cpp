/*
 * Runs diagnostics over nodes of the tree and lists those that did not pass, with the remarks of
 * the chosen node in a second grid. Init supplies the kernel, the host and the requester and has
 * to precede a run. A run clears the old results, asks the requester for the ids of matching
 * nodes, checks them one by one in DiagnoseNodes and turns each failing node into an entry of
 * FNodeInfos. The grids, the status line and the copy texts all read FNodeInfos, the remarks by
 * way of the current row of NodeGrid. The check boxes are loaded in Init and stored by the
 * destructor.
 */
#include "kiv/tree/diagnostics/DiagnosticFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "kiv/tree/nodes/RqExecutor.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/GridsKx.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int32_t kConfigFindNodeInMetatree = 4;
constexpr const char* kTopic = "DiagnosticForm";
// Tags of the stored settings. LoadConfig and StoreConfig must agree on them, as the mere presence
// of a tag is the value of its check box.
constexpr TBinTag kTagStartNode = 2, kTagDatamodel = 3, kTagForms = 4;
// The first tag marks an id in the search reply; the second marks the model's bytes inside the
// datamodel part of a node's content.
constexpr TBinTag kTagFoundID = 1, kTagNestedDatamodel = 202;
constexpr int32_t kFormType = 11, kModuleType = 24, kReportType = 15;
constexpr int kTrashImage = 15;
const char* const kDatamodelObject = "Модель данных";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A remark about the model as a whole, hence object id 0; name is the text of the node checked.
TDiagnosticInfo DatamodelRemark(const std::string& name, const std::string& error) {
    return {kDatamodelObject, 0, name, error};
}

}  // namespace

TDiagnosticFrame::TDiagnosticFrame(QWidget* owner) : QWidget(owner) {
    setObjectName("DiagnosticFrame");
    CreateControls();
}

TDiagnosticFrame::~TDiagnosticFrame() {
    // An exception that left a destructor would end the program, so a failed store is only
    // reported. The check boxes can still be read here, since Qt deletes child widgets after this
    // body has run.
    try {
        StoreConfig();
    } catch (const std::exception& e) {
        PutException(e);
    }
}

void TDiagnosticFrame::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    auto* group = new QGroupBox(QStringLiteral("Диагностики"), this);
    auto* checks = new QVBoxLayout(group);
    chbDm = new QCheckBox(QStringLiteral("Диагностика модели данных (форм, модулей, отчетов)"), group);
    chbDm->setToolTip(QStringLiteral("Проверка источников модели данных"));
    chbFm = new QCheckBox(QStringLiteral("Диагностика форм"), group);
    chbFm->setToolTip(QStringLiteral("Проверка контролов формы"));
    for (QCheckBox* box : {chbDm, chbFm}) {
        box->setChecked(true);
        checks->addWidget(box);
    }
    layout->addWidget(group);
    auto* start = new QHBoxLayout;
    StartNodeCheckBox = new QCheckBox(QStringLiteral("Начиная с текущего узла"), this);
    StartNodeCheckBox->setChecked(true);
    lbCurNode = new QLabel(this);
    QFont bold = lbCurNode->font();
    bold.setBold(true);
    lbCurNode->setFont(bold);
    start->addWidget(StartNodeCheckBox);
    start->addWidget(lbCurNode, 1);
    layout->addLayout(start);
    auto* buttons = new QHBoxLayout;
    FindNextButton = new QPushButton(QStringLiteral("Запустить"), this);
    FindNextButton->setDefault(true);
    ClearButton = new QPushButton(QStringLiteral("Очистить"), this);
    ClearButton->setEnabled(false);
    buttons->addWidget(FindNextButton);
    buttons->addWidget(ClearButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(5);
    // NodeGrid has no header, so its row number is the index into FNodeInfos. ErrorGrid has one
    // header row, so remark i stands in row i + 1. The index arithmetic of both grids rests on
    // this.
    NodeGrid = new TGrid(splitter);
    NodeGrid->setObjectName("NodeGrid");
    NodeGrid->SetColCount(1);
    NodeGrid->SetFixedCols(0);
    NodeGrid->SetFixedRows(0);
    NodeGrid->SetRowCount(1);
    NodeGrid->SetGridLineWidth(0);
    NodeGrid->SetDefaultDrawing(false);
    NodeGrid->SetOptions(static_cast<TGridOptions>(goRowSelect | goRangeSelect));
    NodeGrid->OnDrawCell = [this](TGrid*, int, int row, QRect rect, TGridDrawState) { DrawNodeRow(row, rect); };
    // Choosing another node refills ErrorGrid, which keeps no copy of the remarks.
    NodeGrid->OnSelectedCell = [this](TGrid*) { UpdateErrorGrid(); };
    ErrorGrid = new TGrid(splitter);
    ErrorGrid->setObjectName("ErrorGrid");
    ErrorGrid->SetColCount(4);
    ErrorGrid->SetFixedCols(0);
    ErrorGrid->SetFixedRows(1);
    ErrorGrid->SetRowCount(2);
    ErrorGrid->SetDefaultDrawing(false);
    ErrorGrid->SetOptions(static_cast<TGridOptions>(kDefaultGridOptions | goColSizing));
    ErrorGrid->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState) {
        DrawErrorCell(col, row, rect);
    };
    ErrorGrid->setMinimumHeight(125);
    for (TGrid* grid : {NodeGrid, ErrorGrid}) {
        grid->SetDefaultRowHeight(CalculateDefaultGridRowHeight(grid->font(), 18));
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
    }
    splitter->addWidget(NodeGrid);
    splitter->addWidget(ErrorGrid);
    splitter->setStretchFactor(0, 1);
    layout->addWidget(splitter, 1);

    popupMenuNode = new QMenu(this);
    miGoNode = popupMenuNode->addAction(QStringLiteral("Перейти"));
    miGoNode->setToolTip(QStringLiteral("Перейти к узлу"));
    miCopyNode = popupMenuNode->addAction(QStringLiteral("Копировать"));
    popupMenuError = new QMenu(this);
    miGoObj = popupMenuError->addAction(QStringLiteral("Перейти"));
    miGoObj->setToolTip(QStringLiteral("Перейти к объекту"));
    miCopyErr = popupMenuError->addAction(QStringLiteral("Копировать"));

    StatusTextTBXLabel = new QLabel(this);
    layout->addWidget(StatusTextTBXLabel);

    // Actions that reach the kernel, the host or the requester run inside RunGuarded; clearing and
    // copying work on data already held and are called directly.
    connect(FindNextButton, &QPushButton::clicked, this,
            [this] { AppUi::RunGuarded([this] { FindNextButtonClick(); }); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearResults(); });
    connect(chbDm, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(chbFm, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(miGoNode, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { NodeGridDblClick(); }); });
    connect(miGoObj, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { ErrorGridDblClick(); }); });
    connect(miCopyNode, &QAction::triggered, this, [this] { ReplaceClipboardText(NodeGridText().toStdString()); });
    connect(miCopyErr, &QAction::triggered, this, [this] { ReplaceClipboardText(ErrorGridText().toStdString()); });
    UpdateStatus();
}

void TDiagnosticFrame::Init(IKivoraKernel* kernel, IMetatreeHost* Host, TRequestExecutor* Requester) {
    // Without a kernel config stays null, and LoadConfig and StoreConfig then do nothing.
    config = kernel ? kernel->CreateConfiguration() : nullptr;
    requester = Requester;
    host = Host;
    FKernel = ComPtr<IKivoraKernel>(kernel);
    if (kernel) {
        QObject* list = nullptr;
        kernel->GetImageList(list, size16x16);
        std_images = dynamic_cast<const platform::TImageList*>(list);
        FTreeManipulator = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    }
    // The boxes are loaded before UpdateButtons, because whether a run can be started depends on
    // them.
    ClearResults();
    LoadConfig();
    UpdateButtons();
    AdjustErrorColumns(true);
    UpdateCurrentNode();
}

void TDiagnosticFrame::LoadConfig() {
    if (!config) return;
    config->Load(kConfigFindNodeInMetatree);
    // The stored window metrics belong to the parent's parent, not to the frame itself; without
    // such a widget they are passed over and the boxes are still loaded.
    QWidget* outer = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    if (outer) config->GetUIMetrics({}, outer, nullptr, 0, 0);
    const std::vector<uint8_t> topic = config->GetTopic(kTopic);
    // An empty topic leaves the ticks as CreateControls set them.
    if (topic.empty()) return;
    // Once there is a topic, a missing tag unticks its box: tags 2 and 4 alone tick the start node
    // and the forms and untick the datamodel.
    bool start = false, dm = false, fm = false;
    TMemoryTaggedReader reader(topic.data(), topic.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == kTagStartNode) start = true;
        if (tag == kTagDatamodel) dm = true;
        if (tag == kTagForms) fm = true;
    }
    StartNodeCheckBox->setChecked(start);
    chbDm->setChecked(dm);
    chbFm->setChecked(fm);
}

void TDiagnosticFrame::StoreConfig() {
    if (!config) return;
    // Taking config out of the member lets the settings be stored once; a further call finds it
    // empty and returns.
    ComPtr<IConfiguration> stored = std::move(config);
    QWidget* outer = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    if (outer) stored->SetUIMetrics(outer, 0, 0);
    TMemoryTaggedWriter writer;
    // A tag is written without a value and only for a ticked box, which is the form LoadConfig
    // expects.
    writer.PutEmptyIf(kTagStartNode, StartNodeCheckBox->isChecked());
    writer.PutEmptyIf(kTagDatamodel, chbDm->isChecked());
    writer.PutEmptyIf(kTagForms, chbFm->isChecked());
    stored->SetTopic(kTopic, writer.ToByteArray());
    stored->Store();
}

void TDiagnosticFrame::UpdateCurrentNode() {
    if (!host) return;
    TKivNodeInfo info;
    // The label is emptied when the node cannot be read, so it does not go on showing the text of
    // an earlier one.
    const bool read = FTreeManipulator && FTreeManipulator->GetNodeInfo(host->GetSelectedNodeID(), info, 0);
    lbCurNode->setText(read ? Q(info.Text) : QString());
}

// ---------------------------------------------------------------------------------------------
// The run

void TDiagnosticFrame::FindNextButtonClick() {
    // Results go before the new run starts, so a run that raises leaves empty lists and not those
    // of the run before.
    ClearResults();
    std::vector<TFoundedNode> found;
    if (DiagnoseNodes(true, found, host ? host->GetSelectedNodeID() : 0)) {
        for (const TFoundedNode& f : found) AddFoundNode(f.Hints, f.ID);
        NodeGrid->viewport()->update();
    } else {
        AppUi::Alert(QStringLiteral("Диагностика не дала результатов"));
    }
    // Comes after the nodes are added, since the remarks shown are those of NodeGrid's current
    // row.
    UpdateErrorGrid();
    UpdateButtons();
    UpdateStatus();
}

// Works in two steps: one request collects the ids of all matching nodes, then each node is
// checked here in turn. The result is true when at least one node did not pass; false covers both
// no findings and no requester.
bool TDiagnosticFrame::DiagnoseNodes(bool AllNodes, std::vector<TFoundedNode>& Found, double StartID) {
    Found.clear();
    // With the box unticked the search starts from 0, whatever node the caller passed.
    if (!StartNodeCheckBox->isChecked()) StartID = 0;
    TFindNodeData criteria;
    criteria.AllNodes = AllNodes;
    // The form type is added once, for either box: the datamodel box gives 24, 15 and 11, the
    // forms box alone gives 11, and both together again 24, 15 and 11.
    if (chbDm->isChecked()) criteria.NodeTypes = {kModuleType, kReportType};
    if (chbDm->isChecked() || chbFm->isChecked()) criteria.NodeTypes.push_back(kFormType);
    criteria.DateTypeEx = -1;
    if (!requester) return false;
    ComPtr<ITaskListener> listener;
    if (FKernel) FKernel->TaskListener(listener.Put());
    // Freed on every way out, an exception's too: its display closes.
    TTask task(TTaskType::ttClient, listener);
    task.Activate(0);
    // Remembered so that a task that never became active is not taken for a stopped one in the
    // loop below.
    const bool active = task.IsActive();
    task.SetInstruction("Формирование списка узлов для диагностики");
    task.Idle();
    std::vector<uint8_t> reply;
    requester->FindNextNodeEx2(StartID, criteria, reply);
    std::vector<double> ids;
    TMemoryTaggedReader reader(reply.data(), reply.size());
    // A reply that is too short or begins with another tag leaves ids empty, and the run ends
    // without findings.
    if (reply.size() >= 2 && reply[0] == kTagFoundID) {
        for (TBinTag tag = reader.CurrentTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == kTagFoundID) ids.push_back(reader.GetDouble());
        }
    }
    task.SetProgressMin(0);
    task.SetProgressMax(static_cast<int32_t>(ids.size()));
    task.SetInstruction("Диагностика узлов");
    task.Idle();
    for (double id : ids) {
        TKivNodeInfo info;
        // A node that cannot be read still gets the datamodel check, under an empty name, but not
        // the form check, which needs the node's type.
        const bool read = FTreeManipulator && FTreeManipulator->GetNodeInfo(id, info, 0);
        if (read) task.SetInstruction("Диагностика узла: " + info.Text);
        // Counts the nodes with findings so far, not the nodes checked.
        task.SetText("Найдено узлов: " + std::to_string(Found.size()));
        task.SetProgressPos(task.GetProgressPos() + 1);
        task.Idle();
        // Tested before the node is checked: when the task has been stopped the loop ends, and
        // what was found up to then is still returned.
        if (active && !task.IsActive()) break;
        bool passed = true;
        TDiagnosticInfoDynArray dm, form;
        if (chbDm->isChecked() && !CheckDatamodel(dm, id, info.Text)) passed = false;
        // Runs even if the datamodel check has failed, so a form node gets the remarks of both
        // checks.
        if (chbFm->isChecked() && read && info.NodeTypeID == kFormType && !CheckForm(form, id)) passed = false;
        if (!passed) {
            // The datamodel's remarks come first, then the form's. Remarks are kept only for a
            // node that failed; those of a node that passed are dropped with the local lists.
            dm.insert(dm.end(), form.begin(), form.end());
            Found.push_back({id, std::move(dm)});
        }
    }
    return !Found.empty();
}

// Reads the node's content, loads the model nested in it and lets the model diagnose itself. True
// means passed or nothing to check; false comes with a remark when the check could not be made,
// otherwise from the model's own Diagnose. The factory, the session and the storage are kept in
// members, so a long run gets them once and not for each node.
bool TDiagnosticFrame::CheckDatamodel(TDiagnosticInfoDynArray& Remarks, double NodeID, const std::string& name) {
    if (NodeID == 0) return true;
    // The kernel raises when the component is not described or does not load.
    if (!FDatamodelFactory)
        FKernel->GetComponent("datamodel", IDatamodelFactory::IID, reinterpret_cast<void**>(FDatamodelFactory.Put()));
    if (!FDatamodelFactory) return true;
    ComPtr<IDesignDatamodel> datamodel;
    FDatamodelFactory->CreateDesignDatamodel(datamodel);
    // What keeps the check from being made is a remark: a silent pass would hide it.
    if (!datamodel) {
        Remarks.push_back(DatamodelRemark(name, "Не удалось создать объект модели данных"));
        return false;
    }
    if (!FSession) FSession = FKernel->GetKivoraSession();
    if (FSession && !FNodeStorage) FSession->GetNodesStorage(FNodeStorage.Put());
    std::vector<uint8_t> content;
    ComPtr<IError> error;
    if (FNodeStorage) {
        int64_t stamp = 0;
        uint32_t sum = 0;
        FNodeStorage->GetContent(NodeID, stamp, content, error.Put(), sum);
    }
    // No storage and a failed read share one remark, to which the error's message is added if
    // there is one.
    if (!FNodeStorage || error) {
        std::string text = "Не удалось прочитать содержимое узла";
        if (error) text += std::string(": ") + error->GetMessage();
        Remarks.push_back(DatamodelRemark(name, text));
        return false;
    }
    TMemoryTaggedReader reader(content.data(), content.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        // Other parts of the content are skipped; the first datamodel part decides the result, as
        // each path below returns.
        if (tag != TagDatamodel) continue;
        // The model's bytes are expected in the very next tag; a node without them counts as
        // having nothing to check.
        if (reader.NextTag() != kTagNestedDatamodel) return true;
        // inner gets only a pointer and a length into nested, so nested has to stay in scope until
        // Load is done.
        const std::vector<uint8_t> nested = reader.GetBytes();
        TMemoryTaggedReader inner(nested.data(), nested.size());
        datamodel->Load(inner);
        ComPtr<IDiagnostic> diagnostic;
        // Diagnosing is an optional interface of the model; the pointer stays null when the model
        // does not offer it.
        datamodel->QueryInterface(IDiagnostic::IID, reinterpret_cast<void**>(diagnostic.Put()));
        if (!diagnostic) {
            Remarks.push_back(DatamodelRemark(name, "Модель данных не поддерживает диагностику"));
            return false;
        }
        return diagnostic->Diagnose(Remarks, NodeID);
    }
    // The content holds no datamodel part, so there is nothing to check.
    return true;
}

// FKernel must be set. DiagnoseNodes sees to that: it calls this only for a node it has read,
// which takes the tree manipulator that Init gets from the kernel.
bool TDiagnosticFrame::CheckForm(TDiagnosticInfoDynArray& Remarks, double NodeID) {
    if (NodeID == 0) return true;
    ComPtr<IDiagnostic> forms;
    FKernel->GetModule("forms", IDiagnostic::IID, reinterpret_cast<void**>(forms.Put()));
    // Without a forms module that can diagnose, the form passes.
    return !forms || forms->Diagnose(Remarks, NodeID);
}

void TDiagnosticFrame::AddFoundNode(const TDiagnosticInfoDynArray& Remarks, double NodeID) {
    TKivNodeInfo info;
    // The option number is turned into a bit of the flags; it asks for the id path, which the
    // trash test below needs. A node that can no longer be read gets no row.
    if (!FTreeManipulator || !FTreeManipulator->GetNodeInfo(NodeID, info, 1u << tmIDPathNeeded)) return;
    // A node counts as in the trash when id 1 is anywhere on its path: 1, 40, 57 does, 2, 40, 57
    // does not.
    const bool trash = std::find(info.NodeIDPath.begin(), info.NodeIDPath.end(), 1.0) != info.NodeIDPath.end();
    FNodeInfos.push_back({info.Text, info.ImageID, NodeID, trash, Remarks});
    NodeGrid->SetRowCount(std::max<int>(static_cast<int>(FNodeInfos.size()), 1));
}

void TDiagnosticFrame::ClearResults() {
    FNodeInfos.clear();
    // The grid keeps one row even without results, so row 0 may have no node behind it. Code that
    // turns a row into a node therefore checks it against FNodeInfos.size() first.
    NodeGrid->SetRowCount(1);
    UpdateErrorGrid();
    UpdateButtons();
    UpdateStatus();
    NodeGrid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// The grids

const TDiagnosticInfoDynArray* TDiagnosticFrame::ChosenRemarks() const {
    // The pointer leads into FNodeInfos and is good only until that vector changes, so callers
    // fetch it anew and do not keep it. Null means that the current row has no node.
    const int row = NodeGrid->Row();
    return row >= 0 && row < static_cast<int>(FNodeInfos.size()) ? &FNodeInfos[static_cast<size_t>(row)].Errors
                                                                 : nullptr;
}

void TDiagnosticFrame::UpdateErrorGrid() {
    const TDiagnosticInfoDynArray* remarks = ChosenRemarks();
    const int n = remarks ? static_cast<int>(remarks->size()) : 0;
    // An empty list still gets one blank row under the header: no remarks give 2 rows, 5 remarks
    // give 6.
    ErrorGrid->SetRowCount(std::max(n, 1) + ErrorGrid->FixedRows());
    ErrorGrid->viewport()->update();
    // A changed row count can show or hide the vertical scroll bar and so alter the width left for
    // the last column.
    AdjustErrorColumns(false);
}

void TDiagnosticFrame::UpdateButtons() {
    // A run needs at least one kind of check, so the button is disabled while both boxes are
    // unticked.
    FindNextButton->setEnabled(chbDm->isChecked() || chbFm->isChecked());
    ClearButton->setEnabled(!FNodeInfos.empty());
}

void TDiagnosticFrame::UpdateStatus() {
    size_t remarks = 0;
    for (const TNodeInfo& r : FNodeInfos) remarks += r.Errors.size();
    StatusTextTBXLabel->setText(QStringLiteral("Узлов: ") + QString::number(FNodeInfos.size()) +
                                QStringLiteral(", замечаний: ") + QString::number(remarks));
}

QString TDiagnosticFrame::StatusText() const { return StatusTextTBXLabel->text(); }

void TDiagnosticFrame::AdjustErrorColumns(bool Reset) {
    if (Reset) {
        ErrorGrid->SetColWidths(0, 70);
        ErrorGrid->SetColWidths(1, 70);
        ErrorGrid->SetColWidths(2, 120);
    }
    // The last column takes what the first three leave, less 3 pixels. With the reset widths the
    // sum is 260: a viewport of 600 gives it 337, while one of 200 has nothing left and it gets
    // the width of the third column, 120.
    const int s = ErrorGrid->GetColWidths(0) + ErrorGrid->GetColWidths(1) + ErrorGrid->GetColWidths(2);
    const int client = ErrorGrid->viewport()->width();
    ErrorGrid->SetColWidths(3, s < client ? client - s - 3 : ErrorGrid->GetColWidths(2));
}

void TDiagnosticFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // False keeps the widths the user has given the first three columns; only the last one follows
    // the window.
    AdjustErrorColumns(false);
}

QString TDiagnosticFrame::ErrorCellText(int col, int row) const {
    static const char* const headers[] = {"Тип объекта", "ID", "Наименование", "Замечания"};
    // Tested before the header lookup, since headers has just the entries 0 to 3.
    if (col < 0 || col > 3) return {};
    if (row == 0) return QString::fromUtf8(headers[col]);
    const TDiagnosticInfoDynArray* remarks = ChosenRemarks();
    // Covers the blank row of an empty list as well; grid row 1 is remark 0.
    if (!remarks || row < 1 || row > static_cast<int>(remarks->size())) return {};
    const TDiagnosticInfo& r = (*remarks)[static_cast<size_t>(row - 1)];
    switch (col) {
        case 0: return Q(r.ObjType);
        case 1: return QString::number(r.ID);
        case 2: return Q(r.Name);
        default: return Q(r.Error);
    }
}

void TDiagnosticFrame::DrawNodeRow(int row, QRect rect) {
    QPainter* canvas = NodeGrid->Canvas();
    if (!canvas) return;
    const TGridRect sel = NodeGrid->Selection();
    // The highlight covers whole rows, from the top to the bottom of the selected range.
    const bool selected = row >= sel.Top && row <= sel.Bottom;
    // Filled before the row is checked, so that the spare row of an empty grid gets its background
    // too.
    canvas->fillRect(rect, selected ? palette().highlight().color() : palette().base().color());
    if (row < 0 || row >= static_cast<int>(FNodeInfos.size())) return;
    const TNodeInfo& info = FNodeInfos[static_cast<size_t>(row)];
    QRect r = rect;
    if (info.InTrash && std_images) {
        // The trash picture is drawn in front of the node's own one and centred: 16 pixels high in
        // a row of 20, it starts 2 below the top. The node's picture and text then move right by
        // its width plus 1.
        std_images->Draw(*canvas, r.left(), r.top() + (r.height() - std_images->Height()) / 2, kTrashImage);
        r.setLeft(r.left() + std_images->Width() + 1);
    }
    canvas->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    DrawGridCellItem(*canvas, r, std_images, info.ImageId, Q(info.Text));
}

void TDiagnosticFrame::DrawErrorCell(int col, int row, QRect rect) {
    QPainter* canvas = ErrorGrid->Canvas();
    if (!canvas) return;
    canvas->fillRect(rect, row == 0 ? ErrorGrid->FixedColor() : palette().base().color());
    canvas->setPen(palette().text().color());
    // Centres one line of text in the cell: a font 14 high in a row of 18 starts 2 pixels below
    // the top.
    const int y = rect.top() + (rect.height() - canvas->fontMetrics().height()) / 2;
    canvas->drawText(QRect(rect.left() + 2, y, rect.width() - 2, canvas->fontMetrics().height()),
                     Qt::AlignLeft | Qt::AlignVCenter, ErrorCellText(col, row));
}

QString TDiagnosticFrame::NodeGridText() const {
    const TGridRect sel = NodeGrid->Selection();
    QStringList lines;
    // A selected row without a node adds no line, so copying from an empty grid gives an empty
    // text.
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        if (r >= 0 && r < static_cast<int>(FNodeInfos.size())) lines << Q(FNodeInfos[static_cast<size_t>(r)].Text);
    return lines.join(QStringLiteral("\r\n"));
}

QString TDiagnosticFrame::ErrorGridText() const {
    const TDiagnosticInfoDynArray* remarks = ChosenRemarks();
    const int n = remarks ? static_cast<int>(remarks->size()) : 0;
    const TGridRect sel = ErrorGrid->Selection();
    QStringList lines;
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        // Leaves out the header and the blank row of an empty list, even when the selection
        // includes them.
        if (r < 1 || r > n) continue;
        QStringList cells;
        for (int c = sel.Left; c <= sel.Right; ++c) cells << ErrorCellText(c, r);
        lines << cells.join('\t');
    }
    return lines.join(QStringLiteral("\r\n"));
}

void TDiagnosticFrame::NodeGridDblClick() {
    const int row = NodeGrid->Row();
    if (host && row >= 0 && row < static_cast<int>(FNodeInfos.size()))
        host->ShowNode(FNodeInfos[static_cast<size_t>(row)].NodeId);
}

void TDiagnosticFrame::ErrorGridDblClick() {
    const TDiagnosticInfoDynArray* remarks = ChosenRemarks();
    const int r = ErrorGrid->Row();
    if (!remarks || r < 1 || r > static_cast<int>(remarks->size()) || !FTreeManipulator) return;
    TKivNodeInfo info;
    // The node row needs no check of its own here: remarks is not null, so ChosenRemarks has just
    // found this same row valid.
    if (!FTreeManipulator->GetNodeInfo(FNodeInfos[static_cast<size_t>(NodeGrid->Row())].NodeId, info, 0)) return;
    // Forms and modules are both opened by the forms module, reports by their own; for a node of
    // another type nothing happens.
    const char* module = info.NodeTypeID == kFormType || info.NodeTypeID == kModuleType ? "forms"
                         : info.NodeTypeID == kReportType                               ? "reports"
                                                                                        : nullptr;
    if (!module) return;
    ComPtr<IDesignDatasourceLocator> locator;
    FKernel->GetModule(module, IDesignDatasourceLocator::IID, reinterpret_cast<void**>(locator.Put()));
    if (!locator) return;
    const TDiagnosticInfo& remark = (*remarks)[static_cast<size_t>(r - 1)];
    // The text must match the object type of the remark exactly. Each other type, the datamodel
    // remarks with id 0 among them, goes to LocateNodeObject.
    if (remark.ObjType == "Источник")
        locator->LocateNodeDatasource(info, remark.ID);
    else
        locator->LocateNodeObject(info, remark.ID);
}

// Returns true for a key it has used; eventFilter hands that on to Qt, and the grid then does not
// see the key.
bool TDiagnosticFrame::GridKeyDown(TGrid* grid, int key, Qt::KeyboardModifiers modifiers) {
    // Drops other modifiers, such as the one Qt sets for the numeric keypad, which would spoil the
    // exact comparisons below.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (grid == NodeGrid) {
            NodeGridDblClick();
            // With Alt the properties are opened as well. The node has to be shown first, because
            // the host's call takes no id and works on its selected node.
            if ((mods & Qt::AltModifier) && host) host->ShowSelectedNodeProperties();
        } else {
            ErrorGridDblClick();
        }
        return true;
    }
    if (key == Qt::Key_A && mods == Qt::ControlModifier) {
        // Starting from FixedRows takes in row 0 of NodeGrid but leaves out the header of
        // ErrorGrid.
        grid->SetSelection({0, grid->FixedRows(), grid->ColCount() - 1, grid->RowCount() - 1});
        grid->viewport()->update();
        return true;
    }
    if (key == Qt::Key_C && mods == Qt::ControlModifier) {
        ReplaceClipboardText((grid == NodeGrid ? NodeGridText() : ErrorGridText()).toStdString());
        return true;
    }
    if (key == Qt::Key_I && (mods & Qt::ControlModifier) && grid == NodeGrid) {
        const int row = NodeGrid->Row();
        // On a row without a node nothing is shown, yet the key still counts as used.
        if (row >= 0 && row < static_cast<int>(FNodeInfos.size())) {
            const TNodeInfo& r = FNodeInfos[static_cast<size_t>(row)];
            AppUi::AlertDebugFmt("%s [node_id: %s]", r.Text.c_str(), FormatID(r.NodeId).c_str());
        }
        return true;
    }
    return false;
}

QString TDiagnosticFrame::GridHint(TGrid* grid, QPoint at) const {
    int col = 0, row = 0;
    grid->MouseToCell(at.x(), at.y(), col, row);
    // Shows the cell's full text, which a narrow column may cut off; the header gets no hint.
    if (grid == ErrorGrid) return row >= 1 ? ErrorCellText(col, row) : QString();
    if (row < 0 || row >= static_cast<int>(FNodeInfos.size())) return {};
    TKivNodeInfo info;
    if (FTreeManipulator)
        FTreeManipulator->GetNodeInfo(FNodeInfos[static_cast<size_t>(row)].NodeId, info, 1u << tmPathNeeded);
    // Path and text are read from the tree at this moment and not from the stored row, so a node
    // renamed since the run shows its present name.
    return Q(info.NodePath) + QStringLiteral("/") + Q(info.Text);
}

bool TDiagnosticFrame::eventFilter(QObject* watched, QEvent* event) {
    for (TGrid* grid : {NodeGrid, ErrorGrid}) {
        if (watched == grid) {
            if (event->type() == QEvent::KeyPress) {
                auto* e = static_cast<QKeyEvent*>(event);
                // Stays false if GridKeyDown raises before it returns a result.
                bool handled = false;
                AppUi::RunGuarded([&] { handled = GridKeyDown(grid, e->key(), e->modifiers()); });
                return handled;
            }
            // Enter reaches the grid while it has the focus.
            if (event->type() == QEvent::FocusIn) FindNextButton->setDefault(false);
            // The start button becomes the default again once the grid loses the focus, so Enter
            // starts a run from elsewhere in the window.
            if (event->type() == QEvent::FocusOut) FindNextButton->setDefault(true);
        } else if (watched == grid->viewport()) {
            switch (event->type()) {
                case QEvent::MouseButtonDblClick:
                    AppUi::RunGuarded([this, grid] { grid == NodeGrid ? NodeGridDblClick() : ErrorGridDblClick(); });
                    return true;
                case QEvent::ContextMenu:
                    (grid == NodeGrid ? popupMenuNode : popupMenuError)
                        ->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                    return true;
                case QEvent::ToolTip: {
                    auto* e = static_cast<QHelpEvent*>(event);
                    const QString hint = GridHint(grid, e->pos());
                    // An empty hint opens no tooltip, but the event still counts as handled.
                    if (!hint.isEmpty()) QToolTip::showText(e->globalPos(), hint, grid);
                    return true;
                }
                default: break;
            }
        }
    }
    // Reached by events not used above, focus changes among them, so the grids still handle those
    // themselves.
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
