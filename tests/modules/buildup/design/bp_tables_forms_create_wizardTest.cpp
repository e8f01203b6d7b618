// The tables-and-forms wizard over doubles: a metadata tree held in memory with its picker, the node
// storage of the settings' tests and tables given by hand.
#include "modules/buildup/design/bp_tables_forms_create_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <deque>

#include "../../../QtTestApp.h"
#include "../../../support/NullTreeBrowserOperations.h"
#include "../../../support/NullTreeOperations.h"
#include "../DesignerDoubles.h"
#include "../SettingsDoubles.h"
#include "../WizardPicks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {
namespace {

using test::PickerDouble;

// Lower than 1000, where the tree starts numbering, as are the ids of the database and the
// directories, so a created node cannot overwrite one of them.
constexpr double kNode = 900;

// A snapshot of one node's children, filled when the folder is opened. Nodes created later do not
// show up in it; the folder has to be opened again.
class FolderDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeFolder> {
public:
    double id = 0;
    std::vector<kiv::TKivNodeInfo> children;
    // An index out of range throws std::out_of_range; a negative one does too, since the cast
    // turns it into a huge value.
    void GetNodeInfo(int32_t index, kiv::TKivNodeInfo& info) override { info = children.at(static_cast<size_t>(index)); }
    int32_t NodeCount() override { return static_cast<int32_t>(children.size()); }
    double GetFolderID() override { return id; }
    // Compares the whole name and returns the first match, or -1 when there is none.
    int32_t IndexOf(const std::string& name) override {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].Text == name) return static_cast<int32_t>(i);
        return -1;
    }
};

// Nodes by id with their parent, type and name; new ones numbered from 1000.
class TreeDouble : public kivtest::NullTreeBrowserOperations<kivtest::NullTreeOperations<
                       kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeManipulator, kiv::ITreeBrowser>>> {
public:
    struct Node {
        double parent;
        int32_t type;
        std::string name;
    };
    // The map is ordered by id and new ids grow, so a folder lists its children in the order they
    // were created.
    std::map<double, Node> nodes;
    double next = 1000;
    // Counts the calls of CreateNode, not the nodes present: those the world puts in by hand are
    // left out, so the count shows exactly what the wizard made.
    int created = 0;
    kiv::ComPtr<PickerDouble> picker{new PickerDouble};
    std::vector<double> shown;

    // An unknown or childless id gives an empty folder rather than a null pointer.
    kiv::ComPtr<kiv::ITreeFolder> OpenFolder(double id) override {
        kiv::ComPtr<FolderDouble> folder(new FolderDouble);
        folder->id = id;
        for (const auto& [child, n] : nodes)
            if (n.parent == id) {
                kiv::TKivNodeInfo info;
                info.NodeID = child;
                info.NodeTypeID = n.type;
                info.Text = n.name;
                folder->children.push_back(info);
            }
        return kiv::ComPtr<kiv::ITreeFolder>(folder.Get());
    }
    // Accepts any parent, type and name, even a name already used in that folder. Reusing an
    // existing node is thus left to the wizard, and a repeated creation would show in the counter.
    double CreateNode(double parent, int32_t type, const std::string& name, const kiv::TCreateNodeParams*) override {
        ++created;
        // The id is taken before the increment: the first created node is 1000 and the seventh
        // 1006, which the test with a closed node relies on.
        nodes[next] = {parent, type, name};
        return next++;
    }
    // For an unknown id it returns false and leaves info as passed, which the wizard shows as "Не
    // найдено". For a known one it fills the id, name and path but not the type.
    bool GetNodeInfo(double id, kiv::TKivNodeInfo& info, kiv::tmOptions) override {
        const auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info.NodeID = id;
        info.Text = it->second.name;
        // The same path for every node; the wizard joins it to the name, so node 400 gets the hint
        // "Наработка/Демо".
        info.NodePath = "Наработка";
        return true;
    }
    kiv::ComPtr<kiv::INodeSelector> GetNodeSelector() override { return kiv::ComPtr<kiv::INodeSelector>(picker.Get()); }
    // Opens nothing: it records the id, so a test can check which node the wizard finally showed.
    bool ShowNode(double id, bool) override {
        shown.push_back(id);
        return true;
    }
    // The id of the child of that name, 0 when there is none.
    double Child(double parent, const std::string& name) const {
        // The parent is part of the match because one name occurs at two levels: "Исходные данные
        // по наработке" is a folder under the main node and also a table inside that folder.
        for (const auto& [id, n] : nodes)
            if (n.parent == parent && n.name == name) return id;
        return 0;
    }
};

// Refuses a table whose content holds a field id listed as taken, with the server's text, and any
// content of the nodes listed as closed.
class ServerStorage : public test::StorageDouble {
public:
    // Field ids the server treats as used by another table. Empty unless a test fills it, in which
    // case the wizard has to draw other ids.
    std::set<int32_t> taken;
    std::set<double> closed;
    // Counts refused contents, not taken ids: a content holding several of them is refused at the
    // first and adds one.
    int refusedIds = 0;
    bool SetContent(double nodeId, int64_t& stamp, const void* data, uint32_t size,
                    kiv::IError** error) noexcept override {
        *error = nullptr;
        // Checked before the content is read, so a closed node is refused whatever it is given and
        // does not add to refusedIds.
        if (closed.count(nodeId)) {
            test::SetError(error, "Недостаточно прав для операции над узлом");
            return false;
        }
        kiv::TMemoryTaggedReader reader(data, size);
        while (reader.Next())
            if (reader.CurrentTag() == 10) {
                const int32_t id = reader.GetInt();
                if (taken.count(id)) {
                    ++refusedIds;
                    // The text names the refused id. The return comes before the base class is
                    // called, so the stored content stays as it was.
                    test::SetError(error, "Неверное описание таблицы: идентификатор поля " + std::to_string(id) +
                                              " уже занят другой таблицей");
                    return false;
                }
            }
        // Reached when no field id was taken; the base double then does the storing, and tests
        // read the result from contents.
        return StorageDouble::SetContent(nodeId, stamp, data, size, error);
    }
};

// The field ids a content lists under tag 10, in order.
std::vector<int32_t> FieldIds(const std::vector<uint8_t>& content) {
    std::vector<int32_t> ids;
    kiv::TMemoryTaggedReader reader(content);
    while (reader.Next())
        if (reader.CurrentTag() == 10) ids.push_back(reader.GetInt());
    return ids;
}

// The wizard's whole surroundings: kernel, node storage, tree, settings, field id generator and
// captured alerts. The members are public so that a test can prepare them before it creates the
// wizard and inspect them afterwards.
struct WizardWorld {
    test::SettingsWorld world;
    kiv::ComPtr<ServerStorage> storage{new ServerStorage};
    kiv::ComPtr<TreeDouble> tree{new TreeDouble};
    TBpParameters settings;
    // Lets a test dictate the first draws. With {601} the draws are 601, 5000, 5001 and so on, so
    // the ids expected in a table can be written down exactly.
    std::deque<int32_t> ids;  // what the field id generator draws, then 5000, 5001, ...
    int32_t nextId = 5000;
    std::vector<std::string> alerts;

    WizardWorld() {
        // Comes first because Qt needs an application object before any widget is created.
        kiv::testing::App();
        // Puts the refusing storage in place before the settings are bound and loaded below, so
        // they and the wizard work on the same contents.
        world.session->storage = kiv::ComPtr<kiv::INodesStorage>(storage.Get());
        world.kernel->components["metabase"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
        tree->nodes[kNode] = {0, 17, "Наработка насосов"};
        tree->nodes[400] = {0, 10, "Демо"};
        // Each directory table gets one field whose id is the table's plus one: 701, 711 and 721.
        // That is where the 711 expected for the repair directory comes from.
        for (const auto& [id, name] : {std::pair{700.0, "События"}, {710.0, "Виды ремонтов"}, {720.0, "Причины"}}) {
            tree->nodes[id] = {0, 12, name};
            world.Table(id, name).Add(static_cast<int32_t>(id) + 1, "Name", 3);
        }
        // The settings node starts with an empty content. Tests compare against that empty vector
        // to tell whether the wizard has saved the settings.
        storage->contents[kNode] = {};
        world.Bind(settings, kNode);
        settings.LoadParameters();
        // The hook captures this object, so the destructor removes it before alerts goes away, and
        // the world must not be moved while the hook is set.
        kiv::AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    ~WizardWorld() { kiv::AppUi::SetAlertHook({}); }

    // Passing null makes the wizard work on settings of its own, which it saves itself; given
    // settings are filled but left for the caller to save.
    std::unique_ptr<TBpTablesFormsWizardForm> Wizard(TBpParameters* given) {
        auto w = std::make_unique<TBpTablesFormsWizardForm>();
        w->GlobalContext = kiv::ComPtr<kiv::IKivoraKernel>(world.kernel.Get());
        w->Params.NodeID = kNode;
        w->Params.Name = "Наработка насосов";
        w->BpParams = given;
        // Replaces the generator so that draws can be repeated exactly: first the scripted ids
        // from the front, then the running number.
        w->NewFieldID = [this] {
            if (ids.empty()) return nextId++;
            const int32_t id = ids.front();
            ids.pop_front();
            return id;
        };
        // Comes after the assignments because Init sets the boxes from the settings it was given.
        w->Init();
        return w;
    }
    // Picks the database and the three directories through the picker.
    void ChooseAll(TBpTablesFormsWizardForm& w) { test::PickWizardNodes(w, *tree->picker, 400, 700, 710, 720); }
};

TEST(bp_tables_forms_create_wizard, WindowHasItsPagesButtonsAndTexts) {
    WizardWorld w;
    const auto wizard = w.Wizard(&w.settings);
    EXPECT_EQ(wizard->size(), QSize(509, 287));
    EXPECT_EQ(wizard->windowTitle(), QString::fromUtf8("Создание таблиц и форм по наработке"));
    EXPECT_EQ(wizard->Notebook->currentWidget()->objectName(), "OptionPage");
    EXPECT_EQ(wizard->ProgressPage->objectName(), "ProgressPage");
    EXPECT_EQ(wizard->FinishPage->objectName(), "FinishPage");
    // isHidden is the right question here: the window is not shown in this test, so isVisible
    // would be false for every button, hidden on purpose or not.
    EXPECT_TRUE(wizard->BtnBack->isHidden());
    EXPECT_TRUE(wizard->BtnHelp->isHidden());
    EXPECT_TRUE(wizard->BtnThen->isDefault());
    // The common base class lets push buttons, tool buttons and check boxes share one table. An
    // empty hint is checked too, meaning that the button must have no tooltip.
    struct Text {
        QAbstractButton* button;
        const char* text;
        const char* hint;
    };
    for (const Text& t : {Text{wizard->BtnThen, "Далее >", ""}, Text{wizard->BtnCancel, "Отмена", ""},
                          Text{wizard->btnChoiseDataBase, "...", "Выбор базы данных"},
                          Text{wizard->btnClearDataBase, "Х", "Очистить"},
                          Text{wizard->btnChoiseDirEvents, "...", "Выбор справочника"},
                          Text{wizard->btnChoiseDirRepair, "...", "Выбор справочника"},
                          Text{wizard->btnClearDirStopCause, "Х", "Очистить"},
                          Text{wizard->cbCreateInOutTable, "Создать таблицу включений/отключений", ""},
                          Text{wizard->cbCreateSrcTables, "Создать таблицы и форму исходных данных по наработке", ""},
                          Text{wizard->cbCreateCalcTables, "Создать таблицы для расчета", ""}}) {
        EXPECT_EQ(t.button->text(), QString::fromUtf8(t.text));
        EXPECT_EQ(t.button->toolTip(), QString::fromUtf8(t.hint));
    }
}

TEST(bp_tables_forms_create_wizard, ThenNeedsADatabaseAndPickersOfferDatabasesAndTables) {
    WizardWorld w;
    const auto wizard = w.Wizard(&w.settings);
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    EXPECT_TRUE(wizard->cbCreateInOutTable->isChecked());
    EXPECT_TRUE(wizard->cbCreateSrcTables->isChecked());

    // The picker reports that the user did not confirm, so the database stays unset and the button
    // stays disabled.
    w.tree->picker->confirm = false;  // a cancelled pick changes nothing
    wizard->btnChoiseDataBase->click();
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    w.tree->picker->confirm = true;
    w.ChooseAll(*wizard);
    EXPECT_TRUE(wizard->BtnThen->isEnabled());
    EXPECT_EQ(wizard->edDataBase->text(), QString::fromUtf8("Демо"));
    EXPECT_EQ(wizard->edDataBase->toolTip(), QString::fromUtf8("Наработка/Демо"));
    EXPECT_EQ(wizard->FFieldDirRepairID, 711);  // the directory's first field
    // The database picker offers type 10, the directory pickers 12; each starts at the last pick.
    const std::vector<std::pair<std::vector<int32_t>, double>> inits = {
        {{10}, 0}, {{10}, 0}, {{12}, 400}, {{12}, 700}, {{12}, 710}};
    // The first entry is the cancelled pick. As it left no last pick, the confirmed database pick
    // starts at 0 again, and the directories then start at 400, 700 and 710. The last node, 720,
    // does not appear because no pick follows it.
    EXPECT_EQ(w.tree->picker->inits, inits);

    wizard->btnClearDataBase->click();
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    EXPECT_TRUE(wizard->edDataBase->text().isEmpty());
    // Clearing a directory has to reset its field as well; a leftover 711 would refer to a table
    // no longer chosen.
    wizard->btnClearDirRepair->click();
    EXPECT_EQ(wizard->FDirRepairID, 0);
    EXPECT_EQ(wizard->FFieldDirRepairID, 0);
}

TEST(bp_tables_forms_create_wizard, BoxesFollowTheSettingsAndMissingNodesReadNotFound) {
    WizardWorld w;
    w.settings.FInOutTableID = 555;  // a table the tree no longer has
    const auto wizard = w.Wizard(&w.settings);
    // The box depends on the id in the settings, not on whether the node exists: 555 is not zero,
    // so it starts unticked. The other two groups still have id 0 and start ticked.
    EXPECT_FALSE(wizard->cbCreateInOutTable->isChecked());
    EXPECT_TRUE(wizard->cbCreateSrcTables->isChecked());
    EXPECT_TRUE(wizard->cbCreateCalcTables->isChecked());
    // The picker confirms an id that the tree does not hold, so the name lookup fails and both the
    // text and the hint say so.
    w.tree->picker->chosen = 12345;
    wizard->btnChoiseDirEvents->click();
    EXPECT_EQ(wizard->edDirEvents->text(), QString::fromUtf8("Не найдено"));
    EXPECT_EQ(wizard->edDirEvents->toolTip(), QString::fromUtf8("Не найдено"));
}

TEST(bp_tables_forms_create_wizard, AllThreeStepsMakeTheNodesFillTheSettingsAndARerunReusesThem) {
    WizardWorld w;
    auto wizard = w.Wizard(&w.settings);
    w.ChooseAll(*wizard);
    wizard->BtnThen->click();
    // On failure the first alert is printed, since it usually carries the reason the wizard
    // stopped before the last page.
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage) << (w.alerts.empty() ? "" : w.alerts.front());
    EXPECT_EQ(wizard->BtnThen->text(), QString::fromUtf8("Готово"));

    const TreeDouble& t = *w.tree;
    const double source = t.Child(kNode, "Исходные данные по наработке");
    const double calc = t.Child(kNode, "Расcчитанные данные по наработке");
    ASSERT_NE(source, 0);
    ASSERT_NE(calc, 0);
    EXPECT_EQ(t.nodes.at(source).type, 0);
    // The tables are looked up by place and name and compared with the settings, so this checks
    // both that each node was made in the right folder and that its id went into the right
    // setting.
    EXPECT_EQ(w.settings.FInOutTableID, t.Child(kNode, "Включения-отключения"));
    EXPECT_EQ(w.settings.FDateTableID, t.Child(source, "Дата исходных данных по наработке"));
    EXPECT_EQ(w.settings.FSrcTableID, t.Child(source, "Исходные данные по наработке"));
    EXPECT_EQ(w.settings.FRepairTableID, t.Child(source, "Расшифровка исходных данных по видам ремонта"));
    EXPECT_EQ(w.settings.FStopCauseTableID, t.Child(source, "Расшифровка исходных данных по причинам останова"));
    EXPECT_EQ(w.settings.FBuildupDataTableID, t.Child(calc, "Расcчитанные данные по наработке"));
    EXPECT_EQ(w.settings.FRepairDetaileTableID, t.Child(calc, "Расшифровка данных по видам ремонта"));
    EXPECT_EQ(w.settings.FStopDetaileTableID, t.Child(calc, "Расшифровка данных по причинам останова"));
    const double form = t.Child(kNode, "Исходные данные по наработке (форма)");
    ASSERT_NE(form, 0);
    EXPECT_EQ(t.nodes.at(form).type, 11);
    EXPECT_EQ(t.nodes.at(w.settings.FSrcTableID).type, 12);
    EXPECT_EQ(t.created, 11);  // two folders, eight tables, the form
    EXPECT_EQ(w.storage->contents.at(form).front(), 150);

    // The calculated map holds (field id, position) for each of the 27 fields.
    const std::vector<int32_t> calcIds = FieldIds(w.storage->contents.at(w.settings.FBuildupDataTableID));
    ASSERT_EQ(calcIds.size(), 27u);
    ASSERT_EQ(w.settings.BuildupDataMap->Count(), 27);
    for (int32_t i = 0; i < 27; ++i) {
        // src is the field id actually stored in the table and dst its position, so the map has to
        // be built from the ids as finally accepted.
        EXPECT_EQ(w.settings.BuildupDataMap->GetByIndex(i).src, calcIds[static_cast<size_t>(i)]);
        EXPECT_EQ(w.settings.BuildupDataMap->GetByIndex(i).dst, i);
    }
    EXPECT_EQ(w.settings.StopDetaileMap->Count(), 3);
    // The page's settings are the caller's to save.
    EXPECT_EQ(w.storage->contents.at(kNode), std::vector<uint8_t>{});

    // The same button now closes the wizard: this second click sets AllOk and shows the folder
    // with the source data in the tree.
    wizard->BtnThen->click();
    EXPECT_TRUE(wizard->AllOk);
    EXPECT_EQ(w.tree->shown, std::vector<double>{source});

    // Rerun: the events table as the server now describes it, one caption changed.
    kiv::test::MetadataDouble& events = w.world.Table(w.settings.FInOutTableID, "Включения-отключения");
    const std::vector<int32_t> eventIds = FieldIds(w.storage->contents.at(w.settings.FInOutTableID));
    // Describes the stored table with the same field ids and captions, except for the last
    // caption. The wizard matches fields by caption, so the first five can be found again and the
    // sixth cannot.
    for (size_t i = 0; i < eventIds.size(); ++i)
        events.Add(eventIds[i], i == 5 ? "Длительность" : kiv::InOutFieldsDesc[i].FName.c_str(), 4);
    const int created = t.created;
    wizard = w.Wizard(&w.settings);
    // Needed because the settings now hold the table's id, which leaves the box unticked when the
    // wizard opens.
    wizard->cbCreateInOutTable->setChecked(true);
    w.ChooseAll(*wizard);
    wizard->BtnThen->click();
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage);
    // No node was created: the existing table was found and its content written again.
    EXPECT_EQ(t.created, created);
    std::vector<int32_t> rerun = FieldIds(w.storage->contents.at(w.settings.FInOutTableID));
    ASSERT_EQ(rerun.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rerun[i], eventIds[i]);
    EXPECT_NE(rerun[5], eventIds[5]);  // the caption no table field has gets a new id
}

TEST(bp_tables_forms_create_wizard, AFieldIdTakenElsewhereIsDrawnAgainABoundedNumberOfTimes) {
    WizardWorld w;
    w.storage->taken = {601};
    w.ids = {601};
    auto wizard = w.Wizard(&w.settings);
    w.ChooseAll(*wizard);
    // Leaves the events table as the only step, so the single refusal and the ids drawn belong to
    // its six fields.
    wizard->cbCreateSrcTables->setChecked(false);
    wizard->cbCreateCalcTables->setChecked(false);
    wizard->BtnThen->click();
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage);
    EXPECT_EQ(w.storage->refusedIds, 1);
    const std::vector<int32_t> ids = FieldIds(w.storage->contents.at(w.settings.FInOutTableID));
    // The first field drew 601; the others drew on before the server refused it.
    EXPECT_EQ(ids, (std::vector<int32_t>{5005, 5000, 5001, 5002, 5003, 5004}));

    // A generator that keeps drawing taken ids: the step fails with the server's text.
    WizardWorld stuck;
    // Six fields take 601 to 606, and each refusal swaps one of them for the next draw. Each
    // refusal uses up one taken id, so the fourteen ids allow for fourteen refusals at most; a
    // kFieldIdDraws above that would need a longer list here.
    stuck.storage->taken = {601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614};
    stuck.ids = {601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614};
    wizard = stuck.Wizard(&stuck.settings);
    stuck.ChooseAll(*wizard);
    wizard->BtnThen->click();
    // The wizard gives up at its limit and stays on the progress page, with one alert for the
    // whole step instead of one for each refusal.
    EXPECT_EQ(wizard->Notebook->currentWidget(), wizard->ProgressPage);
    EXPECT_EQ(stuck.storage->refusedIds, TBpTablesFormsWizardForm::kFieldIdDraws);
    ASSERT_EQ(stuck.alerts.size(), 1u);
    EXPECT_NE(stuck.alerts[0].find("уже занят другой таблицей"), std::string::npos);
}

TEST(bp_tables_forms_create_wizard, AnErrorMidWayNamesWhatWasMadeAndKeepsTheWizardOnProgress) {
    WizardWorld w;
    auto wizard = w.Wizard(nullptr);  // the wizard's own settings, which it would save
    w.ChooseAll(*wizard);
    // The form node will be the seventh node made: two tables, a folder and four tables before it.
    w.storage->closed = {1006};
    // The events table becomes node 1000, the source folder 1001, its four tables 1002 to 1005 and
    // the form 1006. The form's node therefore exists already when its content is refused.
    wizard->BtnThen->click();
    EXPECT_EQ(wizard->Notebook->currentWidget(), wizard->ProgressPage);
    // The button stays disabled after the failure, so the run cannot be continued from this page.
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    ASSERT_EQ(w.alerts.size(), 1u);
    const std::string& text = w.alerts[0];
    EXPECT_NE(text.find("Недостаточно прав"), std::string::npos);
    // The form is among the names although its content was refused, because the list covers nodes
    // created in the tree, which remain there.
    for (const char* name : {"\"Включения-отключения\"", "\"Исходные данные по наработке\"",
                             "\"Исходные данные по наработке (форма)\""})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // The ids of the tables already made are in the settings, so they count as changed, yet the
    // stored content checked below shows that a failed run does not save them.
    EXPECT_TRUE(wizard->SettingsChanged());
    EXPECT_FALSE(wizard->AllOk);
    EXPECT_EQ(w.storage->contents.at(kNode), std::vector<uint8_t>{});  // not saved
}

TEST(bp_tables_forms_create_wizard, CalculatedTablesAloneKeepTheFormAndLeaveOwnSettingsUnsaved) {
    WizardWorld w;
    auto wizard = w.Wizard(nullptr);
    w.ChooseAll(*wizard);
    wizard->cbCreateInOutTable->setChecked(false);
    wizard->cbCreateSrcTables->setChecked(false);
    wizard->BtnThen->click();
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage);
    EXPECT_EQ(w.tree->Child(kNode, "Исходные данные по наработке (форма)"), 0);  // no form naming table 0
    // The folder for the calculated data and its three tables.
    EXPECT_EQ(w.tree->created, 4);
    EXPECT_EQ(w.storage->contents.at(kNode), std::vector<uint8_t>{});

    // With the events table ticked the wizard saves the settings it made itself.
    WizardWorld saving;
    wizard = saving.Wizard(nullptr);
    saving.ChooseAll(*wizard);
    // With this box and the next unticked, the events table is the one step left, in contrast to
    // the run above where it was the one left out.
    wizard->cbCreateSrcTables->setChecked(false);
    wizard->cbCreateCalcTables->setChecked(false);
    wizard->BtnThen->click();
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage);
    // Saved on reaching the last page, before the button is clicked a second time.
    EXPECT_FALSE(saving.storage->contents.at(kNode).empty());
}

TEST(bp_tables_forms_create_wizard, ExecuteNamesTheNodeInTheCaptionAndCancelReturnsFalse) {
    WizardWorld w;
    kiv::TNodeDescriptor node;
    node.NodeID = kNode;
    node.Name = "Наработка насосов";
    QString caption;
    // The call under test blocks in the dialog's own event loop, so the click has to be queued
    // beforehand; the zero timer fires once that loop runs. The caption is copied there, while the
    // window still exists.
    QTimer::singleShot(0, [&caption] {
        auto* wizard = qobject_cast<TBpTablesFormsWizardForm*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        caption = wizard->windowTitle();
        wizard->BtnCancel->click();
    });
    EXPECT_FALSE(ExecuteTablesFormsWizard(w.world.kernel.Get(), node, &w.settings));
    EXPECT_EQ(caption, QString::fromUtf8("Создание таблиц и форм по наработке для \"Наработка насосов\""));

    // Without the metabase the wizard says so and does not open.
    w.world.kernel->components.erase("metabase");
    // No click is queued this time, so an opened dialog would wait for input; the call returning
    // is itself the sign that the window did not open.
    EXPECT_FALSE(ExecuteTablesFormsWizard(w.world.kernel.Get(), node, &w.settings));
    // One alert in total, so the cancelled run before it raised none.
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_NE(w.alerts[0].find("metabase"), std::string::npos);
}

}  // namespace
}  // namespace buildup
