// The designer as a new user meets it: the program's kernel over kva with the build-up demo loads
// the module's library, whose design command on "Наработка оборудования" opens the window with
// the node's tab; Ctrl+S stores the page's change and a fresh read from kva holds it; closing
// follows the three answers of the save question; the window's toolbar of buildup.ini offers
// "Создание таблиц по наработке", whose button opens the wizard for the node. The window lives
// in the loaded library, so the test reaches it by its widgets only.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "../../../kiv/KvaProgramSuite.h"
#include "modules/buildup/settings/Bp_Types.h"

namespace kiv {
namespace {

constexpr double kPlain = 17021, kWithMovements = 17022, kInOut = 17006;
constexpr int32_t kBuildUpType = 17;

void DeletePosted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The open designer window of the loaded library; nil when none is shown.
QWidget* ShownDesigner() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "buildup::TBpParametersForm") return w;
    return nullptr;
}

// The page's button with that text, on the current tab's page.
QToolButton* PageButton(QWidget* form, const QString& text) {
    for (QToolButton* b : form->findChildren<QToolButton*>())
        if (b->isVisible() && b->text() == text && !b->defaultAction()) return b;
    return nullptr;
}

// Presses the button of the modal window that opens next (empty: rejects it) and records its
// title and text.
void AnswerNextModal(const QString& press, QStringList& seen) {
    QTimer::singleShot(0, [press, &seen] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        seen << (box ? box->text() : modal->windowTitle());
        if (box)
            for (QAbstractButton* b : box->buttons())
                if (!press.isEmpty() && b->text() == press) return b->click();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
}

class DesignerKva : public test::KvaProgramSuite {
protected:
    static void SetUpTestSuite() { StartProgramSuite({"--demo-buildup"}); }
    void SetUp() override {
        testing::App();
        // The demo's settings are the administrator's to change.
        LogIn("admin", kva::test::kAdminPassword);
    }
    void TearDown() override {
        // The window goes with the module, which goes with the kernel.
        test::KvaProgramSuite::TearDown();
        DeletePosted();
    }
    QWidget* Design(double node, const char* name) {
        ComPtr<INodeAction> action;
        kernel->GetModule("buildup", INodeAction::IID, reinterpret_cast<void**>(action.Put()));
        EXPECT_TRUE(action);
        if (!action) return nullptr;
        const ComPtr<IError> error = action->Invoke(2051, TNodeDescriptor{node, kBuildUpType, name, "", 0}, {}, 0);
        EXPECT_FALSE(error) << (error ? error->GetMessage() : "");
        QWidget* form = ShownDesigner();
        if (form) {
            form->activateWindow();
            QApplication::setActiveWindow(form);
            (void)QTest::qWaitForWindowActive(form);
        }
        return form;
    }
    // The node's settings as a fresh read from kva has them.
    std::unique_ptr<buildup::TBpParameters> Stored(double node) {
        auto s = std::make_unique<buildup::TBpParameters>();
        s->FKernel = ComPtr<IKivoraKernel>(kernel.Get());
        s->BuildUpNodeID = node;
        s->LoadParameters();
        return s;
    }
    std::string Caption(double node) {
        const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
        TKivNodeInfo info;
        EXPECT_TRUE(tree && tree->GetNodeInfo(node, info, 1));
        return info.NodePath + "/" + info.Text + " - Настройка";
    }
};

TEST_F(DesignerKva, TheDesignCommandOpensTheNodesTabAndCtrlSStoresItsChange) {
    ASSERT_EQ(Stored(kPlain)->FInOutTableID, kInOut);
    QWidget* form = Design(kPlain, "Наработка оборудования");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle().toStdString(), Caption(kPlain));
    auto* tabs = form->findChild<QTabBar*>("Tabs");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Наработка оборудования");
    EXPECT_EQ(Design(kPlain, "Наработка оборудования"), form) << "one window, the node's tab only selected";
    EXPECT_EQ(tabs->count(), 1);

    auto* save = form->findChild<QAction*>("action_save");
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    // The user clears the events table: the page is modified and Save is offered.
    QToolButton* clear = PageButton(form, "Х");
    ASSERT_TRUE(clear);
    clear->click();
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(save->isEnabled()) << "saved";
    const auto stored = Stored(kPlain);
    EXPECT_EQ(stored->FInOutTableID, 0);
    for (int32_t i = 0; i < stored->FieldLinksList.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored->FieldLinksList.GetItem(i).IDFieldTable, 0);
    }
}

TEST_F(DesignerKva, ClosingTheWindowFollowsTheThreeAnswers) {
    struct Case {
        QString press;
        bool closes;
        double inOutAfter;
    };
    // Cancel keeps the window and the change; "Не сохранять" closes and drops it; "Сохранить"
    // closes and stores it.
    const Case cases[] = {{"", false, kInOut}, {"Не сохранять", true, kInOut}, {"Сохранить", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        QPointer<QWidget> form = Design(kWithMovements, "Наработка с перемещениями");
        ASSERT_TRUE(form);
        QToolButton* clear = PageButton(form, "Х");
        ASSERT_TRUE(clear);
        clear->click();
        QStringList seen;
        AnswerNextModal(c.press, seen);
        form->close();
        DeletePosted();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].startsWith("Сохранить изменения в \"")) << seen[0].toStdString();
        EXPECT_EQ(form.isNull(), c.closes);
        EXPECT_EQ(Stored(kWithMovements)->FInOutTableID, c.inOutAfter);
    }
}

TEST_F(DesignerKva, TheToolbarOfTheIniOffersTheWizardAndItsButtonOpensIt) {
    QWidget* form = Design(kPlain, "Наработка оборудования");
    ASSERT_TRUE(form);
    // The button of the toolbar buildup_designer of buildup.ini.
    QWidget* wizard = nullptr;
    for (QToolBar* bar : form->findChildren<QToolBar*>())
        for (QAction* item : bar->actions())
            if (item->text() == "Создание таблиц по наработке") wizard = bar->widgetForAction(item);
    ASSERT_TRUE(qobject_cast<QToolButton*>(wizard));
    EXPECT_TRUE(wizard->isVisible());
    QStringList seen;
    AnswerNextModal("", seen);
    static_cast<QToolButton*>(wizard)->click();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], "Создание таблиц и форм по наработке для \"Наработка оборудования\"");
}

}  // namespace
}  // namespace kiv
