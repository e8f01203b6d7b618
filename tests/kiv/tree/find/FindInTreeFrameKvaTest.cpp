// The search panel of the tree frame against kva's demo tree, offscreen: a search from the
// controls, a search that finds nothing, the results grid's operations and its interface for
// other parts, the node list of an export file and the topic's round trip through the server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../KvaSession.h"
#include "../../NodeDoubles.h"
#include "../../TreeFrameDoubles.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/nodes/KivNode.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv::test {
namespace {

// The suite shares one server process and one administrator session, while each test gets its own
// frame and search panel. What a test changes on the server, such as a node's content or the
// stored search history, is therefore still there for the tests after it, and gtest runs them in
// the order of their definition unless told to shuffle.
class FindInTreeFrameKva : public ::testing::Test, protected TreeFrameRig {
protected:
    static void SetUpTestSuite() {
        log_ = new TempLog;
        kva_ = new kva::test::KvaProcess;
        UseKvaTestLibrary(*log_);
        session_ = OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword);
    }
    static void TearDownTestSuite() {
        // The session is closed and released while the process object still exists; the log goes
        // last because the library was set up with it.
        if (session_) {
            session_->Close();
            session_->Release();
        }
        delete kva_;
        delete log_;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so a suite whose session could
        // not be opened reports a failure instead of using a null pointer.
        ASSERT_TRUE(session_);
        kiv::testing::App();
        MakeFrame(session_, nullptr);
        // The kernel's component and session are put in place before Init, which receives this
        // kernel and builds the frame from it. The panel is fetched only after that.
        kernel->components["metabase"] = kernel->modules["metabase"];
        kernel->session = ComPtr<IKivoraSession>(session_);
        frame->Init(kernel.Get(), &rec, 0, {});
        find = frame->GetFindInTreeFrame();
        ASSERT_TRUE(find);
    }

    // Answers the next task dialog by closing it; its instruction goes to texts.
    void CloseNextDialog() {
        // The step that opens the dialog returns only once the dialog is closed, so this has to be
        // called before that step. The zero timer then fires from the dialog's own event loop. If
        // no visible dialog is there yet, the function queues itself again and keeps doing so
        // until one appears, hence a call belongs only in front of a step that surely opens one.
        QTimer::singleShot(0, [this] {
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "TaskDialog" && w->isVisible()) dialog = w;
            if (!dialog) return CloseNextDialog();
            // Both labels are read before close, while the dialog and its children are sure to
            // exist. The two lists grow in step, one entry for each dialog answered.
            texts.push_back(dialog->findChild<QLabel*>("instruction")->text().toStdString());
            contents.push_back(dialog->findChild<QLabel*>("content")->text().toStdString());
            dialog->close();
        });
    }
    void Search(const char* text) {
        // The text is typed into the combo's edit field, not chosen from its list, so the search
        // itself decides whether it joins the history. The click runs the whole search before it
        // returns, which is why the tests can read the ids on their next line.
        find->FindCombo->setEditText(QString::fromUtf8(text));
        find->FindNextButton->click();
    }
    std::vector<double> Ids() { return find->GetNodeIDs(); }
    void SelectRow(int row) { find->NodeGrid->SetRow(row); }
    void Key(int key, Qt::KeyboardModifiers mods) {
        // sendEvent delivers the key straight to the grid and returns after it has been handled,
        // so neither focus nor a running event loop is needed.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(find->NodeGrid, &press);
    }

    static inline TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    // Fetched from the frame in each SetUp and never deleted by the fixture.
    TFindInTreeFrame* find = nullptr;
    std::vector<std::string> texts, contents;
};

TEST_F(FindInTreeFrameKva, TheControlsSearchTheTreeAndANewTextGoesIntoTheHistory) {
    EXPECT_EQ(find->parentWidget(), frame->Panel("FindPanel")) << "made in the find panel";
    EXPECT_TRUE(frame->Action("action_Find")->isVisible());
    EXPECT_FALSE(find->searchRegExp->isEnabled()) << "a pattern is for the content alone";
    Search("ЗАКАЗ");
    // The query is in capitals and the names are not, so these three hits also show that case is
    // ignored and that a part of a name is enough.
    EXPECT_EQ(Ids(), (std::vector<double>{101, 102, 103}));
    EXPECT_EQ(find->StatusText(), QStringLiteral("Узлов: 3"));
    EXPECT_EQ(find->Rows()[0].Text, "Таблица заказов");
    EXPECT_EQ(find->Rows()[0].ImageId, 65);
    EXPECT_FALSE(find->Rows()[0].InTrash);
    EXPECT_EQ(find->RowHint(0), QStringLiteral("/Проекты/Таблица заказов"));
    // The history is kept on the server and comes back in later tests, so a count of exactly 1
    // needs this test to run before the suite's other searches.
    ASSERT_EQ(find->FindCombo->count(), 1);
    Search("ЗАКАЗ");
    EXPECT_EQ(find->FindCombo->count(), 1) << "a text already in the history is not added again";

    // Nothing found: the message, and the results stay.
    CloseNextDialog();
    Search("нет такого узла");
    EXPECT_EQ(texts, std::vector<std::string>{"Поиск не дал результатов"});
    EXPECT_EQ(Ids(), (std::vector<double>{101, 102, 103}));

    // Over the listed rows, then over no rows at all.
    find->cbSliceNodeIds->setChecked(true);
    // A search over the listed rows has its own set of nodes, so the start node and the recycle
    // bin are no longer on offer.
    EXPECT_FALSE(find->StartNodeCheckBox->isEnabled());
    EXPECT_FALSE(find->inTrash->isEnabled());
    Search("Таблица");
    // The rows searched are the 101, 102 and 103 that survived the failed search; only 101 has
    // this word in its name. The result replaces the list, so the next search over the rows would
    // see 101 alone.
    EXPECT_EQ(Ids(), std::vector<double>{101});
    find->ClearButton->click();
    EXPECT_EQ(find->StatusText(), QStringLiteral("Узлов: 0"));
    CloseNextDialog();
    Search("Таблица");
    // One message came from the failed search above and the second from this one: with the list
    // cleared there is nothing to search, and the user is told so in the same way as for a search
    // without hits.
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Ids().empty());
}

TEST_F(FindInTreeFrameKva, TheOptionsEnableEachOtherAndOneDateKindStaysChecked) {
    // The first three fields are set on the panel and the last two are the expected enabled
    // states. The whole-name option needs a search by name or by content. The pattern option needs
    // content without name and without the whole-name option: 0,1,0 enables it, while 0,1,1 and
    // 1,0,0 do not.
    struct TCase {
        bool name, content, strict;
        bool strictOn, regexpOn;
    };
    for (const TCase& c : {TCase{true, false, false, true, false}, TCase{false, true, false, true, true},
                           TCase{false, true, true, true, false}, TCase{false, false, false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.name) + std::to_string(c.content) + std::to_string(c.strict));
        // All cases run on the same panel, so each one sets all three boxes; the last case, for
        // instance, has to clear the content and strict marks left by the one before it.
        find->searchByNameChb->setChecked(c.name);
        find->searchByContentChb->setChecked(c.content);
        find->searchStrict->setChecked(c.strict);
        EXPECT_EQ(find->searchStrict->isEnabled(), c.strictOn);
        EXPECT_EQ(find->searchRegExp->isEnabled(), c.regexpOn);
    }
    find->StartNodeCheckBox->setChecked(true);
    EXPECT_FALSE(find->inTrash->isEnabled());
    // Unchecking the creation date is accepted as long as another kind is still checked.
    // Unchecking the modification date as well would leave a date search with no date to compare,
    // so that box checks itself again.
    find->CreationDate->setChecked(false);
    find->ModificationDate->setChecked(false);
    EXPECT_TRUE(find->ModificationDate->isChecked()) << "the last date kind is checked again";
    find->PeriodRadio->setChecked(true);
    EXPECT_TRUE(find->FBeginDateTime->isEnabled());
    EXPECT_FALSE(find->LastDayEdit->isEnabled());
}

// Rejects exactly the words in the set, compared byte for byte, and can pretend to have no
// dictionaries through the ready flag. Both are public so that a test can change them while the
// panel already holds the checker.
class TSpellDouble : public TImplements<TInterfacedObject, ISpellChecker> {
public:
    std::set<std::string> wrong;
    bool ready = true;
    bool CheckWord(const std::string& word) override { return !wrong.count(word); }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool) override { return ready; }
};

TEST_F(FindInTreeFrameKva, TheSpellCheckListsOnlyTheNodesWithMisspeltWords) {
    ComPtr<TSpellDouble> checker(new TSpellDouble);
    checker->ready = false;
    // The panel finds its checker under this component name. The test keeps its own pointer to the
    // same object, so later changes to its word set take effect without registering it again.
    kernel->components["spell_checker"] = ComPtr<IUnknown>(static_cast<ISpellChecker*>(checker.Get()));
    find->spellCheck->setChecked(true);
    EXPECT_FALSE(find->spellCheck->isChecked()) << "a checker without dictionaries unchecks the option";
    checker->ready = true;
    checker->wrong = {"orders"};
    find->spellCheck->setChecked(true);
    ASSERT_TRUE(find->spellCheck->isChecked());
    // The report gets a Russian text with a rejected word; the form's text has no Russian words.
    ComPtr<INodesStorage> storage;
    session_->GetNodesStorage(storage.Put());
    ASSERT_TRUE(storage);
    int64_t stamp = 0;
    uint32_t sum = 0;
    std::vector<uint8_t> old;
    ComPtr<IError> error;
    // The read is needed for its stamp, which SetContent takes below; the old content itself is
    // not used. Nothing puts it back, so node 103 keeps the new text for the rest of the suite.
    storage->GetContent(103, stamp, old, error.Put(), sum);
    const std::string text = stringToCP1251("Отчёт с ошибко по заказам");
    ComPtr<IError> refused;
    ASSERT_TRUE(storage->SetContent(103, stamp, text.data(), uint32_t(text.size()), refused.Put()));
    // The word "orders" is the content of node 102. It stays in the rejected set to show that
    // Latin words are not put to the checker: otherwise 102 would be listed beside 103.
    checker->wrong = {"ошибко", "orders"};
    Search("ЗАКАЗ");
    EXPECT_EQ(Ids(), std::vector<double>{103});
    ASSERT_EQ(find->Rows().size(), 1u);
    EXPECT_EQ(find->Rows()[0].Errors, std::vector<std::string>{"ошибко"});
    // With the spell check on, the hint is the node's path, an empty line and then the misspelt
    // words.
    EXPECT_EQ(find->RowHint(0), QStringLiteral("/Проекты/Отчёт по заказам\n\nошибко"));
    checker->wrong.clear();
    Search("ЗАКАЗ");
    EXPECT_TRUE(Ids().empty()) << "found nodes without misspelt words are not listed";
}

TEST_F(FindInTreeFrameKva, TheResultsAreMovedDeletedAndOfferedByTheMenu) {
    Search("ЗАКАЗ");
    // The row is selected before the action; ids and selected describe the grid after it. The
    // cases form a chain, each starting from the order the one before it left, so they can't be
    // reordered or run alone.
    struct TCase {
        const char* name;
        int row;
        std::function<void()> act;
        std::vector<double> ids;
        int selected;
    };
    const TCase cases[] = {
        {"up on the first row", 0, [&] { find->MoveUpItemClick(); }, {101, 102, 103}, 0},
        {"down", 0, [&] { find->MoveDowntemClick(); }, {102, 101, 103}, 1},
        {"down on the last row", 2, [&] { find->MoveDowntemClick(); }, {102, 101, 103}, 2},
        {"up by the key", 2, [&] { Key(Qt::Key_Up, Qt::ControlModifier); }, {102, 103, 101}, 1},
        {"delete by the key", 0, [&] { Key(Qt::Key_Delete, Qt::ControlModifier); }, {103, 101}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SelectRow(c.row);
        c.act();
        EXPECT_EQ(Ids(), c.ids);
        // The selection travels with a moved row: moving row 0 down turns 101, 102, 103 into 102,
        // 101, 103 and leaves row 1 selected, which is again 101. At either end of the list the
        // move does nothing and the selection stays.
        EXPECT_EQ(find->NodeGrid->Row(), c.selected);
    }
    EXPECT_EQ(find->StatusText(), QStringLiteral("Узлов: 2"));

    struct TMenu {
        int row;
        bool up, down;
    };
    // Two rows are left, 103 and 101, so each is an end of the list and lacks one direction. The
    // popup handler is called directly to refresh the items for the selected row.
    for (const TMenu& m : {TMenu{0, false, true}, TMenu{1, true, false}}) {
        SCOPED_TRACE(m.row);
        SelectRow(m.row);
        find->PopupMenuPopup();
        EXPECT_TRUE(find->DeleteItem->isEnabled());
        EXPECT_EQ(find->MoveUpItem->isEnabled(), m.up);
        EXPECT_EQ(find->MoveDowntem->isEnabled(), m.down);
    }
    EXPECT_FALSE(find->ExportItem->isVisible()) << "the export is not offered";

    // Ctrl+I names the row's node and its id.
    SelectRow(0);
    CloseNextDialog();
    Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(contents, std::vector<std::string>{"Отчёт по заказам [node_id: 103]"});
    // Enter shows the row's node in the tree.
    SelectRow(1);
    Key(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(frame->GetSelectedNodeID(), 101);

    // Other parts add and remove rows; the tree's node stands for 0, a listed node is not added
    // again.
    IFindInTree* rows = find;
    // Enter has just selected 101 in the tree, so 0 means 101 here. That node is already listed
    // and no row is added; 301 goes to the end, and 103 is refused as a duplicate.
    rows->InsertNodeToGrid(0);
    rows->InsertNodeToGrid(301);
    rows->InsertNodeToGrid(103);
    EXPECT_EQ(rows->GetNodeIDs(), (std::vector<double>{103, 101, 301}));
    rows->RemoveNodeFromGrid(101);
    // Removing an id that is not listed is allowed and changes nothing.
    rows->RemoveNodeFromGrid(999);
    EXPECT_EQ(rows->GetNodeIDs(), (std::vector<double>{103, 301}));
    frame->Panel("FindPanel")->show();
    frame->ShowNode(302, false);
    frame->WMCommand(tree_cmd::CopyToFind);
    EXPECT_EQ(rows->GetNodeIDs(), (std::vector<double>{103, 301, 302})) << "copied from the tree";
    find->DeleteItemClick();
    find->DeleteItemClick();
    find->DeleteItemClick();
    // Only three rows were left, so this fourth deletion meets an empty grid and has to be
    // harmless.
    find->DeleteItemClick();
    EXPECT_TRUE(rows->GetNodeIDs().empty());
    find->PopupMenuPopup();
    EXPECT_FALSE(find->DeleteItem->isEnabled());
}

TEST_F(FindInTreeFrameKva, AnExportFilesNodeListFillsTheResults) {
    QTemporaryDir dir;
    // Writes an archive with a single entry, whose name the caller chooses, and returns its path.
    // Finish comes before the return so that the panel opens a completed archive.
    auto make = [&](const char* file, const std::vector<uint8_t>& info, const char* entry) {
        const std::string path = QDir(dir.path()).filePath(file).toStdString();
        TZipWriter zip(path, true);
        zip.NextEntry(entry, TCompressionLevel::CompressionDefault, 0);
        zip.Write(info.data(), static_cast<int64_t>(info.size()));
        zip.Finish();
        return path;
    };
    // The list opens with its signature item 150 and the node count in item 8. Each node then
    // gives its name in item 2 and its id in item 151. Node 301 appears twice and 9999 is not in
    // the tree, so of three entries one row remains.
    const std::vector<uint8_t> list = TItems()
                                          .Empty(150)
                                          .Int(8, 3)
                                          .Ansi(2, "a")
                                          .Dbl(151, 301)
                                          .Ansi(2, "b")
                                          .Dbl(151, 9999)
                                          .Ansi(2, "c")
                                          .Dbl(151, 301)
                                          .Bytes();
    // The file choice is a replaceable function, which lets the menu item run without a real file
    // dialog. It returns the chosen path, and an empty string means the choice was cancelled.
    find->OpenPexDialog = [&] { return make("good.pex", list, ".PexInfo"); };
    find->miLoadFromPex->trigger();
    EXPECT_EQ(Ids(), std::vector<double>{301}) << "an unknown node is left out, a listed one not doubled";

    const std::string other = make("other.pex", list, "content");
    CloseNextDialog();
    // The two bad files fail in different ways. Without the expected entry the panel shows a
    // message and returns normally; a list without its signature lets the exception out to the
    // caller. The rows already listed survive both.
    find->LoadFromPex(other);
    EXPECT_EQ(texts, std::vector<std::string>{"Неверный или неподдерживаемый формат pex-файла"});
    const std::string unsigned_ = make("unsigned.pex", TItems().Int(8, 1).Bytes(), ".PexInfo");
    EXPECT_THROW(find->LoadFromPex(unsigned_), Exception);
    EXPECT_EQ(Ids(), std::vector<double>{301});
    find->OpenPexDialog = [] { return std::string(); };
    find->miLoadFromPex->trigger();
    EXPECT_EQ(Ids(), std::vector<double>{301}) << "a cancelled choice changes nothing";
}

TEST_F(FindInTreeFrameKva, TheSettingsComeBackFromTheServer) {
    // The lines of the suite's earlier searches came back too.
    const int before = find->FindCombo->count();
    Search("Валюты");
    Search("Страны");
    find->SizeComboBox->setCurrentIndex(2);
    find->SizeEdit->setText("77");
    find->LastMonthRaido->setChecked(true);
    find->LastMonthEdit->setValue(5);
    find->LastDayEdit->setValue(9);
    find->CreationDate->setChecked(false);
    find->AttrModificationDate->setChecked(true);
    find->StartNodeCheckBox->setChecked(true);
    find->DockableItem->setChecked(true);
    // The handler is called by hand after the mark is set, and it applies the mark to the dock
    // panel. Despite the item's name, a checked item leaves the panel no area to dock in.
    find->DockableItemClick();
    EXPECT_EQ(frame->Panel("FindPanel")->allowedAreas(), Qt::NoDockWidgetArea) << "docked nowhere";
    // The frame's own store writes the panel's topic first; a second store does nothing.
    frame->StoreConfig();
    // This size is entered after the first store. Reading back 77 below, not 5, shows that the
    // second store did not write the topic again.
    find->SizeEdit->setText("5");
    find->StoreConfig();

    // A second panel without a frame, started from the same kernel, has only the server's topic to
    // take its values from. The text searched last comes first in the history and is also the
    // current text.
    TFindInTreeFrame again(nullptr);
    again.Init(kernel.Get(), nullptr, executor.get());
    EXPECT_EQ(again.FindCombo->count(), before + 2);
    EXPECT_EQ(again.FindCombo->itemText(1), QStringLiteral("Валюты"));
    EXPECT_EQ(again.FindCombo->itemText(0), QStringLiteral("Страны"));
    EXPECT_EQ(again.FindCombo->currentText(), QStringLiteral("Страны"));
    EXPECT_EQ(again.SizeComboBox->currentIndex(), 2);
    EXPECT_EQ(again.SizeEdit->text(), QStringLiteral("77"));
    EXPECT_TRUE(again.LastMonthRaido->isChecked());
    EXPECT_EQ(again.LastMonthEdit->value(), 5);
    EXPECT_EQ(again.LastDayEdit->value(), 9);
    EXPECT_FALSE(again.CreationDate->isChecked());
    // This box was not touched by the test: with it still checked, the creation date could be
    // unchecked without springing back.
    EXPECT_TRUE(again.ModificationDate->isChecked());
    EXPECT_TRUE(again.AttrModificationDate->isChecked());
    EXPECT_TRUE(again.StartNodeCheckBox->isChecked());
    EXPECT_TRUE(again.DockableItem->isChecked());
    EXPECT_FALSE(again.spellCheck->isChecked());
    EXPECT_TRUE(again.searchByNameChb->isChecked()) << "the name check box is not stored";
}

}  // namespace
}  // namespace kiv::test
