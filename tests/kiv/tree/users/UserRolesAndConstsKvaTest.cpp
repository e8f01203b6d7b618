// The user roles and constants viewer against kva: the groups and roles of the shown user with
// their paths and locked marks, ids that name no group, another user picked through the real
// node picker (and the picker cancelled) by an administrator and refused to a user, and the
// constants page with the component "consts_editor" present and missing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "AdminViewsSuite.h"
#include "../AppErrors.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/tree/TreeModule.h"
#include "kiv/tree/users/UserRolesAndConsts.h"
#include "rtl/core/users/Users.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

TEST(GetCoolPath, TheNameThenThePathFromTheLastSegmentUp) {
    const struct {
        const char* path;
        const char* name;
        const char* expected;
    } cases[] = {
        {"A/B/C", "N", "N > C > B > A"},
        {"/A/B", "N", "N > B > A"},
        {"/Пользователи", "Роль", "Роль > Пользователи"},
        {"A", "", "A"},
        {"A/B", "", "B > A"},
        {"", "N", "N > "},
        {"/", "N", "N > "},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCoolPath(c.path, c.name, " > "), c.expected) << c.path << " " << c.name;
}

// The constants editor of the outside component: what it was given.
class TConstEditorDouble final : public TImplements<TInterfacedObject, IConstEditor, IConstEditorFactory> {
public:
    // Each editor's control, owned by the page that shows it.
    QPointer<QLabel> control;
    std::vector<std::string> names;
    std::vector<bool> flags;
    QWidget* GetControl() override {
        if (!control) control = new QLabel("constants");
        return control;
    }
    void SetConstants(const std::vector<TConstEntry>& constants, bool flag) override {
        for (const TConstEntry& c : constants) names.push_back(c.name);
        flags.push_back(flag);
    }
    void SetReadOnly(bool value) override { flags.push_back(value); }
    void CreateEditor(IConstEditor** editor) override {
        *editor = this;
        AddRef();
    }
};

class UserRolesAndConstsKva : public test::AdminViewsSuite {
protected:
    static void SetUpTestSuite() {
        // "user" joins the administrators' role, and the role is locked.
        SetUpAdminViews();
        TMemoryTaggedWriter lock;
        lock.PutBool(52, true);
        ExecuteSyncRequest(admin_, 4, 21, lock.ToByteArray());
    }
    // The administrator sets a user's groups, or locks or unlocks a group.
    static void SetGroups(double user, const std::vector<double>& ids) {
        TMemoryTaggedWriter groups;
        groups.PutRaw(34, ids.data(), ids.size() * sizeof(double));
        ExecuteSyncRequest(admin_, 4, user, groups.ToByteArray());
    }
    static void SetLocked(double group, bool locked) {
        TMemoryTaggedWriter lock;
        lock.PutBool(52, locked);
        ExecuteSyncRequest(admin_, 4, group, lock.ToByteArray());
    }
    void Release() override { form.reset(); }
    // The viewer over that session, not yet initialised.
    TUserRolesAndConstsForm& Viewer(IKivoraSession* session, bool withEditor) {
        MakeKernel(session);
        if (withEditor)
            kernel->components["consts_editor"] = ComPtr<IUnknown>(static_cast<IConstEditor*>(editor.Get()));
        module->InitModule(kernel.Get());
        form = std::make_unique<TUserRolesAndConstsForm>();
        return *form;
    }
    struct TRow {
        std::string caption;
        bool locked;
        bool operator==(const TRow&) const = default;
    };
    std::vector<TRow> Rows() {
        std::vector<TRow> rows;
        TGridNode* root = form->trgGroups->RootNode();
        for (int i = 0; root && i < root->Count(); ++i) {
            auto* node = dynamic_cast<TGroupNode*>(root->Items(i));
            if (node) rows.push_back({node->Text.toStdString(), node->Locked});
        }
        return rows;
    }

    ComPtr<TConstEditorDouble> editor{new TConstEditorDouble};
    std::unique_ptr<TUserRolesAndConstsForm> form;
    test::TAppErrors errors;
    // "user" belongs to the group of all users and to the administrators' role (locked).
    const std::vector<TRow> kUsersRows = {{"Все пользователи > Пользователи", false},
                                          {"Администраторы > Пользователи", true}};
};

TEST_F(UserRolesAndConstsKva, AnAdministratorSeesAnotherUsersGroupsAndRolesWithTheLockedMark) {
    TUserRolesAndConstsForm& f = Viewer(admin_, true);
    f.Init(kernel.Get());
    EXPECT_EQ(f.CurrentUser(), 30) << "the logged-in user first";
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Администратор");
    EXPECT_EQ(f.trgGroups->RootNode()->GetCaption().toStdString(), "Администратор") << "the user's login";

    f.LoadUser(40);
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Пользователь");
    EXPECT_EQ(Rows(), kUsersRows) << "the group and the role, with their paths; the locked flag of request 1";
}

TEST_F(UserRolesAndConstsKva, AnUnknownIdIsARowOfItsOwnAndANodeOfAnotherTypeIsNone) {
    // Among the user's groups an id that names no node and a folder.
    SetGroups(40, {20, 987654, 100, 21});
    TUserRolesAndConstsForm& f = Viewer(admin_, false);
    f.Init(kernel.Get());
    f.LoadUser(40);
    SetGroups(40, {20, 21});
    EXPECT_EQ(Rows(), (std::vector<TRow>{kUsersRows[0], {"узел не найден [id:987654]", true}, kUsersRows[1]}));
    TGridNode* root = f.trgGroups->RootNode();
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(dynamic_cast<TGroupNode*>(root->Items(1))->ImageIndex(), 15);
}

TEST_F(UserRolesAndConstsKva, AnotherUserIsPickedInTheNodePickerAndACancelReloadsTheShownOne) {
    TUserRolesAndConstsForm& f = Viewer(admin_, true);
    f.Init(kernel.Get());
    ASSERT_EQ(f.CurrentUser(), 30);
    const TPickerSeen picked = Pick([&] { f.btnSelectUser->click(); }, 40);
    ASSERT_TRUE(picked.shown) << "no modal picker";
    EXPECT_EQ(picked.types, (std::vector<int32_t>{3, 4, 57})) << "users, groups and roles";
    EXPECT_EQ(picked.start, 30) << "the picker starts at the shown user";
    EXPECT_TRUE(picked.okEnabled);
    EXPECT_EQ(f.CurrentUser(), 40);
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Пользователь");
    EXPECT_EQ(f.trgGroups->RootNode()->GetCaption().toStdString(), "Пользователь");
    EXPECT_EQ(Rows(), kUsersRows);
    EXPECT_EQ(editor->flags.size(), 4u) << "the constants page rebuilt for the picked user";

    // Meanwhile the group of all users is locked: the cancelled pick shows it, reloaded.
    SetLocked(20, true);
    const TPickerSeen cancelled = Pick([&] { f.btnSelectUser->click(); }, 0);
    SetLocked(20, false);
    ASSERT_TRUE(cancelled.shown);
    EXPECT_EQ(cancelled.start, 40) << "the picker starts at the shown user";
    EXPECT_EQ(f.CurrentUser(), 40) << "a cancel keeps the shown user";
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Пользователь");
    EXPECT_EQ(Rows(), (std::vector<TRow>{{kUsersRows[0].caption, true}, kUsersRows[1]})) << "reloaded";
    EXPECT_EQ(editor->flags.size(), 6u) << "and the constants page rebuilt";
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(UserRolesAndConstsKva, TheConstantsPageEmbedsTheOutsideEditorOrIsHidden) {
    TUserRolesAndConstsForm& f = Viewer(admin_, true);
    f.Init(kernel.Get());
    f.LoadUser(40);
    EXPECT_EQ(f.Pages->currentWidget(), f.ConstsTab);
    ASSERT_TRUE(editor->control);
    EXPECT_EQ(editor->control->parentWidget(), f.ConstsTab) << "placed on the page";
    EXPECT_EQ(editor->flags, (std::vector<bool>{false, true, false, true})) << "once per shown user";
    EXPECT_TRUE(f.Pages->isTabVisible(f.Pages->indexOf(f.ConstsTab)));

    form.reset();
    module->Done();
    TUserRolesAndConstsForm& without = Viewer(admin_, false);
    without.Init(kernel.Get());
    EXPECT_FALSE(without.Pages->isTabVisible(without.Pages->indexOf(without.ConstsTab)))
        << "a missing component hides its tab";
}

// The roles grid: whole rows selected, the column sizable, rows 16 pixels whatever the font, and
// its one column as wide as the grid's client area, after a resize and when the rows are made.
TEST_F(UserRolesAndConstsKva, TheRolesGridHasRowsOfSixteenPixelsAndItsColumnFillsIt) {
    TUserRolesAndConstsForm& f = Viewer(admin_, false);
    f.Init(kernel.Get());
    f.LoadUser(40);
    TTreeGrid* grid = f.trgGroups;
    EXPECT_TRUE(grid->Options() & goRowSelect);
    EXPECT_TRUE(grid->Options() & goColSizing);
    QFont large = grid->font();
    large.setPixelSize(30);
    grid->setFont(large);
    f.show();
    f.Pages->setCurrentWidget(f.RolesTab);
    QCoreApplication::processEvents();
    ASSERT_GT(grid->Model().RowCount(), 1);
    for (int row = 0; row < grid->Model().RowCount(); ++row) EXPECT_EQ(grid->CellRect(0, row).height(), 16) << row;
    const int before = grid->viewport()->width();
    EXPECT_EQ(grid->Model().GetColWidths(0), before) << "laid out";
    f.resize(f.width() + 150, f.height());
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->viewport()->width(), before + 150);
    EXPECT_EQ(grid->Model().GetColWidths(0), before + 150) << "after a resize";
    grid->Model().SetColWidths(0, 50);  // sized by the user
    f.LoadUser(30);
    EXPECT_EQ(grid->Model().GetColWidths(0), before + 150) << "the rows made again for another user";
}

TEST_F(UserRolesAndConstsKva, AUserMayViewHisOwnRolesOnly) {
    ComPtr<IKivoraSession> user = ComPtr<IKivoraSession>::Attach(
        test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword));
    ASSERT_TRUE(user);
    TUserRolesAndConstsForm& f = Viewer(user.Get(), false);
    f.Init(kernel.Get());
    EXPECT_EQ(f.CurrentUser(), 40);
    try {
        f.LoadUser(30);
        ADD_FAILURE() << "another user's roles are refused";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Операция доступна только администраторам"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(f.CurrentUser(), 40) << "the shown user stays";
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Пользователь");
    form.reset();
    user->Close();
}

}  // namespace
}  // namespace kiv
