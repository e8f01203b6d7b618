#include "rtl/core/expr/ExpEditorForm.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QTest>

#include "../../../support/GoldenBytes.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "../../tools/TempLog.h"
#include "EditorFakes.h"
#include "rtl/core/expr/ExpEditorInspected.h"
#include "rtl/core/expr/UniParser.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/ObjectInspector.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {
namespace {

// Keeps the last written block in memory and gives it back on the next read. The counters let a
// test prove that one window makes one read and one write; the widget and the double argument are
// ignored.
class TFakeConfig : public TImplements<TInterfacedObject, IDialogConfiguration> {
public:
    std::vector<uint8_t> stored;
    int reads = 0, writes = 0;
    void GetDialogMetrics(QWidget*, std::vector<uint8_t>& data, double) override {
        ++reads;
        // Before a test fills it, stored is empty, and the window then gets empty data: that is
        // how the "nothing stored" case arises.
        data = stored;
    }
    void SetDialogMetrics(QWidget*, const std::vector<uint8_t>& data, double) override {
        ++writes;
        stored = data;
    }
};

// An inspector that only records what the window asks of it.
class TRecordingInspector : public TImplements<TInterfacedObject, IObjectInspector> {
public:
    // The inspector owns this widget as a plain member, so the window must not still be its parent
    // when it is destroyed: Qt would then delete a child that was never allocated on its own.
    QWidget control;
    int objectsSet = 0;
    // Not owned. The test reads it after the window is gone, and a null there shows that the
    // window signed itself off.
    IObjectInspectorHost* host = nullptr;
    QWidget* GetControl() override { return &control; }
    void SetHost(IObjectInspectorHost* h) override { host = h; }
    void SetImages(QObject*) override {}
    // Counts emptying calls as well as filling ones, because the list itself is not looked at.
    void SetObjects(const std::vector<QObject*>&) override { ++objectsSet; }
    void UpdateValues() override {}
    void GetInspectedObjects(std::vector<QObject*>& objects) override { objects.clear(); }
    void EnumTextProperties(QObject*, ZvIntegerSet&, const TEnumTextCallback&) override {}
    void SelectProperty(const std::string&) override {}
    void SetDesigner(ICommonDesigner*) override {}
    void StoreConfiguration(TTaggedWriter&) override {}
    void LoadConfiguration(TTaggedReader&) override {}
    void EditProperty(const std::string&) override {}
    void ClearInspectedObjects() override {}
};
class TRecordingFactory : public TImplements<TInterfacedObject, IObjectInspectorFactory> {
public:
    // The factory holds on to the one inspector it hands out, so a test can still look at it after
    // the window has released its own reference.
    ComPtr<TRecordingInspector> made{new TRecordingInspector};
    void CreateObjectInspector(QWidget*, ComPtr<IObjectInspector>& inspector) override { inspector = made; }
    void RegisterStandardEditors(IPropertyEditorRegistrator*) override {}
};

// Looks at the first tag only: tag 1 carries the width as an integer, and a block that starts with
// something else gives -1.
int32_t StoredWidth(const std::vector<uint8_t>& data) {
    TMemoryTaggedReader reader(data.data(), data.size());
    return reader.NextTag() == 1 ? reader.GetInt() : -1;
}

class ExpEditorFormTest : public ::testing::Test, public EditorFixture {
protected:
    // Registers global constant 3 and both components the inspector depends on. They have to be in
    // the kernel before Open, since the window meets the kernel in Init.
    ExpEditorFormTest() {
        kernel->consts->consts[3].id = 3;
        kernel->consts->consts[3].data_type = 3;
        kernel->consts->consts[3].title = "Начало года";
        kernel->components["object_inspector"] = ComPtr<IUnknown>(CreateStandInObjectInspectorFactory());
        kernel->components["datamodel"] = ComPtr<IUnknown>(CreateStandInDatamodelFactory(nullptr));
        // Starting from an empty expression lets the tests address the items they add as 0, 1, 2.
        expression->Elements().Clear();
    }
    // A window over the fixture's expression, as its owner sets it up.
    std::unique_ptr<TExpEditorFrm> Open(ComPtr<IDialogConfiguration> config = nullptr) {
        auto form = std::make_unique<TExpEditorFrm>(nullptr, config);
        form->Init(kernel);
        // The window gets a bare pointer; the fixture keeps the expression and outlives the forms,
        // which are locals of the tests.
        form->Editor()->SetExpression(expression.get());
        form->AfterInit(0);
        return form;
    }
    // Moves the caret to the start of the item, then runs an edit that changes nothing. The empty
    // edit gives the window an edit end at which it can take up the item now at the caret.
    static void SelectItem(TExpEditorFrm& form, int index) {
        form.Editor()->SetCaret(index, 0);
        form.Editor()->BeginEdit();
        form.Editor()->EndEdit();
    }
};

TEST_F(ExpEditorFormTest, TheWindowItsActionsAndWhatAfterInitMakes) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Выражение");
    const struct {
        QAction* action;
        const char* caption;
        int image;
    } actions[] = {{form->action_ShowObjectInspector, "Инспектор объектов", 1001},
                   {form->action_ShowArgumentPanel, "Аргументы", 2450},
                   {form->action_SyncArgument, "Перейти", 3501}};
    // The caption doubles as tooltip, and the image number travels in the action's data, so the
    // icon can be checked both by number and by not being null.
    for (const auto& a : actions) {
        EXPECT_EQ(a.action->text().toStdString(), a.caption);
        EXPECT_EQ(a.action->toolTip().toStdString(), a.caption);
        EXPECT_EQ(a.action->data().toInt(), a.image);
        EXPECT_FALSE(a.action->icon().isNull());
    }
    EXPECT_EQ(form->Timer->interval(), 1000);
    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_EQ(form->applyBtn->text().toStdString(), "ОК");
    EXPECT_EQ(form->CancelBtn->text().toStdString(), "Отмена");
    EXPECT_EQ(form->InspectorPanel->windowTitle().toStdString(), "Инспектор объектов");
    EXPECT_FALSE(form->InspectorPanel->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(form->AddingArgsPanel->windowTitle().toStdString(), "Аргументы");
    // The inspector panel starts out docked on the right, which is why the table below holds the
    // three other sides only.
    EXPECT_EQ(TMultiDock::CurrentDock(form->InspectorPanel), form->RightDock);
    // The other sides' dock sites start empty and hidden, each beside its splitter, and leave the
    // whole space to the editor and the right side.
    const struct {
        TMultiDock* dock;
        TDkSplitter* splitter;
        TDockPosition position;
        int index;  // of the dock in its splitter
    } sides[] = {{form->LeftDock, form->LeftSplitter, dpxLeft, 0},
                 {form->TopDock, form->TopSplitter, dpxTop, 0},
                 {form->BottomDock, form->BottomSplitter, dpxBottom, 1}};
    // Left and top docks come first in their splitters, hence index 0, while the bottom dock
    // follows the content and has index 1. A swapped order would put a panel on the wrong side of
    // the editor. The null check has to stop the test, as the lines after it use the pointer.
    for (const auto& side : sides) {
        ASSERT_NE(side.dock, nullptr);
        EXPECT_EQ(side.dock->Position(), side.position);
        EXPECT_TRUE(side.dock->isHidden());
        EXPECT_TRUE(side.dock->findChildren<QDockWidget*>().isEmpty());
        EXPECT_EQ(side.splitter->indexOf(side.dock), side.index) << "the splitter borders the dock";
    }
    // The nesting runs from the left splitter through the right one to the editor panel, so space
    // the hidden left dock doesn't take goes to everything inside.
    EXPECT_TRUE(form->RightSplitter->isAncestorOf(form->EditorPanel));
    EXPECT_TRUE(form->LeftSplitter->isAncestorOf(form->RightSplitter));

    // The popup holds a separator and "Перейти" only; the toolbar sits in the menu dock.
    const QList<QAction*> popup = form->Editor()->PopupMenu()->actions();
    // A wrong size ends the test here, because the next lines index both entries.
    ASSERT_EQ(popup.size(), 2);
    EXPECT_TRUE(popup[0]->isSeparator());
    EXPECT_EQ(popup[1], form->action_SyncArgument);
    ASSERT_NE(form->Toolbar(), nullptr);
    EXPECT_EQ(form->Toolbar()->parentWidget(), form->MenuDock);
    EXPECT_FALSE(form->Toolbar()->isFloatable());
    EXPECT_EQ(form->Editor()->Highlighter(), form->ArgumentTree());
    EXPECT_EQ(form->ArgumentTree()->parentWidget(), form->AddingArgsPanel);
    // "Изменить..." of the argument items: the window's editor opens the argument dialog.
    EXPECT_TRUE(form->Editor()->ArgTuneDialogFactory());
    EXPECT_TRUE(form->Editor()->ConstantEditorFactory());

    // A second AfterInit refills the toolbar it has.
    QToolBar* toolbar = form->Toolbar();
    // The count is taken from the toolbar itself, not written as a number, so new buttons don't
    // break the test; a second AfterInit that appended instead of refilling would.
    const qsizetype entries = toolbar->actions().size();
    form->AfterInit(0);
    EXPECT_EQ(form->Toolbar(), toolbar);
    EXPECT_EQ(toolbar->actions().size(), entries);
    EXPECT_NE(form->GetPropertyRegistrator(), nullptr);
}

TEST_F(ExpEditorFormTest, TheRightSideWidthIsReadAndStoredThroughTheConfiguration) {
    const struct {
        const char* name;
        bool config;
        int32_t stored;  // -1: nothing stored
        int width;
    } cases[] = {{"no configuration", false, -1, TExpEditorFrm::kRightDockWidth},
                 {"nothing stored", true, -1, TExpEditorFrm::kRightDockWidth},
                 {"stored 0", true, 0, TExpEditorFrm::kRightDockWidth},
                 {"stored below 0", true, -4, TExpEditorFrm::kRightDockWidth},
                 {"stored 300", true, 300, 300}};
    // Each turn opens a window of its own. Stored 300 comes back as 300, while 0, -4, an empty
    // block and no configuration at all end in kRightDockWidth.
    for (const auto& c : cases) {
        ComPtr<TFakeConfig> config(new TFakeConfig);
        // In this table -1 means that nothing is written, so the rejection of negative widths has
        // to be shown with another value, -4.
        if (c.stored != -1) config->stored = WithTaggedWriter([&](TTaggedWriter& w) { w.PutInt(1, c.stored); });
        auto form = Open(c.config ? ComPtr<IDialogConfiguration>(config) : nullptr);
        form->show();
        // The dock gets its real width only when the layout has run, so the pending events are
        // worked off before measuring.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->RightDock->width(), c.width) << c.name;
        // The fake is made even in the case that doesn't pass it on; there both of its counters
        // must stay 0.
        EXPECT_EQ(config->reads, c.config ? 1 : 0) << c.name;
        // Both sizes add up to the splitter's width, so the right side ends at 280, a value that
        // differs from the widths the cases start with and can't be mistaken for them.
        form->RightSplitter->setSizes({form->RightSplitter->width() - 280, 280});
        // Leaving by reject is deliberate: the width is a matter of the window, not of the
        // expression, and is stored on cancel as well.
        form->reject();
        EXPECT_EQ(config->writes, c.config ? 1 : 0) << c.name;
        if (c.config) {
            EXPECT_EQ(StoredWidth(config->stored), 280) << c.name;
        }
    }
}

TEST_F(ExpEditorFormTest, WithoutItsComponentsTheWindowGoesOnWithoutInspector) {
    TempLog log;
    // The message about a missing component goes to the log, so the log is led into a temporary
    // directory where it can be read back.
    SetLogFileName(log.Dir() + "client.log");
    const char* missing[] = {"object_inspector", "datamodel"};
    for (const char* name : missing) {
        // Both components are registered anew in each turn, because the previous turn erased one
        // of them and this one must lack exactly the named component.
        kernel->components["object_inspector"] = ComPtr<IUnknown>(CreateStandInObjectInspectorFactory());
        kernel->components["datamodel"] = ComPtr<IUnknown>(CreateStandInDatamodelFactory(nullptr));
        kernel->components.erase(name);
        auto form = Open();
        EXPECT_EQ(form->Inspector(), nullptr) << name;
        EXPECT_EQ(form->GetPropertyRegistrator(), nullptr) << name;
        // The editor goes on working without an inspector: an item can be added and selected, and
        // only the inspected object stays null.
        form->Editor()->AddOperationItem(opPlus);
        SelectItem(*form, 0);
        EXPECT_EQ(form->Inspected(), nullptr) << name;
        const std::string written = TempLog::Read(log.Dir() + "client.log");
        // The searched text contains the component's name, so the message from the first turn
        // can't satisfy the second.
        EXPECT_NE(written.find(std::string("Компонент \"") + name + "\" не найден"), std::string::npos) << written;
    }
    // The log file name is set for the whole process and would otherwise go on pointing into this
    // test's temporary directory.
    SetLogFileName({});
}

TEST_F(ExpEditorFormTest, WithTheInspectorPanelHiddenTheInspectorIsNotTouched) {
    ComPtr<TRecordingFactory> factory(new TRecordingFactory);
    kernel->components["object_inspector"] = ComPtr<IUnknown>(static_cast<IObjectInspectorFactory*>(factory.Get()));
    auto form = Open();
    EXPECT_EQ(factory->made->host, form.get());
    EXPECT_EQ(form->InspectorPanel->widget(), &factory->made->control);
    form->show();
    form->Editor()->AddOperationItem(opPlus);
    SelectItem(*form, 0);
    // How many calls the visible panel causes is left open. It only has to be above 0, so that the
    // unchanged count after hiding means something.
    const int shown = factory->made->objectsSet;
    EXPECT_GT(shown, 0);
    form->InspectorPanel->hide();
    SelectItem(*form, 0);
    EXPECT_EQ(factory->made->objectsSet, shown);
    // The shown item leaving the document is let go of even so (the undo history may free it).
    ASSERT_NE(form->Inspected(), nullptr);
    form->Editor()->BeginEdit();
    form->Editor()->DeleteItem(0);
    form->Editor()->EndEdit();
    EXPECT_EQ(form->Inspected(), nullptr);
    // Exactly one more call, in spite of the hidden panel: without it the inspector would go on
    // pointing at an item that has left the document.
    EXPECT_EQ(factory->made->objectsSet, shown + 1);
    form->action_ShowObjectInspector->trigger();
    EXPECT_TRUE(form->InspectorPanel->isVisible());
    // The factory still holds the inspector here, so both checks below see what the window's
    // destructor left behind.
    form.reset();
    EXPECT_EQ(factory->made->host, nullptr) << "the inspector forgets the window";
    EXPECT_EQ(factory->made->control.parentWidget(), nullptr) << "its control is taken off the window";
}

// Double click in the tree, an operation changed in the stand-in's pick list, OK: the bytes of a
// golden file (KIV_WRITE_GOLDEN=1 writes it instead).
TEST_F(ExpEditorFormTest, AnArgumentAndAnOperationEditedInTheWindowStoreTheGoldenBytes) {
    auto form = Open();
    form->show();
    TExpressionEditorControl* editor = form->Editor();
    // Constant 3 is the one the fixture's constructor registered. The check after it makes sure
    // the tree found it before a double click is faked.
    form->ArgumentTree()->SelectGlobalConst(3);
    ASSERT_TRUE(form->ArgumentTree()->HasProperlySelection());
    // Emitting the signal directly replaces a mouse event; the new item shows that the window has
    // connected the tree to the editor.
    emit form->ArgumentTree()->nodeDoubleClicked();
    ASSERT_EQ(editor->ItemCount(), 1);
    auto* argument = dynamic_cast<TArgumentItem*>(editor->Item(0));
    ASSERT_NE(argument, nullptr);
    EXPECT_EQ(argument->GetGlobalConst(), 3);
    // With this and the next call the program reads: global constant, "equal", constant. These are
    // items 0 to 2, and the operation edited below is item 1.
    editor->AddOperationItem(opEqual);
    editor->AddConstantItem(3);
    ASSERT_EQ(editor->ItemCount(), 3);

    // The argument at the caret: "Перейти" is enabled.
    SelectItem(*form, 0);
    // Called by hand so that the result doesn't depend on when the window itself refreshes its
    // actions.
    form->RefreshActions();
    EXPECT_TRUE(form->action_SyncArgument->isEnabled());
    SelectItem(*form, 1);
    form->RefreshActions();
    EXPECT_FALSE(form->action_SyncArgument->isEnabled());

    auto* inspector = dynamic_cast<TStandInObjectInspector*>(form->Inspector());
    ASSERT_NE(inspector, nullptr);
    // Item 1 was selected last, so the window must now be showing the operation, not the argument.
    ASSERT_NE(qobject_cast<TInspectedOperation*>(form->Inspected()), nullptr);
    auto* operations = qobject_cast<QComboBox*>(inspector->ValueWidget("Operation"));
    ASSERT_NE(operations, nullptr);
    ASSERT_EQ(operations->count(), 13);
    EXPECT_EQ(operations->currentText().toStdString(), "Равно(=)");
    EXPECT_EQ(operations->itemText(4).toStdString(), "Меньше(<)");
    // Setting the index in code doesn't make a QComboBox emit activated, which it keeps for
    // choices by the user, so the signal is sent separately. Row 4 is "less", and the operation
    // changes from opEqual to opLess.
    operations->setCurrentIndex(4);
    emit operations->activated(4);
    auto* operation = dynamic_cast<TOperationItem*>(editor->Item(1));
    EXPECT_EQ(operation->GetOperation(), opLess);
    EXPECT_EQ(operations->currentText().toStdString(), "Меньше(<)") << "the inspector read its values again";
    EXPECT_EQ(inspector->Row("Name")->text(0).toStdString(), "Имя");

    form->applyBtn->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // A second expression is filled from the editor, so the bytes show what the editor holds and
    // not what the fixture's expression happened to keep.
    TUniversalExpression back(nullptr, kernel);
    editor->GetExpression(&back);
    const std::vector<uint8_t> bytes = back.ToBinary();
    EXPECT_TRUE(MatchesGoldenBytes(bytes, QStringLiteral("expr/window-edit.bin")));
    // The size check must stop the test, since the elements are then reached by index and the
    // second one is cast without a further check.
    ASSERT_EQ(back.Elements().Items().size(), 3u);
    EXPECT_EQ(back.Elements().Items()[0]->Kind(), eekGlobalConst);
    EXPECT_EQ(static_cast<TOperationExprElement*>(back.Elements().Items()[1])->GetOperationKind(), opLess);
}

TEST_F(ExpEditorFormTest, TheCheckerRunsAtTheEndOfEachEditAndAltClickSyncsTheTree) {
    // Has to come before the window is made: the picture at the end is compared pixel by pixel,
    // and other fonts would change the widths and the line breaks.
    ASSERT_TRUE(UseGoldenFonts());
    auto form = Open();
    form->resize(760, 480);
    form->show();
    TExpressionEditorControl* editor = form->Editor();
    form->ArgumentTree()->SelectGlobalConst(3);
    emit form->ArgumentTree()->nodeDoubleClicked();
    // "a and": the edit ends and the checker marks the trailing operation as left over; the next
    // edit that completes the condition clears the mark.
    editor->AddOperationItem(opAnd);
    // The pointer is used again after the next edit; adding the constant appends an item and
    // leaves this one in place.
    auto* operation = dynamic_cast<TProxyRVLabelItemInfo*>(editor->Item(1));
    EXPECT_EQ(operation->ErrorText(), kRTFLeftOver);
    editor->AddConstantItem(7);
    EXPECT_EQ(operation->ErrorText(), "");

    // Alt and a left click on the argument select its constant in the tree.
    form->ArgumentTree()->SetDefaultSelection();
    EXPECT_NE(form->ArgumentTree()->GetSelectedPath(), (std::vector<int32_t>{0, 3}));
    // The rectangle is taken in viewport coordinates because the clicks go to the viewport, not to
    // the editor widget.
    const QPoint on = editor->ItemViewRect(0).center();
    // The plain click comes first, to show that the selection in the tree moves because of Alt and
    // not because of any click on the item.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_NE(form->ArgumentTree()->GetSelectedPath(), (std::vector<int32_t>{0, 3})) << "no Alt, no sync";
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::AltModifier, on);
    EXPECT_EQ(form->ArgumentTree()->GetSelectedPath(), (std::vector<int32_t>{0, 3}));

    // The paste button follows the clipboard, which other suites fill.
    QApplication::clipboard()->clear();
    form->RefreshActions();
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(GoldenImageDifference(shot, QStringLiteral("expr/expression-window.png")), 0)
        << "KIV_WRITE_GOLDEN=1 writes the golden image to review";
}

}  // namespace
}  // namespace kiv::test
