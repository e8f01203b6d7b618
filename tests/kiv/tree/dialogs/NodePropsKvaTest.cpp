// The node-properties frame against kva through the real network library, offscreen: the
// administrator's changes read back fresh from the server, a table's record count, and a user
// whose right kva has withdrawn meanwhile getting kva's refusal with the typed values kept.
#include <sqlite3.h>

#include <optional>

#include "../../../support/ImagePickerDouble.h"
#include "NodePropsKvaFixture.h"

namespace kiv {
namespace {

using test::AddFolder;
using test::kDatabase;
using test::NodePropsAdminKva;
using test::NodePropsUserKva;

// Edits nodes through the properties frame and checks what the kva process then holds. A test
// usually makes its own node, opens it with Show, works the widgets and triggers ActionApply; the
// outcome is read through Fresh, or from kva's database file where the node information is not
// enough. Some changes are sent past the frame, by the executor or by a separate administrator's
// client, to prepare a state or to alter it behind the frame's back. The suites share a server, so
// nodes made by earlier tests remain.
TEST_F(NodePropsAdminKva, ChangesReadBackFromTheServer) {
    const double node = AddFolder(*executor, 100, "Свойства");
    TNodeProps& p = Show(node);
    EXPECT_FALSE(p.ActionApply()->isEnabled());
    EXPECT_EQ(p.ActionCancel()->text(), "Закрыть");
    EXPECT_FALSE(Child<QPushButton>("btChangeImage")->isEnabled()) << "the kernel offers no image picker";
    EXPECT_FALSE(p.Pages()->isTabVisible(p.Pages()->indexOf(Child<QWidget>("SymLink")))) << "not a link";
    EXPECT_FALSE(p.Pages()->isTabVisible(p.Pages()->indexOf(Child<QWidget>("History"))));

    // The slash is refused with one alert and cut out, leaving "ab". That alert stays in the list,
    // so the later check for a size of 1 means that saving added none.
    Type(Child<QLineEdit>("edName"), "a/b");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], kBadNodeNameText);
    EXPECT_EQ(Child<QLineEdit>("edName")->text(), "ab");
    Type(Child<QLineEdit>("edName"), "Новое имя");
    // The leading space and digits go because an identifier cannot start with them; the hyphen and
    // the inner space go wherever they stand.
    Type(Child<QLineEdit>("edIdentifier"), " 12_Ид-x y");
    EXPECT_EQ(Child<QLineEdit>("edIdentifier")->text(), "_Идxy");
    Child<QPlainTextEdit>("mDescription")->setPlainText("Описание узла");
    Box("Полужирный")->click();
    QComboBox* color = Child<QComboBox>("cbColor");
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is raised by hand.
    color->setCurrentIndex(9);
    emit color->activated(9);  // "Красный"
    EXPECT_EQ(p.Style(), kStyleBold | kStyleColored | 0x0000FF);
    // Returns to the type's image, which a save sends as 0 and not as 5.
    Child<QPushButton>("DefIcon")->click();
    EXPECT_EQ(p.Image(), 5) << "the folder type's image";
    EXPECT_TRUE(p.ActionApply()->isEnabled());
    EXPECT_EQ(p.ActionCancel()->text(), "Отмена");

    p.ActionApply()->trigger();
    EXPECT_TRUE(alerts.size() == 1u) << alerts.back();
    EXPECT_FALSE(p.HasChanges());
    const TKivNodeInfo info = Fresh(node);
    EXPECT_EQ(info.Text, "Новое имя");
    EXPECT_EQ(info.Identifier, "_Идxy");
    EXPECT_EQ(info.Description, "Описание узла");
    EXPECT_EQ(info.Style, kStyleBold | kStyleColored | 0x0000FF);
    EXPECT_NE(info.ImageID, 7) << "the type's image was sent as 0";
    // The save also updates the node in the tree frame; the test asks for no refresh.
    EXPECT_EQ(frame->GetCurrentNode()->Text, "Новое имя");

    // A fresh frame loads what the server holds: a custom image, and the colour's entry.
    TMemoryTaggedWriter custom;
    // Item 9 is the image. It is sent past the frame, so the 7 seen below can only have been
    // loaded.
    custom.PutInt(9, 7);
    executor->_ModifyNode(node, custom.Memory(), static_cast<int32_t>(custom.MemorySize()));
    props.reset();
    TNodeProps& again = Show(node);
    EXPECT_EQ(again.Image(), 7);
    EXPECT_EQ(Child<QComboBox>("cbColor")->currentIndex(), 9);
    EXPECT_TRUE(Box("Полужирный")->isChecked());
}

// The image kva's database holds for a node (-1: the node type's own), or -2 when unread.
int64_t StoredImage(const std::string& database, double node) {
    sqlite3* db = nullptr;
    int64_t image = -2;
    // Opens a second, read-only connection to the file that the running server uses.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 5 seconds for a lock held by the server instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT image FROM nodes WHERE id = ?1", -1, &s, nullptr) == SQLITE_OK) {
            // The id is bound as a double, and SQLite compares numbers by value, so 101.0 also
            // finds an integer 101.
            sqlite3_bind_double(s, 1, node);
            if (sqlite3_step(s) == SQLITE_ROW) image = sqlite3_column_int64(s, 0);
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own.
        sqlite3_finalize(s);
    }
    // SQLite can hand back a handle even when opening failed, so the close is outside the
    // condition.
    sqlite3_close(db);
    return image;
}

// Saving only a new description leaves the node's image as it was: the type's own (which the
// frame sends as 0) stays the type's own, an image of the node's own stays its own.
TEST_F(NodePropsAdminKva, ADescriptionAloneKeepsTheNodesImage) {
    struct Row {
        const char* what;
        std::optional<int32_t> set;  // the image given to the node first (none: the type's)
        int64_t stored;              // kva's image afterwards
    } const rows[] = {
        {"the type's own image", std::nullopt, -1},
        {"an image equal to the type's", 5, -1},
        {"an image of its own", 7, 7},
    };
    // The second row sends 5, the folder type's image, and expects -1, so an image equal to the
    // type's counts as the type's own. In the third row 7 differs from 5, so the save sends 7
    // again and it stays.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const double node = AddFolder(*executor, 100, std::string("Значок ") + row.what);
        if (row.set) {
            TMemoryTaggedWriter image;
            image.PutInt(9, *row.set);
            executor->_ModifyNode(node, image.Memory(), static_cast<int32_t>(image.MemorySize()));
        }
        TNodeProps& p = Show(node);
        // Unlike a line edit's textEdited, the change signal of QPlainTextEdit also comes for text
        // set by code, so nothing has to be emitted here.
        Child<QPlainTextEdit>("mDescription")->setPlainText("Только описание");
        p.ActionApply()->trigger();
        EXPECT_TRUE(alerts.empty()) << alerts.back();
        EXPECT_EQ(Fresh(node).Description, "Только описание");
        // The column tells the type's own image, -1, from a number that belongs to the node.
        EXPECT_EQ(StoredImage(kva_->Database(), node), row.stored);
        props.reset();
    }
}

using kivtest::TPickerDouble;

TEST_F(NodePropsAdminKva, ThePickerChangesTheImage) {
    ComPtr<TPickerDouble> picker(new TPickerDouble);
    // Set before Show, because without a picker in the kernel the button is disabled, as the first
    // test checks.
    kernel->imageSelector = ComPtr<IImageSelector>(picker.Get());
    const double node = AddFolder(*executor, 100, "Со значком");
    TNodeProps& p = Show(node);
    QPushButton* button = Child<QPushButton>("btChangeImage");
    ASSERT_TRUE(button->isEnabled());
    const int32_t before = p.Image();
    struct Row {
        const char* what;
        std::optional<int32_t> answer;
        bool changes;
    };
    // The rows run in this order on one frame. The row that changes the image must be last, since
    // the others expect no changes and the picker is expected to start from the original image.
    const Row rows[] = {{"cancelled", std::nullopt, false}, {"the same image", before, false}, {"another", 3011, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        picker->answer = row.answer;
        const int runs = picker->runs;
        button->click();
        EXPECT_EQ(picker->runs, runs + 1);
        EXPECT_EQ(picker->selected, before) << "the current image is selected";
        EXPECT_EQ(picker->sizes, SetOf({size16x16}));
        // The picker opens at the button's lower left corner, given in screen coordinates.
        EXPECT_EQ(picker->at, button->mapToGlobal(QPoint(0, button->height())));
        EXPECT_EQ(p.HasChanges(), row.changes);
        EXPECT_EQ(p.Image(), row.changes ? *row.answer : before);
    }
    p.ActionApply()->trigger();
    EXPECT_EQ(Fresh(node).ImageID, 3011);
    kernel->imageSelector = nullptr;
}

TEST_F(NodePropsAdminKva, ATablesRecordCount) {
    kva::test::TreeClient raw(*kva_, "admin");
    // Makes a table under node 100 through the administrator's own connection. The 1234 in item 3
    // is the count that the label later shows as "1 234".
    const kva::test::Outcome made =
        raw.Call(60012, kDatabase,
                 kva::test::Body({{1, kva::test::D(100)}, {2, kva::test::Ansi("Счёт")}, {3, kva::test::U(1234)}}));
    ASSERT_EQ(made.kind, kva::test::Outcome::Kind::Data) << made.error;
    // The first item of the reply holds the new table's id.
    const double table = kva::test::As<double>(kva::test::ItemsOf(made.data).at(0).second);
    // The table was made outside the frame's session, so the tree is refreshed before the table is
    // looked for.
    frame->GetRootNode()->Refresh(true);
    Show(table);
    QLabel* count = Child<QLabel>("lblRecordCount");
    EXPECT_TRUE(count->isVisibleTo(props.get()));
    // Loading the node does not ask for the count; it stays unknown until the refresh link is
    // followed.
    EXPECT_EQ(count->text(), "неизвестно");
    emit Child<QLabel>("lblRefreshRecordCount")->linkActivated("#");
    EXPECT_EQ(count->text(), "1 234");
    props.reset();
    Show(100);
    EXPECT_FALSE(Child<QLabel>("lblRecordCount")->isVisibleTo(props.get())) << "a folder has no count";
}

// The 16-byte access entry of one user as request 19 takes it.
std::string Entry(double user, uint32_t allowed, uint32_t denied) {
    // The user fills bytes 0 to 7, the allowed rights 8 to 11 and the denied rights 12 to 15.
    std::string entry(16, '\0');
    std::memcpy(entry.data(), &user, 8);
    std::memcpy(entry.data() + 8, &allowed, 4);
    std::memcpy(entry.data() + 12, &denied, 4);
    return entry;
}

TEST_F(NodePropsAdminKva, TheDefaultActionList) {
    // An action names its command by ID, and the list takes its captions from the titles
    // registered here.
    TCommand* run = commands.Add();
    run->ID = 119;
    run->Title = "Запустить";
    TCommand* check = commands.Add();
    check->ID = 120;
    check->Title = "Проверить";
    TNodeTypeRec* table = types.GetByID(12);
    // Command 119 is the type's default and so appears in brackets in the first entry. The count
    // of 4 is that entry, the one for no action, and the two commands.
    for (auto [command, byDefault] : {std::pair{119, true}, {120, false}}) {
        TNodeAction* a = table->Actions->Add();
        a->Command = command;
        a->Default = byDefault;
    }
    Show(301);
    QComboBox* list = Child<QComboBox>("cbDefaultAction");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), "Стандартное (Запустить)");
    EXPECT_EQ(list->itemText(1), "Отсутствует");
    EXPECT_EQ(list->itemText(3), "Проверить");
    EXPECT_EQ(list->currentIndex(), 0) << "the type's default";
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(Child<QLabel>("lblControlSums")->isVisibleTo(props.get()));
    props.reset();
    Show(100);
    EXPECT_FALSE(Child<QComboBox>("cbDefaultAction")->isEnabled()) << "a folder has none";
}

TEST_F(NodePropsAdminKva, ALinkShowsItsTarget) {
    const double folder = AddFolder(*executor, 100, "Со ссылкой");
    TMemoryTaggedWriter body;
    // Type 2 is a link here, and item 7 names its target, node 301.
    body.PutInt(2, 2);
    body.PutDouble(3, folder);
    body.PutDouble(7, 301);
    PutAnsiName(body, 4, "На валюты");
    const double link = executor->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    TKivNodeInfo target;
    // The path is filled only on request, and the expected label is made of the path, a slash and
    // the name.
    ASSERT_TRUE(manipulator->GetNodeInfo(301, target, SetOf({tmPathNeeded})));
    TNodeProps& p = Show(link);
    EXPECT_TRUE(p.Pages()->isTabVisible(p.Pages()->indexOf(Child<QWidget>("SymLink"))));
    QLabel* path = nullptr;
    // The label is found by its text, so path stays null when no label of the page shows exactly
    // the target's full name.
    for (QLabel* l : Child<QWidget>("SymLink")->findChildren<QLabel*>())
        if (l->text() == QString::fromStdString(target.NodePath + "/" + target.Text)) path = l;
    EXPECT_TRUE(path) << "the target's path and name";
    QCheckBox* strict = Box("Не показывать дочерние");
    strict->click();
    EXPECT_TRUE(p.HasChanges());
    props.reset();
    Show(folder);
    EXPECT_FALSE(props->Pages()->isTabVisible(props->Pages()->indexOf(Child<QWidget>("SymLink"))));
}

TEST_F(NodePropsAdminKva, TheDialogHostsTheFrame) {
    const double node = AddFolder(*executor, 100, "В диалоге");
    // The dialog takes the frame's current node, so the node has to be selected before the dialog
    // is built.
    ASSERT_TRUE(frame->ShowNode(node, false));
    TNodeProperties dialog(frame->GetCurrentNode(), kernel.Get());
    EXPECT_EQ(dialog.windowTitle(), "Свойства: В диалоге");
    EXPECT_FALSE(dialog.Props()->ActionApply()->isVisible()) << "no \"Сохранить\" in the dialog";
    EXPECT_GE(dialog.minimumWidth(), 372);
    dialog.show();
    // The action only queues the closing, so the dialog is still visible until the events are
    // processed.
    dialog.Props()->ActionCancel()->trigger();
    EXPECT_TRUE(dialog.isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible()) << "closed through the queued call";
}

TEST_F(NodePropsUserKva, KvasRefusalKeepsTheTypedValues) {
    // The administrator makes a folder, gives the user the properties right on it, and takes it
    // away again after the frame was loaded.
    constexpr double kUser = 40;
    // A separate connection with the administrator's rights, beside the fixture's session, which
    // belongs to the ordinary user.
    kva::test::TreeClient admin(*kva_, "admin");
    const kva::test::Outcome made = admin.Call(
        2, 0, kva::test::Body({{2, kva::test::U(0)}, {3, kva::test::D(100)}, {4, kva::test::Ansi("Моя папка")}}));
    ASSERT_EQ(made.kind, kva::test::Outcome::Kind::Data) << made.error;
    const double node = kva::test::As<double>(*kva::test::Item(made.data, 1));
    ASSERT_EQ(admin.Call(19, node, kva::test::Body({{5, Entry(kUser, 0x40000001, 0)}})).kind,
              kva::test::Outcome::Kind::Empty);
    TNodeProps& p = Show(node);
    QLineEdit* name = Child<QLineEdit>("edName");
    ASSERT_TRUE(name->isEnabled());
    // The two entries differ in bit 0x40000000, allowed at first and denied now, while 0x1 stays
    // allowed. As this happens after Show, the edits are still enabled and the refusal can come
    // only from the server when saving.
    ASSERT_EQ(admin.Call(19, node, kva::test::Body({{5, Entry(kUser, 0x1, 0x40000000)}})).kind,
              kva::test::Outcome::Kind::Empty);

    Type(name, "Другое имя");
    Child<QPlainTextEdit>("mDescription")->setPlainText("Набранное");
    p.ActionApply()->trigger();
    // Stops the test when there is no alert, since the next line reads the first one.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Недостаточно прав"), std::string::npos) << alerts[0];
    EXPECT_TRUE(p.HasChanges()) << "the changes stay";
    EXPECT_EQ(name->text(), "Другое имя");
    EXPECT_EQ(Child<QPlainTextEdit>("mDescription")->toPlainText(), "Набранное");
    // A refused save must not reach the tree's copy of the node; only the widgets hold the typed
    // values.
    EXPECT_EQ(frame->GetCurrentNode()->Text, "Моя папка") << "the node keeps its old values";
    EXPECT_EQ(Fresh(node).Text, "Моя папка");
}

}  // namespace
}  // namespace kiv
