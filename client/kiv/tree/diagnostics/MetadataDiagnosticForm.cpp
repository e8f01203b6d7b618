/*
 * A click on the start button runs the ticked checks one after another. Each hands RunTest a
 * header, the node types it handles and a callback; RunTest gathers the matching nodes, then calls
 * the callback per node, which reads the node's content or asks the server and adds styled lines
 * to rceResults. The kernel, tree, storage and configuration come from Init, so it has to run
 * before a check can find nodes. A std::exception inside RunTest becomes a red line in the results
 * instead of leaving the form.
 */
#include "kiv/tree/diagnostics/MetadataDiagnosticForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "kiv/tree/nodes/NodeTypesStrip.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/debug/DbDiagnosticsResultFrm.h"
#include "rtl/gui/text/RtfWriter.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

constexpr uint32_t kIncompatibleConnectionsRequest = 531;
// Node type ids. RunTest compares them with the Id of the selected types and passes the matches to
// FindNodesByType.
constexpr int32_t kForm = 11, kReport = 15, kLanguageModule = 24, kFind = 19, kQuery = 49;
constexpr int kVirtualTable = 2;
const QColor kHotLight(0, 102, 204);  // the system's hot-light colour

QString Quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

// The id arrives as text because the callers format it differently: two use FormatID,
// CheckNodeConnections gets a plain number. Text Goods with id 12 gives "Goods" [12].
QString NodeCaption(const std::string& text, const QString& id) {
    return Quoted(QString::fromStdString(text)) + QStringLiteral(" [") + id + QStringLiteral("]");
}

// The names of the data sources' link kinds, 0 to 4.
QString SystemLinkName(int32_t kind) {
    // A kind outside the table is shown as its number, so an index of 9 yields "9" and never reads
    // past the array.
    const auto& names = datamodel_intf::SystemLinkName;
    return kind >= 0 && kind < static_cast<int32_t>(std::size(names)) ? QString::fromUtf8(names[kind])
                                                                       : QString::number(kind);
}

QString NotFound(const QString& types) {
    return QStringLiteral("Данный тест обрабатывает узлы ") + types +
           QStringLiteral(", но среди выбранных типов узлов таких не найдено");
}

}  // namespace

// Builds the controls that need no kernel. The strip of node types does need one, so typesRow_ is
// kept as a member and Init completes that row.
TMetadataDiagnosticForm::TMetadataDiagnosticForm(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName("MetadataDiagnosticForm");
    setWindowTitle(QStringLiteral("Диагностика метаданных"));
    resize(535, 535);
    ShowAlert = [](const QString& text) { AppUi::Alert(text); };
    // An empty string means the dialog was cancelled; action_SaveToFileExecute then writes
    // nothing. A replacement has to keep to that.
    AskSaveFile = [this] {
        QFileDialog dialog(this, QStringLiteral("Сохранить в файл"), QStringLiteral("CheckLog"),
                           QStringLiteral("*.rtf (*.rtf);;*.doc (*.doc)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    auto* layout = new QVBoxLayout(this);
    cbFindLink = new QCheckBox(
        QStringLiteral("Поиск связей связанное, элементы, владелец связанного, владелец элементов"), this);
    cbFindVirtualRootFinds =
        new QCheckBox(QStringLiteral("Поиск не расширенных поисков с корневой виртуальной таблицей"), this);
    cbFindIncompatibleDB = new QCheckBox(QStringLiteral("Поиск несовместимых подключений в поисках и запросах"), this);
    for (QCheckBox* box : {cbFindLink, cbFindVirtualRootFinds, cbFindIncompatibleDB}) {
        box->setChecked(true);
        layout->addWidget(box);
    }
    typesRow_ = new QHBoxLayout;
    NodetypesButton = new QPushButton(QStringLiteral("Выбрать типы узлов"), this);
    NodetypesButton->setToolTip(NodetypesButton->text());
    typesRow_->addWidget(NodetypesButton);
    layout->addLayout(typesRow_);
    rceResults = new QTextEdit(this);
    rceResults->setObjectName("rceResults");
    rceResults->setReadOnly(true);
    rceResults->setLineWrapMode(QTextEdit::NoWrap);
    rceResults->setFont(QFont(QStringLiteral("MS Sans Serif")));
    layout->addWidget(rceResults, 1);
    auto* bottom = new QHBoxLayout;
    btnStartTest = new QPushButton(QStringLiteral("Запустить"), this);
    btnSaveToFile = new QPushButton(QStringLiteral("Сохранить"), this);
    btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    bottom->addStretch();
    bottom->addWidget(btnStartTest);
    bottom->addWidget(btnSaveToFile);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    connect(btnStartTest, &QPushButton::clicked, this, [this] { btnStartTestClick(); });
    connect(btnSaveToFile, &QPushButton::clicked, this, [this] { action_SaveToFileExecute(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

// A destructor is noexcept by default, so an exception escaping from StoreSize would terminate the
// program; it is handed to PutException instead.
TMetadataDiagnosticForm::~TMetadataDiagnosticForm() {
    try {
        StoreSize();
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// Meant to be called once: another call would put a second strip into the row and connect the
// button again. Without a kernel there is no session and no configuration, so f_nodesStorage stays
// unset and the size is neither restored nor stored.
void TMetadataDiagnosticForm::Init(IKivoraKernel* kernel) {
    f_kernel = ComPtr<IKivoraKernel>(kernel);
    grNodeTypes = new TNodeTypesStrip(this, kernel);
    typesRow_->addWidget(grNodeTypes);
    typesRow_->addStretch();
    connect(NodetypesButton, &QPushButton::clicked, grNodeTypes, &TNodeTypesStrip::Choose);
    f_treeManipulator = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    if (ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr)
        session->GetNodesStorage(f_nodesStorage.Put());
    f_config = kernel ? kernel->CreateConfiguration() : nullptr;
    // Loaded before RestoreSize, which reads its topic from this configuration.
    if (f_config) f_config->Load(configMetatree);
    RestoreSize();
}

void TMetadataDiagnosticForm::RestoreSize() {
    if (!f_config) return;
    const std::vector<uint8_t> topic = f_config->GetTopic(kMetadataDiagnosticTopic);
    TMemoryTaggedReader reader(topic.data(), topic.size());
    // The current size is the fallback for a missing tag: a topic holding just tag 1 = 700 turns a
    // 535 by 535 form into 700 by 535. Other tags are skipped, so the reader reaches the next one.
    int width = this->width(), height = this->height();
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == 1)
            width = reader.GetInt();
        else if (tag == 2)
            height = reader.GetInt();
        else
            reader.Skip();
    }
    resize(width, height);
}

void TMetadataDiagnosticForm::StoreSize() {
    // A form that never had its configuration keeps no size.
    if (!f_config) return;
    TMemoryTaggedWriter writer;
    // The tags are the ones RestoreSize looks for, 1 for the width and 2 for the height; change
    // them in both places together.
    writer.PutInt(1, width());
    writer.PutInt(2, height());
    f_config->SetTopic(kMetadataDiagnosticTopic, writer.ToByteArray());
    f_config->Store();
}

void TMetadataDiagnosticForm::AddHeaderLine(const QString& text) { AddStyledLine(text, kHotLight, true, 0); }

// The flag chooses the colour and nothing else. Links found and source IDs are passed as true and
// come out black; failures and the heading of incompatible connections are passed as false and
// come out red.
void TMetadataDiagnosticForm::AddResultLine(const QString& text, bool ok) {
    AddStyledLine(text, ok ? QColor(Qt::black) : QColor(Qt::red), false, 12);
}

void TMetadataDiagnosticForm::AddStyledLine(const QString& text, const QColor& colour, bool bold, int indent) {
    AppendStyledLine(rceResults, text, colour, bold, false, indent);
}

void TMetadataDiagnosticForm::action_SaveToFileExecute() {
    const QString file = AskSaveFile();
    if (file.isEmpty()) return;
    // Rich text whatever the extension chosen.
    const std::string rtf = DocumentToRtf(*rceResults->document(), "MS Sans Serif");
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
    // short write leaves an existing file as it was. The byte count is compared because write()
    // may take less than it was given.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(rtf.data(), qint64(rtf.size())) != qint64(rtf.size()) ||
        !out.commit())
        ShowAlert(QStringLiteral("Не удалось сохранить файл ") + file + QStringLiteral(": ") + out.errorString());
}

void TMetadataDiagnosticForm::btnStartTestClick() {
    int n = 0;
    // The number of ticked boxes is also the length of the progress: with two ticked, the maximum
    // is 2 and the position goes 1, 2.
    for (QCheckBox* box : {cbFindLink, cbFindVirtualRootFinds, cbFindIncompatibleDB}) n += box->isChecked();
    if (n == 0) return ShowAlert(QStringLiteral("Нет выбранных тестов!"));
    ComPtr<ITaskListener> listener;
    if (f_kernel) f_kernel->TaskListener(listener.Put());
    TTask task(TTaskType::ttClient, listener);
    task.SetProgressMin(0);
    task.SetProgressMax(n);
    task.Activate(0);
    int done = 0;
    if (cbFindLink->isChecked()) {
        task.SetInstruction(
            "Диагностика узлов на наличие связей \"связанное\", \"элементы\", \"владелец связанного\", "
            "\"владелец элементов\"");
        FindOwnerLinks(task);
        // Reached after a failed check too, since RunTest reports the exception itself; the
        // remaining checks still run.
        task.SetProgressPos(++done);
    }
    if (cbFindVirtualRootFinds->isChecked()) {
        task.SetInstruction("Поиск не расширенных поисков с корневой виртуальной таблицей");
        FindVirtualRootFinds(task);
        task.SetProgressPos(++done);
    }
    if (cbFindIncompatibleDB->isChecked()) {
        task.SetInstruction("Поиск несовместимых подключений в поисках и запросах");
        FindIncompatibleDB(task);
        task.SetProgressPos(++done);
    }
    AddHeaderLine(QStringLiteral("Диагностика завершена"));
}

// Works in two passes: the ids of all matching nodes are collected first, so the inner task knows
// its total, then the nodes are examined. Three forms and two reports give a maximum of 5. An
// exception from examine ends this check at that node, unless the callback catches it as
// FindVirtualRootFinds does.
void TMetadataDiagnosticForm::RunTest(TTask& outer, const QString& title, const std::vector<int32_t>& types,
                                      const QString& notFound, const TExamine& examine) {
    AddHeaderLine(title);
    outer.Idle();
    try {
        std::vector<double> ids;
        bool handled = false;
        // Without the strip the selection counts as empty, which leads to the notFound line below.
        for (const auto& type : grNodeTypes ? grNodeTypes->Selected() : NodeTypeSelectionDlg::TNodeTypesInfo{}) {
            if (std::find(types.begin(), types.end(), type.Id) == types.end()) continue;
            // Records that a suitable type was selected, not that nodes of it exist. A selected
            // type without nodes therefore gives a header with nothing under it, not the notFound
            // line.
            handled = true;
            // The second pass uses f_treeManipulator unchecked and relies on this test: it is
            // reached only when handled is true, and then the pointer has been verified here.
            if (!f_treeManipulator) throw Exception("Нет дерева метаданных");
            f_treeManipulator->FindNodesByType(
                [&](double id, bool&) {
                    ids.push_back(id);
                    outer.Idle();
                },
                type.Id, 0);
        }
        if (!handled) return AddResultLine(notFound, true);
        ComPtr<ITaskListener> listener;
        if (f_kernel) f_kernel->TaskListener(listener.Put());
        TTask inner(TTaskType::ttClient, listener);
        inner.SetProgressMin(0);
        inner.SetProgressMax(int32_t(ids.size()));
        inner.Activate(0);
        int32_t position = 0;
        for (double id : ids) {
            inner.Idle();
            TKivNodeInfo info;
            // A node whose information can't be had is passed over silently, yet still moves the
            // progress on.
            if (f_treeManipulator->GetNodeInfo(id, info, 0)) {
                inner.SetInstruction("Обработка узла \"" + info.Text + "\"[" + FormatID(id) + "]");
                examine(id, info);
            }
            inner.SetProgressPos(++position);
        }
    } catch (const std::exception& e) {
        AddResultLine(QStringLiteral("Failed: ") + QString::fromUtf8(e.what()), false);
    }
}

// The exception for a missing storage surfaces as a "Failed: " line. Empty content is not an
// error: both parsers return at once on it.
std::vector<uint8_t> TMetadataDiagnosticForm::Content(double nodeId) {
    if (!f_nodesStorage) throw Exception("Нет хранилища узлов");
    return ReadNodeContent(*f_nodesStorage, nodeId);
}

void TMetadataDiagnosticForm::FindOwnerLinks(TTask& outer) {
    RunTest(outer,
            QStringLiteral("Диагностика узлов на наличие связей \"связанное\", \"элементы\", \"владелец связанного\", "
                           "\"владелец элементов\""),
            {kForm, kReport, kLanguageModule},
            NotFound(QStringLiteral("\"Форма\", \"Отчет\" и \"Модуль данных языка\"")),
            [this](double id, const TKivNodeInfo& info) {
                ReportSourceLinks(Content(id), NodeCaption(info.Text, QString::fromStdString(FormatID(id))));
            });
}

// Walks the tagged content to the block of sources and prints a line per link of kind 1 to 4.
// Within the block a source's id (1) and name (7) must precede its kind (21), as the line is
// written when 21 is met. So 1 = 5, 7 = Goods, 21 = 2 prints the caption, then source "Goods"[5]
// with the name of kind 2.
void TMetadataDiagnosticForm::ReportSourceLinks(const std::vector<uint8_t>& content, const QString& caption) {
    if (content.empty()) return;
    TMemoryTaggedReader reader(content.data(), content.size());
    TBinTag tag = reader.NextTag();
    while (tag != TagEof && tag != 152) {
        reader.Skip();
        tag = reader.NextTag();
    }
    if (tag == TagEof) return;
    // The loop stopped on tag 152 with its value unread; it has to be skipped before the next tag
    // can be read. Only the tag directly after it is tried as the block of sources.
    reader.Skip();
    if (reader.NextTag() != 202) return;
    const std::vector<uint8_t> sources = reader.GetBytes();
    TMemoryTaggedReader nested(sources.data(), sources.size());
    int32_t sourceId = 0;
    QString name;
    bool captioned = false;
    for (TBinTag t = nested.NextTag(); t != TagEof; t = nested.NextTag()) {
        if (t == 1) {
            sourceId = nested.GetInt();
            // Cleared so that a source without a name doesn't show the previous one's.
            name.clear();
        } else if (t == 7) {
            name = QString::fromStdString(nested.GetString());
        } else if (t == 21) {
            const int32_t kind = nested.GetInt();
            // The kind has already been read, so continuing leaves the reader at the next tag.
            if (kind < 1 || kind > 4) continue;
            // Written at the first link reported, so a node without such links leaves no trace in
            // the results.
            if (!captioned) AddStyledLine(caption, Qt::black, true, 12);
            captioned = true;
            // Only the "[%1]" literal goes through arg(), so a percent sign in a source's name is
            // left alone.
            AddResultLine(QStringLiteral("Источник: ") + Quoted(name) + QStringLiteral("[%1]").arg(sourceId) +
                              QStringLiteral("; вид связи: ") + Quoted(SystemLinkName(kind)),
                          true);
        } else {
            nested.Skip();
        }
    }
}

void TMetadataDiagnosticForm::FindVirtualRootFinds(TTask& outer) {
    RunTest(outer, QStringLiteral("Поиск не расширенных поисков с корневой виртуальной таблицей"), {kFind},
            NotFound(QStringLiteral("\"Поиск\"")), [this](double id, const TKivNodeInfo& info) {
                const QString caption = NodeCaption(info.Text, QString::fromStdString(FormatID(id)));
                // A failure here is this find's; the next one is checked all the same.
                try {
                    CheckFindRootTable(Content(id), caption);
                } catch (const std::exception& e) {
                    AddResultLine(QStringLiteral("Failed: ") + QString::fromUtf8(e.what()), false);
                }
            });
}

void TMetadataDiagnosticForm::CheckFindRootTable(const std::vector<uint8_t>& content, const QString& caption) {
    if (content.empty()) return;
    TMemoryTaggedReader reader(content.data(), content.size());
    // -1 stands for "no root read yet". Tag 15 ends the walk whatever its value, so a root stored
    // after it would not be seen.
    double root = -1;
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == 1) {
            reader.Skip();
            if (reader.NextTag() == 151) root = reader.GetDouble();
            continue;
        }
        if (tag != 15) {
            reader.Skip();
            continue;
        }
        const int32_t kind = reader.GetInt();
        if (kind == 1 || root == -1) return;
        // Fetched at the first find that needs it and kept for the later ones. If it can't be had,
        // the attempt is repeated for the next such find, and each one reports its own failure.
        if (!f_tableFactory) f_tableFactory = GetKernelComponent<ITableFactory>(f_kernel.Get(), "table_metadata");
        if (!f_tableFactory) throw Exception("Компонент \"table_metadata\" недоступен в этой сборке");
        ComPtr<ITableMetadata> table;
        f_tableFactory->GetTableMetadata(table.Put(), root);
        KIV_ASSERT(table);
        // The caption alone is the finding; the check's header says what is meant. Finds over
        // other kinds of table add nothing.
        if (table->GetTableType() == kVirtualTable) AddStyledLine(caption, Qt::black, true, 12);
        return;
    }
}

void TMetadataDiagnosticForm::FindIncompatibleDB(TTask& outer) {
    ComPtr<IFilterNodeEntryExtractor> extractor;
    try {
        extractor = GetKernelComponent<IFilterNodeEntryExtractor>(f_kernel.Get(), "database");
    } catch (const std::exception& e) {
        PutException(e);
    }
    // Without the module "database" the check has nothing to go on and says nothing.
    if (!extractor) return;
    // This call comes after the extractor test, so without the module not even the header appears.
    // The callback may hold extractor by reference because RunTest finishes with it before
    // returning.
    RunTest(outer, QStringLiteral("Поиск несовместимых подключений в поисках и запросах"), {kFind, kQuery},
            QStringLiteral("Данный тест обрабатывает узлы Поиск и Запрос, но среди выбранных типов узлов таких не "
                           "найдено"),
            [this, &extractor](double id, const TKivNodeInfo& info) {
                // Format 'f' with no decimals keeps large ids readable: the default format would
                // turn 1234567 into 1.23457e+06.
                CheckNodeConnections(NodeCaption(info.Text, QString::number(id, 'f', 0)), id, *extractor);
            });
}

// Sends the node's entries to the server and lists the source IDs it returns. A node without
// entries costs no request. Exceptions aren't caught here, so a missing connection ends the whole
// check, not just this node.
void TMetadataDiagnosticForm::CheckNodeConnections(const QString& caption, double nodeId,
                                                   IFilterNodeEntryExtractor& extractor) {
    double database = 0;
    TFilterNodeEntries entries;
    if (!extractor.ExtractEntries(nodeId, database, entries) || entries.empty()) return;
    TMemoryTaggedWriter body;
    // The database goes first, then a pair of tags per entry; an entry's node belongs to it only
    // by following its id. Database 50 with entries (1, 100) and (2, 200) is written as 3 = 50, 1
    // = 1, 2 = 100, 1 = 2, 2 = 200.
    body.PutDouble(3, database);
    for (const TFilterNodeEntry& entry : entries) {
        body.PutInt(1, entry.entryId);
        body.PutDouble(2, entry.nodeId);
    }
    ComPtr<IKivoraSession> session = f_kernel ? f_kernel->GetKivoraSession() : nullptr;
    ComPtr<ISyncExecutor> executor;
    if (session) session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("Нет подключения к серверу");
    TRequestHeader header;
    header.RequestID = kIncompatibleConnectionsRequest;
    header.NodeID = nodeId;
    header.SessionID = -1;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
    // Comes before the test for an empty reply, which otherwise would let a failed request pass
    // for a node without findings.
    CheckError(error);
    if (reply.empty()) return;
    AddResultLine(caption + QStringLiteral(" содержит несовместимые подключения в следующих источниках:"), false);
    TMemoryTaggedReader reader(reply.data(), reply.size());
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag != 5) {
            reader.Skip();
            continue;
        }
        const std::vector<uint8_t> ids = reader.GetBytes();
        // The ids are packed as 4-byte integers in the machine's byte order. Writing the bound as
        // at + 4 avoids an unsigned wrap-around for blocks shorter than 4 bytes, and an incomplete
        // tail is ignored: 10 bytes give the ids at 0 and 4. memcpy is used because the bytes need
        // not be aligned for an int32_t.
        for (size_t at = 0; at + 4 <= ids.size(); at += 4) {
            int32_t value = 0;
            std::memcpy(&value, ids.data() + at, 4);
            AddResultLine(QStringLiteral("ID: %1").arg(value), true);
        }
    }
}

}  // namespace kiv
