// The user roles and constants viewer against kva: the roles of the shown user with their paths
// and locked marks, another user shown to an administrator and refused to a user, and the
// constants page with the component "consts_editor" present and missing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <string>
#include <vector>

#include "../../agent/KvaProcess.h"
#include "AdminViewsSuite.h"
#include "AppErrors.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/tree/TreeModule.h"
#include "kiv/tree/UserRolesAndConsts.h"
#include "rtl/core/Users.h"
#include "rtl/gui/TreeGrid.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {
namespace {

// Checks the role path text on its own, then drives the viewer form against a live kva as an
// administrator and as a plain user. The fixture locks a role once for the suite; each test builds
// a kernel, module and form through Viewer, calls Init to show the logged-in user, and switches
// with LoadUser. An editor double stands in the kernel's components and records what the form
// passes to it. Viewer must come before Init, because Init works on the kernel prepared there.
TEST(GetCoolPath, TheNameThenThePathFromTheLastSegmentUp) {
    // Segments are reversed and a leading slash adds no empty one, so "/A/B" with "N" gives "N > B
    // > A". A non-empty name is followed by the separator even when the path has no segments,
    // while an empty name brings no separator.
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
    // The page that shows the label may delete it with itself; the QPointer then turns null and
    // the next call makes a new label.
    QWidget* GetControl() override {
        if (!control) control = new QLabel("constants");
        return control;
    }
    void SetConstants(const std::vector<TConstEntry>& constants, bool flag) override {
        for (const TConstEntry& c : constants) names.push_back(c.name);
        flags.push_back(flag);
    }
    // Shares one list with SetConstants, so the list keeps the order in which the two calls
    // arrive.
    void SetReadOnly(bool value) override { flags.push_back(value); }
    void CreateEditor(IConstEditor** editor) override {
        *editor = this;
        // The double is factory and editor in one, so the caller gets a counted reference to this
        // same object.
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
    void Release() override { form.reset(); }
    // The viewer over that session, not yet initialised.
    TUserRolesAndConstsForm& Viewer(IKivoraSession* session, bool withEditor) {
        MakeKernel(session);
        // The component has to be in place before the form's Init; without it the constants tab is
        // hidden.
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
    // Reads the root's direct children only; a missing root gives an empty list, and nodes that
    // are not group nodes are skipped.
    std::vector<TRow> Rows() {
        std::vector<TRow> rows;
        TGridNode* root = form->trgGroups->RootNode();
        for (int i = 0; root && i < root->Count(); ++i) {
            auto* node = dynamic_cast<TGroupNode*>(root->Items(i));
            if (node) rows.push_back({node->Text.toStdString(), node->Locked});
        }
        return rows;
    }

    // Declared before the form, so it is destroyed after it and outlives the form's use of it.
    ComPtr<TConstEditorDouble> editor{new TConstEditorDouble};
    std::unique_ptr<TUserRolesAndConstsForm> form;
};

TEST_F(UserRolesAndConstsKva, AnAdministratorSeesAnotherUsersRolesAndTheLockedMark) {
    TUserRolesAndConstsForm& f = Viewer(admin_, true);
    f.Init(kernel.Get());
    EXPECT_EQ(f.CurrentUser(), 30) << "the logged-in user first";
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Администратор");
    EXPECT_EQ(f.trgGroups->RootNode()->GetCaption().toStdString(), "Администратор") << "the user's login";

    f.LoadUser(40);
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Пользователь");
    // The role's name comes first and its folder after it, the order GetCoolPath produces.
    EXPECT_EQ(Rows(), (std::vector<TRow>{{"Администраторы > Пользователи", true}}))
        << "roles only, with their path; the locked flag of request 1";
}

TEST_F(UserRolesAndConstsKva, TheConstantsPageEmbedsTheOutsideEditorOrIsHidden) {
    TUserRolesAndConstsForm& f = Viewer(admin_, true);
    f.Init(kernel.Get());
    f.LoadUser(40);
    EXPECT_EQ(f.Pages->currentWidget(), f.ConstsTab);
    ASSERT_TRUE(editor->control);
    EXPECT_EQ(editor->control->parentWidget(), f.ConstsTab) << "placed on the page";
    // Init shows user 30 and LoadUser shows user 40; each adds the pair false, true, which makes
    // four entries.
    EXPECT_EQ(editor->flags, (std::vector<bool>{false, true, false, true})) << "once per shown user";
    EXPECT_TRUE(f.Pages->isTabVisible(f.Pages->indexOf(f.ConstsTab)));

    // The form goes before the module is shut down, and both before Viewer sets up the kernel and
    // module again.
    form.reset();
    module->Done();
    TUserRolesAndConstsForm& without = Viewer(admin_, false);
    without.Init(kernel.Get());
    EXPECT_FALSE(without.Pages->isTabVisible(without.Pages->indexOf(without.ConstsTab)))
        << "a missing component hides its tab";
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
        // ADD_FAILURE does not throw, so if LoadUser succeeds the failure is recorded and the
        // checks after the catch still run.
        ADD_FAILURE() << "another user's roles are refused";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Операция доступна только администраторам"), std::string::npos)
            << e.what();
    }
    // The refusal must leave the form as Init filled it: user 40 and the matching title.
    EXPECT_EQ(f.CurrentUser(), 40) << "the shown user stays";
    EXPECT_EQ(f.Title().toStdString(), "Роли и константы пользователя Пользователь");
    // The form is dropped while its session is still open; the session is closed only afterwards.
    form.reset();
    user->Close();
}

}  // namespace
}  // namespace kiv
