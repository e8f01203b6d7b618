/*
 * Walks the user through one page of options, then creates the tables, folders and input form of
 * the running-time settings in the metadata tree. Init must come first: it obtains the kernel
 * components, loads settings if the caller gave none and fills the option page. The "next" button
 * starts RunSteps, whose steps find or create nodes by name, store their content and put the new
 * table ids into BpParams. SrcDataFolderID is shared state: it tells CreateTable where to put a
 * table, so each step sets it beforehand. Nothing is rolled back after an error; createdNodes_ and
 * settingsChanged_ record what was already done.
 */
#include "modules/buildup/design/bp_tables_forms_create_wizard.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <optional>

#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_TablesContent.h"
#include "modules/buildup/settings/bp_field_map.h"
#include "rtl/core/modules/OfferedServices.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/ID.h"

namespace buildup {

namespace {

const char* const kCaption = "Создание таблиц и форм по наработке";
const char* const kNotFound = "Не найдено";
const std::string kEventsTable = "Включения-отключения";
const std::string kSourceFolder = "Исходные данные по наработке";
// The folder and the first calculated table are named with a Latin "c" as the fourth letter.
const std::string kCalculatedFolder = "Рас"
                                      "c"
                                      "читанные данные по наработке";

// The field id the server refused because another table has it: the number after "поля " in its
// text "… идентификатор поля N уже занят другой таблицей".
std::optional<int32_t> FieldIdTakenElsewhere(std::string_view text) {
    static constexpr std::string_view kTaken = " уже занят другой таблицей";
    static constexpr std::string_view kField = "идентификатор поля ";
    const size_t taken = text.find(kTaken);
    if (taken == std::string_view::npos) return std::nullopt;
    // The search runs backwards from the closing phrase, so the nearest "идентификатор поля "
    // before it is taken. From "идентификатор поля 512 уже занят другой таблицей" the span between
    // the two phrases is "512", and the result is 512.
    const size_t field = text.rfind(kField, taken);
    if (field == std::string_view::npos) return std::nullopt;
    const char* first = text.data() + field + kField.size();
    const char* last = text.data() + taken;
    int32_t id = 0;
    const auto [end, ec] = std::from_chars(first, last, id);
    // The whole span must be a number: for "51a" parsing stops at the letter, end differs from
    // last, and no id is returned. A number too large for int32_t is refused through ec.
    if (ec != std::errc() || end != last) return std::nullopt;
    return id;
}

QToolButton* SmallButton(const char* text, const char* hint, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

}  // namespace

// The source of field ids is held as a callable, so CreateTable draws ids without knowing where
// they come from. The constructor only builds and connects widgets; anything that needs the kernel
// waits for Init.
TBpTablesFormsWizardForm::TBpTablesFormsWizardForm(QWidget* parent)
    : QDialog(parent), NewFieldID([] { return kiv::GenerateUniqueFieldID(0); }) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(509, 287);

    auto* picture = new QFrame(this);
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setFixedWidth(120);

    Notebook = new QStackedWidget(this);
    OptionPage = new QWidget(Notebook);
    OptionPage->setObjectName("OptionPage");
    ProgressPage = new QWidget(Notebook);
    ProgressPage->setObjectName("ProgressPage");
    FinishPage = new QWidget(Notebook);
    FinishPage->setObjectName("FinishPage");
    Notebook->addWidget(OptionPage);
    Notebook->addWidget(ProgressPage);
    Notebook->addWidget(FinishPage);

    auto* options = new QGridLayout(OptionPage);
    // Each box starts checked. Init later sets the first two from the settings, while the box for
    // the calculated tables keeps this default.
    const auto box = [this, options](const char* text, const char* name, int row) {
        auto* b = new QCheckBox(QString::fromUtf8(text), OptionPage);
        b->setObjectName(name);
        b->setChecked(true);
        options->addWidget(b, row, 0, 1, 4);
        return b;
    };
    cbCreateInOutTable = box("Создать таблицу включений/отключений", "cbCreateInOutTable", 0);
    cbCreateSrcTables = box("Создать таблицы и форму исходных данных по наработке", "cbCreateSrcTables", 1);
    cbCreateCalcTables = box("Создать таблицы для расчета", "cbCreateCalcTables", 2);
    // Builds one row and derives the object names from a single suffix: "DataBase" gives
    // edDataBase, btnChoiseDataBase and btnClearDataBase. The edit is read-only because its text
    // only mirrors a node id kept elsewhere; typing into it could not change the choice.
    const auto nodeRow = [this, options](const char* caption, const char* name, const char* hint, int row,
                                         QToolButton*& choose, QToolButton*& clear) {
        options->addWidget(new QLabel(QString::fromUtf8(caption), OptionPage), row, 0);
        auto* edit = new QLineEdit(OptionPage);
        edit->setReadOnly(true);
        edit->setObjectName(QString("ed") + name);
        options->addWidget(edit, row, 1);
        choose = SmallButton("...", hint, (std::string("btnChoise") + name).c_str(), OptionPage);
        clear = SmallButton("Х", "Очистить", (std::string("btnClear") + name).c_str(), OptionPage);
        options->addWidget(choose, row, 2);
        options->addWidget(clear, row, 3);
        return edit;
    };
    edDataBase = nodeRow("База данных", "DataBase", "Выбор базы данных", 3, btnChoiseDataBase, btnClearDataBase);
    edDirEvents = nodeRow("Справочник событий", "DirEvents", "Выбор справочника", 4, btnChoiseDirEvents,
                          btnClearDirEvents);
    edDirRepair = nodeRow("Справочник ремонтов", "DirRepair", "Выбор справочника", 5, btnChoiseDirRepair,
                          btnClearDirRepair);
    edDirStopCause = nodeRow("Справочник причин останова", "DirStopCause", "Выбор справочника", 6,
                             btnChoiseDirStopCause, btnClearDirStopCause);

    auto* finish = new QVBoxLayout(FinishPage);
    finish->addWidget(new QLabel(QString::fromUtf8("Таблицы созданы"), FinishPage));
    finish->addStretch();

    BtnBack = new QPushButton(QString::fromUtf8("< Назад"), this);
    BtnThen = new QPushButton(QString::fromUtf8("Далее >"), this);
    BtnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    BtnHelp = new QPushButton(QString::fromUtf8("Справка"), this);
    BtnBack->setObjectName("BtnBack");
    BtnThen->setObjectName("BtnThen");
    BtnCancel->setObjectName("BtnCancel");
    BtnHelp->setObjectName("BtnHelp");
    BtnThen->setDefault(true);
    BtnHelp->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(Notebook, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BtnBack, BtnThen, BtnCancel, BtnHelp}) buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);

    // The handlers can throw, and Qt does not support exceptions passing through signal delivery,
    // so the clicks run through RunGuarded. Cancel is connected directly because it only rejects
    // the dialog.
    connect(BtnThen, &QPushButton::clicked, this, [this] { kiv::AppUi::RunGuarded([this] { BtnThenClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &TBpTablesFormsWizardForm::BtnCancelClick);
    const auto guarded = [this](QToolButton* b, void (TBpTablesFormsWizardForm::*click)()) {
        connect(b, &QToolButton::clicked, this, [this, click] { kiv::AppUi::RunGuarded([this, click] { (this->*click)(); }); });
    };
    guarded(btnChoiseDataBase, &TBpTablesFormsWizardForm::btnChoiseDataBaseClick);
    guarded(btnClearDataBase, &TBpTablesFormsWizardForm::btnClearDataBaseClick);
    guarded(btnChoiseDirEvents, &TBpTablesFormsWizardForm::btnChoiseDirEventsClick);
    guarded(btnClearDirEvents, &TBpTablesFormsWizardForm::btnClearDirEventsClick);
    guarded(btnChoiseDirRepair, &TBpTablesFormsWizardForm::btnChoiseDirRepairClick);
    guarded(btnClearDirRepair, &TBpTablesFormsWizardForm::btnClearDirRepairClick);
    guarded(btnChoiseDirStopCause, &TBpTablesFormsWizardForm::btnChoiseDirStopCauseClick);
    guarded(btnClearDirStopCause, &TBpTablesFormsWizardForm::btnClearDirStopCauseClick);

    // FormCreate.
    BtnBack->hide();
    Notebook->setCurrentWidget(OptionPage);
}

TBpTablesFormsWizardForm::~TBpTablesFormsWizardForm() = default;

// Needs GlobalContext and Params set by the caller, and throws when the tree, the table metadata
// or the node storage cannot be had. Components that are already set are kept.
void TBpTablesFormsWizardForm::Init() {
    if (!FTreeManipulator) FTreeManipulator = kiv::OfferedComponent<kiv::ITreeManipulator>(GlobalContext.Get(), "metabase");
    if (!FTreeManipulator) throw kiv::Exception(ComponentUnavailableText("metabase"));
    if (!FTreeBrowser) FTreeBrowser = FTreeManipulator.As<kiv::ITreeBrowser>();
    if (!tableFactory_) tableFactory_ = kiv::OfferedComponent<kiv::ITableFactory>(GlobalContext.Get(), "table_metadata");
    if (!tableFactory_) throw kiv::Exception(ComponentUnavailableText("table_metadata"));
    // Without a kernel or a session the storage pointer is left as it was, and the check that
    // follows decides whether the wizard can go on.
    if (const kiv::ComPtr<kiv::IKivoraSession> session = GlobalContext ? GlobalContext->GetKivoraSession() : nullptr)
        session->GetNodesStorage(FNodesStorage.Put());
    if (!FNodesStorage) throw kiv::Exception("the session gives no node storage to store the tables in");
    // A missing node selector is no error: the choice buttons are disabled, but the ids taken from
    // the settings can still be used or cleared.
    FTable = FTreeBrowser ? FTreeBrowser->GetNodeSelector() : nullptr;
    // Without the tree window's picker nothing can be chosen.
    for (QToolButton* b : {btnChoiseDataBase, btnChoiseDirEvents, btnChoiseDirRepair, btnChoiseDirStopCause})
        b->setEnabled(bool(FTable));

    // With no settings from the caller the wizard loads its own for the node in Params and owns
    // them through ownParams_. SaveBpParams then lets RunSteps save them; settings passed in by
    // the caller are changed in memory but not saved here.
    if (!BpParams) {
        ownParams_ = std::make_unique<TBpParameters>();
        ownParams_->FKernel = GlobalContext;
        ownParams_->BuildUpNodeID = Params.NodeID;
        ownParams_->LoadTableInformation();
        BpParams = ownParams_.get();
        SaveBpParams = true;
    }

    // Choosing and clearing work on these copies, so cancelling the option page leaves the
    // directory ids in BpParams as they were.
    FDataBaseID = BpParams->DataBaseID();
    FDirEventsID = BpParams->FDirEventsID;
    FDirRepairID = BpParams->FDirRepairID;
    FDirStopCauseID = BpParams->FDirStopCauseID;
    FFieldDirEventsID = BpParams->FFieldDirEventsID;
    FFieldDirRepairID = BpParams->FFieldDirRepairID;
    FFieldDirStopCauseID = BpParams->FFieldDirStopCauseID;
    ShowNodeName(edDataBase, FDataBaseID);
    ShowNodeName(edDirEvents, FDirEventsID);
    ShowNodeName(edDirRepair, FDirRepairID);
    ShowNodeName(edDirStopCause, FDirStopCauseID);

    EnableThen();
    // A step is offered by default only while its table is missing: with FInOutTableID 0 the box
    // is checked, with any other id it is not. For the source tables the date table stands for the
    // whole group.
    cbCreateInOutTable->setChecked(BpParams->FInOutTableID == 0);
    cbCreateSrcTables->setChecked(BpParams->FDateTableID == 0);
}

// The database is the one choice the wizard insists on; the directories may stay empty.
void TBpTablesFormsWizardForm::EnableThen() { BtnThen->setEnabled(FDataBaseID != 0); }

// The id is both input and result. The picker opens at the current node or, when id is 0, at the
// node chosen last in any row, which GlobalNodeID remembers. A cancelled picker leaves both values
// alone and returns false.
bool TBpTablesFormsWizardForm::SelectNode(double& id, const std::vector<int32_t>& nodeTypes) {
    if (!FTable) return false;
    FTable->Init(nodeTypes, id != 0 ? id : GlobalNodeID, false);
    if (!FTable->Execute()) return false;
    id = FTable->NodeID();
    GlobalNodeID = id;
    return true;
}

void TBpTablesFormsWizardForm::ShowNodeName(QLineEdit* edit, double id) {
    // Id 0 leaves the edit untouched rather than emptying it; emptying is done by ClearNode.
    if (id == 0) return;
    kiv::TKivNodeInfo info;
    if (FTreeManipulator->GetNodeInfo(id, info, 0)) {
        edit->setText(QString::fromStdString(info.Text));
        // The tooltip joins the path and the name, so path "A/B" and text "C" show as "A/B/C".
        edit->setToolTip(QString::fromStdString(info.NodePath + "/" + info.Text));
    } else {
        edit->setText(QString::fromUtf8(kNotFound));
        edit->setToolTip(QString::fromUtf8(kNotFound));
    }
}

// The picker offers databases, and tables for the directories: the shared table of node types
// numbers them 10 and 12.
void TBpTablesFormsWizardForm::btnChoiseDataBaseClick() {
    if (SelectNode(FDataBaseID, {kiv::NODE_DATABASE})) ShowNodeName(edDataBase, FDataBaseID);
    EnableThen();
}

void TBpTablesFormsWizardForm::ChooseDirectory(double& id, int32_t& field, QLineEdit* edit) {
    if (!SelectNode(id, {kiv::NODE_TABLE})) return;
    // The field is looked up only after a successful choice, so the directory and its field change
    // together; a cancelled picker keeps the old pair.
    field = BpParams->GetFirstFieldID(id);
    ShowNodeName(edit, id);
}

// Clears the shown text and the id together, and the directory's field too; the database row has
// no field and passes null.
void TBpTablesFormsWizardForm::ClearNode(double& id, int32_t* field, QLineEdit* edit) {
    edit->clear();
    edit->setToolTip({});
    id = 0;
    if (field) *field = 0;
}

void TBpTablesFormsWizardForm::btnClearDataBaseClick() {
    ClearNode(FDataBaseID, nullptr, edDataBase);
    EnableThen();
}
void TBpTablesFormsWizardForm::btnChoiseDirEventsClick() { ChooseDirectory(FDirEventsID, FFieldDirEventsID, edDirEvents); }
void TBpTablesFormsWizardForm::btnClearDirEventsClick() { ClearNode(FDirEventsID, &FFieldDirEventsID, edDirEvents); }
void TBpTablesFormsWizardForm::btnChoiseDirRepairClick() { ChooseDirectory(FDirRepairID, FFieldDirRepairID, edDirRepair); }
void TBpTablesFormsWizardForm::btnClearDirRepairClick() { ClearNode(FDirRepairID, &FFieldDirRepairID, edDirRepair); }
void TBpTablesFormsWizardForm::btnChoiseDirStopCauseClick() {
    ChooseDirectory(FDirStopCauseID, FFieldDirStopCauseID, edDirStopCause);
}
void TBpTablesFormsWizardForm::btnClearDirStopCauseClick() {
    ClearNode(FDirStopCauseID, &FFieldDirStopCauseID, edDirStopCause);
}

void TBpTablesFormsWizardForm::BtnHelpClick() {}

void TBpTablesFormsWizardForm::BtnCancelClick() { reject(); }

void TBpTablesFormsWizardForm::BtnThenClick() {
    // Ignores a click that arrives while RunSteps is still working, for example through a nested
    // event loop.
    if (running_) return;
    if (Notebook->currentWidget() == OptionPage) {
        Notebook->setCurrentWidget(ProgressPage);
        // Nothing on this page goes on: after an error the user can only leave.
        BtnThen->setEnabled(false);
        running_ = true;
        try {
            RunSteps();
        } catch (const std::exception& e) {
            running_ = false;
            // Created nodes remain in the tree after an error, so the message names them. If two
            // nodes "A" and "B" were made before the failure, the text ends with \"A\" \"B\";
            // nodes that already existed are not listed.
            std::string text = e.what();
            if (!createdNodes_.empty()) {
                text += "\r\nДо ошибки созданы:";
                for (const std::string& name : createdNodes_) text += " \"" + name + "\"";
            }
            kiv::AppUi::AlertError(text);
            return;
        }
        running_ = false;
        Notebook->setCurrentWidget(FinishPage);
        BtnThen->setText(QString::fromUtf8("Готово"));
        BtnThen->setEnabled(true);
    } else if (Notebook->currentWidget() == FinishPage) {
        // accept() only ends the event loop once this handler returns, so AllOk is set before
        // ExecuteTablesFormsWizard reads it.
        accept();
        AllOk = true;
        if (FTreeBrowser) FTreeBrowser->ShowNode(SrcDataFolderID, false);
    }
}

// The order matters: the calculated step rebuilds the form only if the ids of the source tables
// are known, and the source step is what may have just set them.
void TBpTablesFormsWizardForm::RunSteps() {
    if (cbCreateInOutTable->isChecked()) CreateEventsTable();
    if (cbCreateSrcTables->isChecked()) CreateSourceTables();
    if (cbCreateCalcTables->isChecked()) CreateCalculatedTables();
    if (SaveBpParams && (cbCreateInOutTable->isChecked() || cbCreateSrcTables->isChecked()))
        BpParams->SaveParameters();
}

// Finds a child of parent by name or creates it, which lets the wizard run again without making
// second nodes of the same name. A folder that cannot be opened counts as having no such child, so
// creation is attempted.
void TBpTablesFormsWizardForm::EnsureNode(int32_t nodeType, const std::string& name, double& id, double parent) {
    const kiv::ComPtr<kiv::ITreeFolder> folder = FTreeManipulator->OpenFolder(parent);
    const int32_t index = folder ? folder->IndexOf(name) : -1;
    if (index >= 0) {
        kiv::TKivNodeInfo info;
        folder->GetNodeInfo(index, info);
        id = info.NodeID;
        return;
    }
    id = FTreeManipulator->CreateNode(parent, nodeType, name, nullptr);
    if (id == 0) throw kiv::Exception("the tree made no node \"" + name + "\"");
    // Only nodes made here are recorded, since the list serves both the error text and the
    // wizard's result.
    createdNodes_.push_back(name);
}

// Matches by exact name and leaves FieldDescriptor untouched when nothing fits. A table without
// metadata has no old fields, so null simply means "not found".
bool TBpTablesFormsWizardForm::FindOldField(kiv::ITableMetadata* FMetadata,
                                            const kiv::TFieldDescription& FieldDescription,
                                            kiv::TFieldDescriptor& FieldDescriptor) {
    if (!FMetadata) return false;
    const int32_t count = FMetadata->GetFieldCount();
    for (int32_t i = 0; i < count; ++i) {
        kiv::TFieldDescriptor field;
        FMetadata->GetFieldByIndex(i, field);
        if (field.Name == FieldDescription.FName) {
            FieldDescriptor = field;
            return true;
        }
    }
    return false;
}

// The result is null when the factory gives no metadata, as for a table node just created; callers
// have to check it.
kiv::ComPtr<kiv::ITableMetadata> TBpTablesFormsWizardForm::Metadata(double tableId) {
    kiv::ComPtr<kiv::ITableMetadata> metadata;
    tableFactory_->GetTableMetadata(metadata.Put(), tableId);
    return metadata;
}

std::vector<kiv::TFieldDescriptor> TBpTablesFormsWizardForm::FieldsOf(double tableId) {
    std::vector<kiv::TFieldDescriptor> fields;
    if (const kiv::ComPtr<kiv::ITableMetadata> metadata = Metadata(tableId)) {
        // A negative count is raised to 0 first: converted to size_t, -1 would become a huge size.
        fields.resize(static_cast<size_t>(std::max(metadata->GetFieldCount(), 0)));
        for (size_t i = 0; i < fields.size(); ++i) metadata->GetFieldByIndex(static_cast<int32_t>(i), fields[i]);
    }
    return fields;
}

// Stores content in one attempt, unlike CreateTable, which can retry after a refused field id.
void TBpTablesFormsWizardForm::StoreContent(double id, const std::string& name, const std::vector<uint8_t>& bytes) {
    int64_t stamp = 0;
    kiv::ComPtr<kiv::IError> error;
    const bool stored =
        FNodesStorage->SetContent(id, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put());
    // The error object is examined before the flag, so the general text is raised only if
    // CheckError returns and the content was still not taken.
    kiv::CheckError(error);
    if (!stored) throw kiv::Exception("the node storage did not take the content of \"" + name + "\"");
}

// Creates or reuses the table node in SrcDataFolderID, writes its metadata and returns its id. The
// entries of ids stay parallel to fields throughout, as both the metadata writer and the map
// depend on equal positions.
double TBpTablesFormsWizardForm::CreateTable(const std::string& name, std::span<const kiv::TFieldDescription> fields,
                                             int32_t kind, TBpFieldMap* map) {
    double id = 0;
    EnsureNode(kiv::NODE_TABLE, name, id, SrcDataFolderID);
    // The old metadata must be read before the store below replaces it, or the ids of existing
    // fields would be lost.
    const kiv::ComPtr<kiv::ITableMetadata> old = Metadata(id);

    // Fields the table has keep their ids; new ones are drawn, positive and apart from the others.
    std::vector<int32_t> ids(fields.size(), 0);
    // Marks the ids that may still be replaced. An id taken from the existing table is kept even
    // if the server objects, because it already identifies a field there.
    std::vector<bool> drawn(fields.size(), false);
    const auto draw = [this, &ids] {
        // Slots not yet filled hold 0 and cannot clash, as only positive ids are accepted. The
        // limit keeps a generator that returns nothing usable from looping forever.
        for (int attempt = 0; attempt < kFieldIdDraws; ++attempt) {
            const int32_t id = NewFieldID();
            if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) return id;
        }
        throw kiv::Exception("no free field id was drawn");
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        kiv::TFieldDescriptor existing;
        if (FindOldField(old.Get(), fields[i], existing)) {
            ids[i] = existing.ID;
        } else {
            ids[i] = draw();
            drawn[i] = true;
        }
    }

    // Each pair is a directory table and its field; a directory cleared on the option page gives
    // {0, 0}.
    const TBpTableDirectories directories{
        {FDirEventsID, FFieldDirEventsID}, {FDirRepairID, FFieldDirRepairID}, {FDirStopCauseID, FFieldDirStopCauseID}};
    // The metadata is written anew on each pass because the field ids are part of its bytes. With
    // a limit of 3 there are at most three stores: refusals 0 and 1 may retry, refusal 2 falls
    // through to the error.
    for (int refusals = 0;; ++refusals) {
        kiv::TMemoryTaggedWriter writer;
        WriteTableMetadata(writer, id, FDataBaseID, kind, fields, ids, directories);
        const std::vector<uint8_t> bytes = writer.ToByteArray();
        int64_t stamp = 0;
        kiv::ComPtr<kiv::IError> error;
        const bool stored =
            FNodesStorage->SetContent(id, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put());
        // Both conditions are needed: a reported error counts as a refusal even when the call
        // returned true.
        if (stored && !error) break;
        // Ids are random across the system: one the server finds in another table is drawn again.
        if (error && refusals + 1 < kFieldIdDraws) {
            if (const std::optional<int32_t> taken = FieldIdTakenElsewhere(error->GetMessage())) {
                const auto it = std::find(ids.begin(), ids.end(), *taken);
                const size_t at = static_cast<size_t>(it - ids.begin());
                // With ids {7, 12, 9} and 12 refused, at is 1, and only that entry is redrawn if
                // it was a drawn one. The end check must stand first: for an id not in the list,
                // at equals the size and drawn[at] would read past the end.
                if (it != ids.end() && drawn[at]) {
                    *it = 0;
                    *it = draw();
                    // Skips the throw below; any other refusal, or a clash on a kept id, reaches
                    // it.
                    continue;
                }
            }
        }
        kiv::CheckError(error);
        throw kiv::Exception("the node storage did not take the metadata of table \"" + name + "\"");
    }
    // The map is refilled only after the store succeeded, so a failure leaves the former
    // assignments. Each field id is paired with its position in fields: id 512 at position 2
    // becomes the pair (512, 2).
    if (map) {
        map->Clear();
        for (size_t i = 0; i < ids.size(); ++i) map->Add(ids[i], static_cast<int32_t>(i));
        settingsChanged_ = true;
    }
    // Reports the new metadata once it is stored; a factory without this interface is passed over.
    if (const kiv::ComPtr<kiv::IMetadataStorage> storage = tableFactory_.As<kiv::IMetadataStorage>())
        storage->TableMetadataStored(id);
    return id;
}

// The flag is raised even if the id is the same as before, since the table's metadata has been
// written again.
void TBpTablesFormsWizardForm::SetTableID(double& target, double id) {
    target = id;
    settingsChanged_ = true;
}

void TBpTablesFormsWizardForm::CreateEventsTable() {
    // The events table goes directly under the settings node, not into the source folder;
    // CreateSourceFolder redirects SrcDataFolderID afterwards.
    SrcDataFolderID = Params.NodeID;
    SetTableID(BpParams->FInOutTableID, CreateTable(kEventsTable, kiv::InOutFieldsDesc, kBpPlainTableKind, nullptr));
    // Comes after the table id is set, so the settings already name the table when events are
    // synchronized.
    BpParams->SinhronizeEvents();
}

void TBpTablesFormsWizardForm::CreateSourceFolder() {
    EnsureNode(kiv::NODE_FOLDER, kSourceFolder, SrcDataFolderID, Params.NodeID);
}

// Each id enters the settings as soon as its table exists, so an error at the third table keeps
// the first two. The form comes last because it is built from the fields of all four tables.
void TBpTablesFormsWizardForm::CreateSourceTables() {
    CreateSourceFolder();
    SetTableID(BpParams->FDateTableID, CreateTable("Дата исходных данных по наработке", kiv::DateDataFieldsDesc,
                                                   kBpPlainTableKind, nullptr));
    SetTableID(BpParams->FSrcTableID,
               CreateTable("Исходные данные по наработке", kiv::SrcDataFieldsDesc, kBpPlainTableKind, nullptr));
    SetTableID(BpParams->FRepairTableID, CreateTable("Расшифровка исходных данных по видам ремонта",
                                                     kiv::RepairDataFieldsDesc, kBpPlainTableKind, nullptr));
    SetTableID(BpParams->FStopCauseTableID, CreateTable("Расшифровка исходных данных по причинам останова",
                                                        kiv::StopCauseDataFieldsDesc, kBpPlainTableKind, nullptr));
    CreateSourceForm();
}

void TBpTablesFormsWizardForm::CreateCalculatedTables() {
    // CreateTable puts tables into SrcDataFolderID, so this step points it at the calculated
    // folder for a while. The destructor puts the old value back even when a table throws, and the
    // finish page then shows the folder of the earlier steps.
    struct TRestore {
        double& folder;
        double kept;
        ~TRestore() { folder = kept; }
    } restore{SrcDataFolderID, SrcDataFolderID};
    EnsureNode(kiv::NODE_FOLDER, kCalculatedFolder, CalcDataFolderID, Params.NodeID);
    SrcDataFolderID = CalcDataFolderID;
    // Unlike the source tables, the calculated ones pass a map, which CreateTable refills to tie
    // each table field to its calculated value.
    SetTableID(BpParams->FBuildupDataTableID,
               CreateTable(kCalculatedFolder, kiv::BuildupDataFields, kBpCalculatedTableKind, BpParams->BuildupDataMap));
    SetTableID(BpParams->FRepairDetaileTableID, CreateTable("Расшифровка данных по видам ремонта",
                                                            kiv::RepairDetaileFields, kBpCalculatedTableKind,
                                                            BpParams->RepairDetaileMap));
    SetTableID(BpParams->FStopDetaileTableID, CreateTable("Расшифровка данных по причинам останова",
                                                          kiv::StopDetaileFields, kBpCalculatedTableKind,
                                                          BpParams->StopDetaileMap));
    // Without the source tables the form would name none of them: it stays as it is.
    if (BpParams->FDateTableID != 0 && BpParams->FSrcTableID != 0 && BpParams->FRepairTableID != 0 &&
        BpParams->FStopCauseTableID != 0)
        CreateSourceForm();
}

// Reuses the form node if it exists and writes its content anew, so running the step again
// replaces the stored form.
void TBpTablesFormsWizardForm::CreateSourceForm() {
    const std::string name(kBpSourceFormName);
    double id = 0;
    EnsureNode(kiv::NODE_FORM, name, id, Params.NodeID);
    kiv::TMemoryTaggedWriter initial;
    WriteInitialFormContent(initial, name);
    // The initial content is stored before the tables are read; if that reading throws, the node
    // still holds a form.
    StoreContent(id, name, initial.ToByteArray());

    TBpSourceFormTables tables;
    // The fields are read back from the stored metadata rather than from the descriptions, because
    // only the metadata has the ids that were kept or drawn.
    tables.date = {BpParams->FDateTableID, FieldsOf(BpParams->FDateTableID)};
    tables.source = {BpParams->FSrcTableID, FieldsOf(BpParams->FSrcTableID)};
    tables.repair = {BpParams->FRepairTableID, FieldsOf(BpParams->FRepairTableID)};
    tables.stopCause = {BpParams->FStopCauseTableID, FieldsOf(BpParams->FStopCauseTableID)};
    tables.repairDirectory = BpParams->FDirRepairID;
    tables.stopCauseDirectory = BpParams->FDirStopCauseID;
    // These ids are looked up by identifier for the same reason: they differ from one installation
    // to another.
    tables.sourceRepairField = BpParams->GetFieldIDByIdentifier(BpParams->FSrcTableID, "Repair");
    tables.repairRepairField = BpParams->GetFieldIDByIdentifier(BpParams->FRepairTableID, "Repair");
    tables.stopCauseStopCauseField = BpParams->GetFieldIDByIdentifier(BpParams->FStopCauseTableID, "StopCause");
    const QFontMetrics metrics(font());
    kiv::TMemoryTaggedWriter form;
    WriteSourceForm(form, tables, [&metrics](std::string_view text) {
        // A string_view need not end in a zero byte, so its length is passed along; widths are
        // measured in the dialog's own font.
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    });
    StoreContent(id, name, form.ToByteArray());
}

// With null settings the wizard loads and saves its own. An error in Init is shown here and
// returns false before the dialog appears.
bool ExecuteTablesFormsWizard(kiv::IKivoraKernel* kernel, const kiv::TNodeDescriptor& node, TBpParameters* settings) {
    TBpTablesFormsWizardForm wizard(kiv::AppUi::GetDialogParentForm());
    wizard.GlobalContext = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    wizard.Params = node;
    wizard.BpParams = settings;
    wizard.setWindowTitle(wizard.windowTitle() + QString::fromUtf8(" для \"" + node.Name + "\""));
    try {
        wizard.Init();
    } catch (const std::exception& e) {
        kiv::AppUi::AlertError(e.what());
        return false;
    }
    wizard.exec();
    // The result tells whether anything may have changed, not whether the user finished: a run
    // that failed after creating one folder and was then cancelled still returns true, so the
    // caller knows to refresh.
    return wizard.AllOk || wizard.SettingsChanged() || !wizard.CreatedNodes().empty();
}

}  // namespace buildup
