/*
 * Checks how a TTopLevelForm is built from registered resources and how it finds a host: a tab in
 * the first container among the screen's forms, a container made by the factory, or a
 * TTopLevelFormWindow of its own. The fixture registers the resource builders once, then gives
 * each test a fresh kernel and no factory. Tests may leave windows open, because TearDown deletes
 * the remaining top-level widgets; otherwise a leftover container would dock the next test's
 * forms.
 */
#include "rtl/gui/forms/TopLevelForm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include "../../../QtTestApp.h"
#include "../../intf/InterfaceTable.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "../support/FormsFixture.h"

namespace kiv {

// A descendant with a resource of its own: an edit and a grid.
class TEditForm : public TTopLevelForm {
    Q_OBJECT
public:
    // The class is passed as an argument because a virtual call in the base constructor would not
    // yet see the descendant. The base constructor runs the resource builders, so by the time this
    // body runs the children exist and can be looked up by name.
    explicit TEditForm(QWidget* owner = nullptr, const QMetaObject* cls = &staticMetaObject)
        : TTopLevelForm(owner, cls) {
        edit = findChild<QLineEdit*>("edit");
        grid = findChild<TGrid*>("grid");
    }
    QLineEdit* edit = nullptr;
    TGrid* grid = nullptr;
    bool allowClose = true;
    // Lets a test refuse closing, whether it is asked through the form or through its window.
    bool CloseQuery() override { return allowClose; }
};

// A descendant of that with a resource that adds to its ancestor's.
class TDerivedEditForm : public TEditForm {
    Q_OBJECT
public:
    // Hands its own meta-object through TEditForm, so the builders of both classes run before
    // TEditForm looks up its children.
    explicit TDerivedEditForm(QWidget* owner = nullptr) : TEditForm(owner, &staticMetaObject) {}
};

// A descendant with no resource anywhere in its line.
class TBareForm : public TTopLevelForm {
    Q_OBJECT
public:
    // With skip set, the missing resource is tolerated and the form is made without children;
    // otherwise construction throws.
    explicit TBareForm(QWidget* owner = nullptr, bool skip = false) : TTopLevelForm(owner, &staticMetaObject, skip) {}
};

// Holds a form by a published reference, as an owner's field.
class TOwner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* Designer MEMBER Designer)
public:
    // Filled and cleared through the property system when a child form takes or drops the name
    // "Designer".
    QObject* Designer = nullptr;
};

namespace {

using test::TContainerWindow;

class TopLevelFormTest : public ::testing::Test {
protected:
    // Builders are registered per class and run later, whenever a form of that class is
    // constructed, so once for the suite is enough.
    static void SetUpTestSuite() {
        kiv::testing::App();
        RegisterFormResource(TEditForm::staticMetaObject, [](TTopLevelForm* form) {
            form->resize(320, 200);
            form->SetCaption("Правка");
            auto* edit = new QLineEdit(form);
            edit->setObjectName("edit");
            edit->setGeometry(0, 0, 200, 24);
            auto* grid = new TGrid(form);
            grid->setObjectName("grid");
            grid->setGeometry(0, 30, 300, 160);
            // 200 rows cannot fit in a grid 160 pixels high, which leaves the scrolling tests room
            // to move.
            grid->Model().SetRowCount(200);
        });
        RegisterFormResource(TDerivedEditForm::staticMetaObject, [](TTopLevelForm* form) {
            // Runs after the ancestor's: its edit is there already.
            form->findChild<QLineEdit*>("edit")->setText("от предка");
            form->SetCaption("Наследник");
        });
    }
    void SetUp() override {
        QuorvelKernel = kernel;
        TopLevelFormContainerFactory = nullptr;
    }
    // The widgets go first and the kernel last, so forms being destroyed still find the kernel in
    // place.
    void TearDown() override {
        TopLevelFormContainerFactory = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        QApplication::processEvents();
        QuorvelKernel = nullptr;
    }
    // Null for a docked form, whose parent is not such a window, and also for a form without a
    // parent.
    static TTopLevelFormWindow* FrameOf(QWidget* form) {
        return qobject_cast<TTopLevelFormWindow*>(form->parentWidget());
    }

    // gtest builds a new fixture object for each test, so the icon requests recorded in the kernel
    // do not carry over.
    ComPtr<test::TFormsKernel> kernel{new test::TFormsKernel};
};

// The hosts' interfaces keep their identities and their operations.
TEST(TopLevelFormInterfaces, EveryInterfaceHasItsIdentityAndOperationCount) {
    using test::Row;
    // COM callers find an interface by its GUID and call operations by their position, so a
    // changed identity or operation count would break the agreement with its users.
    test::ExpectRows({
        Row<ITopLevelFormContainer, IUnknown>("ITopLevelFormContainer", 4, "{0B657C18-AA5A-4D84-BDEE-42A9E7235148}", 4),
        Row<IRestorableTopLevelForm, IUnknown>("IRestorableTopLevelForm", 1, "{578AB88F-2E88-4E03-8A20-87E1B5167041}",
                                               1),
        Row<ITopLevelFormRestorer, IUnknown>("ITopLevelFormRestorer", 1, "{DFCD0A4F-1BDD-4BDE-8A0E-F9624BE9EC39}", 1),
        Row<IStatusBarTextProvider, IUnknown>("IStatusBarTextProvider", 1, "{6A0ACFC2-2022-47DD-A784-089C809031D2}", 1),
        Row<ITopLevelFormWithNode, IUnknown>("ITopLevelFormWithNode", 1, "{CDF94970-7DD5-4F67-8D00-A5FC3CBD9A49}", 1),
    });
}

TEST_F(TopLevelFormTest, TheFirstContainerAmongTheFormsDocksTheForm) {
    auto* other = new QWidget;  // an ordinary window, made first
    RegisterScreenForm(other);
    auto* container = new TContainerWindow;
    auto* second = new TContainerWindow;
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    EXPECT_EQ(container->tabs->count(), 1);
    EXPECT_EQ(container->tabs->widget(0), form);
    EXPECT_EQ(second->tabs->count(), 0);
    EXPECT_EQ(FrameOf(form), nullptr);
    // Being the container's tab is not enough: the container has not been shown or activated.
    EXPECT_FALSE(form->IsActiveForm()) << "the container is not the active window";

    // Closing a docked form is passed on to its container, which records the form here.
    form->Close();
    ASSERT_EQ(container->closed.size(), 1u);
    EXPECT_EQ(container->closed[0], form);
}

TEST_F(TopLevelFormTest, WithoutAContainerTheFactoryMakesOne) {
    // Static so that the lambda can reach them without a capture, and set by hand below because
    // statics keep their values if the test is repeated in one process.
    static TContainerWindow* made = nullptr;
    static int calls = 0;
    made = nullptr;
    calls = 0;
    TopLevelFormContainerFactory = [] {
        ++calls;
        made = new TContainerWindow;
        return ComPtr<ITopLevelFormContainer>(static_cast<ITopLevelFormContainer*>(made));
    };
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    EXPECT_EQ(calls, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->tabs->widget(0), form);
    // The next form finds that window among the screen's forms.
    TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(made->tabs->count(), 2);
}

TEST_F(TopLevelFormTest, WithNeitherTheFormGetsAWindowOfItsOwn) {
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    TTopLevelFormWindow* window = FrameOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Form(), form);
    EXPECT_EQ(window->windowTitle(), "Правка");
    EXPECT_EQ(window->windowTitle(), form->GetFullCaption());
    // Creating the form prepares its window but does not show it; that waits for Show on the form.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(form->IsActiveForm());

    form->Show();
    EXPECT_TRUE(window->isVisible());
    form->SetCaption("Другое");
    EXPECT_EQ(window->windowTitle(), "Другое") << "a caption change shows at once";

    // A second form in the same window is a programming error.
    TEditForm other;
    EXPECT_THROW(window->Init(&other), EAssertionFailed);
}

TEST_F(TopLevelFormTest, ResourcesAreBuiltForTheClassAndItsAncestors) {
    // The base class itself needs no resource: it gets 800 by 600 and no children, the same size
    // as a descendant that skips its resource.
    TTopLevelForm plain;
    EXPECT_EQ(plain.size(), QSize(800, 600));
    EXPECT_TRUE(plain.children().isEmpty());
    TBareForm skipped(nullptr, true);
    EXPECT_EQ(skipped.size(), QSize(800, 600));

    TEditForm edit;
    EXPECT_EQ(edit.size(), QSize(320, 200));
    ASSERT_NE(edit.edit, nullptr);
    EXPECT_EQ(edit.edit->text(), "");

    // Ancestor first, then descendant: the derived builder finds the edit already made and fills
    // it, and its caption replaces "Правка".
    TDerivedEditForm derived;
    ASSERT_NE(derived.edit, nullptr);
    EXPECT_EQ(derived.edit->text(), "от предка");
    EXPECT_EQ(derived.Caption(), "Наследник");

    try {
        TBareForm bare;
        ADD_FAILURE() << "a descendant without a resource was made";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), "Resource TBareForm not found");
    }
}

TEST_F(TopLevelFormTest, TheIconIsTakenWhenTheNativeWindowIsMade) {
    auto* form = new TEditForm;
    form->SetImageIndex(12);
    auto* window = new TTopLevelFormWindow;
    window->Init(form);
    EXPECT_TRUE(kernel->images->askedIcons.empty()) << "no native window yet";
    form->Show();
    // One native window asks for the icon twice, both times with the form's image index, and
    // nothing is asked before Show.
    EXPECT_EQ(kernel->images->askedIcons, (std::vector<int32_t>{12, 12}));
    EXPECT_FALSE(window->windowIcon().isNull());

    form->SetImageIndex(40);
    EXPECT_EQ(kernel->images->askedIcons.size(), 2u) << "a changed index waits for a new native window";
    // New window flags make the native window again.
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    window->show();
    EXPECT_EQ(kernel->images->askedIcons.back(), 40);

    auto* noIcon = new TEditForm;
    kernel->images->askedIcons.clear();
    auto* plainWindow = new TTopLevelFormWindow;
    plainWindow->Init(noIcon);
    noIcon->Show();
    EXPECT_TRUE(kernel->images->askedIcons.empty());
    // Without an image index no icon is requested, so the window reports either the application's
    // icon, recognised by an equal cache key, or none.
    EXPECT_TRUE(plainWindow->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey() ||
                plainWindow->windowIcon().isNull());
}

TEST_F(TopLevelFormTest, ARefusedCloseQueryKeepsWindowAndForm) {
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    // A QPointer turns null when its object is destroyed, so the test can ask about the window and
    // the form after closing without touching freed memory.
    QPointer<TTopLevelFormWindow> window = FrameOf(form);
    QPointer<TEditForm> alive = form;
    form->Show();
    form->allowClose = false;
    EXPECT_FALSE(window->close());
    QApplication::processEvents();
    ASSERT_TRUE(window);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(window->isVisible());

    form->allowClose = true;
    form->Close();
    // Objects released with deleteLater wait for a DeferredDelete event. processEvents called
    // outside a running event loop does not deliver it, so it is sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "a closed window frees itself";
    EXPECT_FALSE(alive) << "and its form";
}

TEST_F(TopLevelFormTest, AFreedActiveControlIsForgotten) {
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    auto* spare = new QLineEdit(form);
    form->SetActiveControl(spare);
    EXPECT_EQ(form->ActiveControl(), spare);
    // The control dies while it is still the form's active one, so the form must drop the pointer
    // by itself before Show uses it.
    delete spare;
    EXPECT_EQ(form->ActiveControl(), nullptr);
    form->Show();  // touches nothing freed
    EXPECT_EQ(form->ActiveControl(), nullptr);

    form->SetActiveControl(form->edit);
    form->Show();
    FrameOf(form)->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(form->ActiveControl(), form->edit);
}

TEST_F(TopLevelFormTest, IsActiveFormOnlyInsideAnActiveHost) {
    TEditForm loose;
    EXPECT_FALSE(loose.IsActiveForm());

    auto* container = new TContainerWindow;
    TEditForm* docked = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    container->show();
    container->activateWindow();
    // activateWindow only asks the window system, which may answer late or not at all; this sets
    // Qt's own record of the active window at once.
    QApplication::setActiveWindow(container);
    EXPECT_TRUE(docked->IsActiveForm());
    TEditForm* second = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    EXPECT_FALSE(second->IsActiveForm()) << "not the container's active tab";
}

TEST_F(TopLevelFormTest, NamesMustBeIdentifiersAndSetTheOwnersField) {
    TOwner owner;
    // The owner is also the parent, so it deletes the form at the end of the test.
    auto* form = new TEditForm(&owner);
    try {
        // Not an identifier on two counts: it starts with a digit and contains a space.
        form->SetName("1 форма");
        ADD_FAILURE() << "an invalid name was taken";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "''1 форма'' is not a valid component name");
    }
    form->SetName("Designer");
    EXPECT_EQ(form->objectName(), "Designer");
    EXPECT_EQ(owner.Designer, form);
    // TOwner has no property called "Other", so the new name fills nothing while the field for the
    // old one is reset.
    form->SetName("Other");
    EXPECT_EQ(owner.Designer, nullptr) << "the old name's field is cleared";
    // The empty name is accepted although it is not an identifier; it leaves the form unnamed.
    form->SetName("");
    EXPECT_EQ(form->objectName(), "");
}

// The same object moves from its own window into a tab and back, state and all.
TEST_F(TopLevelFormTest, MovingBetweenHostsKeepsTheSameObject) {
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    QPointer<TTopLevelFormWindow> sdi = FrameOf(form);
    form->Show();
    // Text, cursor position and scroll position are set to values a newly built form would not
    // have, so a form rebuilt during a move would show up in the comparisons below.
    form->edit->setText("черновик");
    form->edit->setCursorPosition(3);
    form->grid->SetTopRow(50);
    const int scroll = form->grid->verticalScrollBar()->value();

    auto* container = new TContainerWindow;
    container->AddTopLevelForm(form);
    // The abandoned window reacts while events are processed, and its deletion is then delivered
    // separately.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sdi) << "the window it left closed itself";
    EXPECT_EQ(container->tabs->widget(0), form);

    auto* window = new TTopLevelFormWindow;
    // Init takes the form over from the container, whose tab disappears without an explicit
    // removal.
    window->Init(form);
    form->Show();
    QApplication::processEvents();
    EXPECT_EQ(window->Form(), form);
    EXPECT_EQ(container->tabs->count(), 0);
    EXPECT_EQ(form->edit->text(), "черновик");
    EXPECT_EQ(form->edit->cursorPosition(), 3);
    EXPECT_EQ(form->grid->TopRow(), 50);
    EXPECT_EQ(form->grid->verticalScrollBar()->value(), scroll);

    QPointer<TTopLevelFormWindow> frame = window;
    delete form;
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame) << "a window whose form is freed closes itself";
}

TEST_F(TopLevelFormTest, TheWheelReachesTheControlUnderThePointer) {
    TEditForm* form = TTopLevelForm::CreateAsTopLevelForm<TEditForm>();
    TTopLevelFormWindow* window = FrameOf(form);
    form->Show();
    window->activateWindow();
    // Focus is put in the edit on purpose: the wheel must act on the grid under the pointer, not
    // on the control that has the focus.
    form->edit->setFocus();
    QApplication::processEvents();
    const int before = form->grid->TopRow();
    // The point (100, 80) lies inside the grid's 300 by 160 area.
    const QPoint overGrid = form->grid->mapToGlobal(QPoint(100, 80));
    QCursor::setPos(overGrid);
    // The wheel arrives at the window, as when the focused edit passes it on.
    QWheelEvent e(window->mapFromGlobal(QPointF(overGrid)), QPointF(overGrid), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &e);
    EXPECT_GT(form->grid->TopRow(), before);
}

}  // namespace
}  // namespace kiv

#include "TopLevelFormTest.moc"
