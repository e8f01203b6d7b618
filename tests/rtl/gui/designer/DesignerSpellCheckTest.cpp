/*
 * Tests a designer's spell-check button by running it against doubles of the parts around it.
 * Execute walks the root's components, the script's texts and the datamodel's objects in that
 * order and puts the wrong words it finds in a grid; JumpTo leads from a row of that grid back to
 * its place. The fixture registers the checker with the kernel double, creates the inspector and
 * drives the clock. The doubles record their calls, so the tests read progress, selections and
 * caret moves from them. The inspector holds pointers to test objects, so it must be emptied
 * before they go.
 */
#include "rtl/gui/designer/DesignerSpellCheck.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/TestPaths.h"
#include "../../KernelDouble.h"
#include "../../SynEdit/HunspellChecker.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/intf/documents/spellcheck_intf.h"
#include "rtl/standins/ObjectInspector.h"

namespace kiv::designer_spell_check {
namespace {

// A designed object with one text; Image gives the object's own image index when set.
class TTexted : public TImplements<TComponentWithInterface, IInspectable> {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_CLASSINFO("TR:Caption", "Заголовок")

public:
    explicit TTexted(QString text, QObject* parent = nullptr) : caption(std::move(text)) { setParent(parent); }
    std::string GetObjectName() override { return {}; }
    void GetTranslations(TTranslationArray&) override {}
    // An empty name asks about the object itself, and only then are the image index and list
    // filled in; a question about a property leaves the options as they came.
    void GetPropOptions(const std::string& propName, TPropOptions& options) override {
        if (propName.empty()) options.image_index = image, options.images = images;
    }
    QObject* GetPropObject(const std::string&) override { return nullptr; }

    QString caption;
    int32_t image = 0;
    // When set, the object has an image list of its own, and the tests expect its image index to
    // be passed over.
    QObject* images = nullptr;
};

// The wait window: records the texts it is shown at each idle and on Sync; cancels the task at
// the idle numbered cancelAt.
class TListener : public TImplements<TInterfacedObject, ITaskListener> {
    // Every descriptor writes into the lists of its listener, so the texts of a run can be read
    // after the task is gone. The task is held by a plain pointer, so a descriptor must not be
    // called once its task has ended.
    class TDescriptor : public TImplements<TInterfacedObject, ITaskDescriptor> {
    public:
        TDescriptor(TListener& owner, ITask* task) : owner_(owner), task_(task) {}
        void AppendLog(const std::vector<std::string>&) noexcept override {}
        void CollapseLog() noexcept override {}
        bool ShowWaitWindow() noexcept override { return true; }
        void Idle() noexcept override {
            owner_.idleTexts.push_back(task_->GetText());
            // The text is recorded before the count is compared, so the idle that cancels also
            // appears in idleTexts. The default of -1 matches no count.
            if (static_cast<int>(owner_.idleTexts.size()) == owner_.cancelAt) task_->Cancel();
        }
        void Invalidate() noexcept override {}
        void Sync() noexcept override { owner_.synced.push_back(task_->GetText()); }
        void ReportError(IError*) noexcept override {}
        void ReportCancel() noexcept override {}

    private:
        TListener& owner_;
        ITask* task_;
    };

public:
    HRESULT CreateTaskDescriptor(TTaskType type, ITask* task, int32_t delay, ITaskDescriptor** out) noexcept override {
        EXPECT_EQ(type, TTaskType::ttClient);
        captions.push_back(task->GetCaption());
        delays.push_back(delay);
        descriptors.emplace_back(new TDescriptor(*this, task));  // kept alive across a cancel
        *out = ComPtr<ITaskDescriptor>(descriptors.back()).Detach();
        return S_OK;
    }
    HRESULT GetCurrentTask(ITaskDescriptor** out) noexcept override {
        *out = nullptr;
        return S_FALSE;
    }

    std::vector<std::string> captions, idleTexts, synced;
    std::vector<int32_t> delays;
    std::vector<ComPtr<TDescriptor>> descriptors;
    int cancelAt = -1;
};

class TKernel : public test::TKernelDouble {
public:
    void TaskListener(ITaskListener** out) override {
        *out = ComPtr<ITaskListener>(static_cast<ITaskListener*>(listener.Get())).Detach();
    }
    ComPtr<TListener> listener{new TListener};
};

class TForm : public TImplements<TInterfacedObject, ISpellCheckFormDesigner> {
public:
    QObject* GetRoot() override { return root; }
    void SelectComponent(QObject* component) override { selected.push_back(component); }
    QWidget* GetInspectorWindow() override { return &window; }

    QObject* root = nullptr;
    std::vector<QObject*> selected;
    QWidget window;
};

class TScript : public TImplements<TInterfacedObject, ISpellCheckScriptEditor> {
public:
    QWidget* GetControl(int32_t kind) override {
        controlKinds.push_back(kind);
        return &control;
    }
    void SetCaretPos(int32_t c, int32_t l) override { column = c, line = l; }
    // The callback gets the text itself and a second function that fills in its reference and
    // title. That function leaves the image argument as it came, so the 22 the tests expect is the
    // checker's own value.
    void EnumTexts(const TEnumTextCallback& callback) override {
        if (fail) throw std::runtime_error("сценарий недоступен");
        for (const auto& [ref, text] : texts)
            callback(text, [&ref = ref](std::string& r, std::string& title, int32_t&) {
                r = ref;
                title = "Сценарий " + ref;
            });
    }

    std::vector<std::pair<std::string, std::string>> texts;  // ref, text
    bool fail = false;
    QLineEdit control;
    std::vector<int32_t> controlKinds;
    int32_t column = -1, line = -1;
};

class TDatamodel : public TImplements<TInterfacedObject, ISpellCheckDatamodel> {
public:
    // Accepts just the pairs that EnumObjects hands out, 1 and an index in range. Other pairs give
    // null, so a wrong reference is not taken for an object.
    QObject* GetObject(int32_t a, int32_t b) override {
        return a == 1 && b >= 0 && b < static_cast<int32_t>(objects.size()) ? objects[static_cast<size_t>(b)] : nullptr;
    }
    void EnumObjects(ZvIntegerSet&, const TEnumDatamodelObjectCallback& callback) override {
        for (size_t i = 0; i < objects.size(); ++i) callback(objects[i], 1, static_cast<int32_t>(i));
    }
    std::vector<QObject*> objects;
};

// A part left null stands for a designer without it: script and datamodel are null until a test
// sets them.
class TDesigner : public TImplements<TInterfacedObject, ISpellCheckableDesigner> {
public:
    void GetFormDesigner(ComPtr<ISpellCheckFormDesigner>& d) override { d = form; }
    void GetObjectInspector(bool, ComPtr<IObjectInspector>& i) override { i = inspector; }
    void GetScriptEditor(bool, ComPtr<ISpellCheckScriptEditor>& e) override { e = script; }
    void ShowScriptEditor() override { ++scriptShown; }
    void GetDatamodel(bool, ComPtr<ISpellCheckDatamodel>& d) override { d = datamodel; }

    ComPtr<TForm> form{new TForm};
    ComPtr<IObjectInspector> inspector;
    ComPtr<TScript> script;
    ComPtr<TDatamodel> datamodel;
    int scriptShown = 0;
};

class DesignerSpellCheckTest : public ::testing::Test {
protected:
    DesignerSpellCheckTest() {
        kernel->components["spell_checker"] = ComPtr<IUnknown>(static_cast<ISpellChecker*>(checker.Get()));
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
        CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, designer->inspector);
        designer->form->root = &root;
        // Every reading moves the time on by step. At the default 400 ms each text lies beyond the
        // 300 ms limit between updates, so each one reaches an idle; tests that count idles rely
        // on that.
        button.SetClock([this] { return now += step; });
    }
    ~DesignerSpellCheckTest() override {
        // The inspector may still show root, so it lets go of it before the members are destroyed.
        designer->inspector->SetObjects({});
        QuorvelKernel = nullptr;
    }
    std::vector<std::string> Refs() const {
        std::vector<std::string> refs;
        if (button.ResultsGrid())
            for (const TResult& r : button.ResultsGrid()->Results()) refs.push_back(r.ref);
        return refs;
    }
    const TResult& Finding(size_t i) const { return button.ResultsGrid()->Results().at(i); }

    QApplication& app = testing::App();  // before the widgets of the doubles
    ComPtr<test::THunspellChecker> checker{new test::THunspellChecker((kivtest::FixturesDir() + "/spell/ru_TEST.aff"),
                                                                      (kivtest::FixturesDir() + "/spell/ru_TEST.dic"))};
    ComPtr<TKernel> kernel{new TKernel};
    ComPtr<TDesigner> designer{new TDesigner};
    TTexted root{"Форма"};
    std::chrono::milliseconds now{0}, step{400};
    // Declared last because it takes the designer's plain pointer and its clock reads now and
    // step, so they all have to outlive it.
    TDesignerSpellChecker button{nullptr, designer.Get()};
};

TEST_F(DesignerSpellCheckTest, EachTextGivesAtMostOneFindingForItsFirstWrongWord) {
    struct Case {
        const char* text;
        const char* err;  // nullptr: no finding
        int32_t offs;
    };
    // Offsets count characters, not UTF-8 bytes: in the third text two letters and a space give 3,
    // where bytes would give 5. The words in Latin letters raise no finding. The second text has
    // three wrong words and still gives just the first.
    const std::vector<Case> cases = {
        {"Кнопка текст", nullptr, 0},      {"Кнопкаа тексст формаа", "Кнопкаа", 0},
        {"да тексст формаа", "тексст", 3}, {"ok договор таблеца", "таблеца", 11},
        {"abc xyzzy", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        root.caption = QString::fromUtf8(c.text);
        button.Execute();
        if (!c.err) {
            // A run that finds nothing says so on Sync, with the number of texts it looked at.
            EXPECT_EQ(kernel->listener->synced.back(), "ошибки не найдены (проверено значений: 1)");
            continue;
        }
        ASSERT_EQ(Refs(), std::vector<std::string>{"root:Caption"});
        EXPECT_EQ(Finding(0).err, c.err);
        EXPECT_EQ(Finding(0).offs, c.offs);
        EXPECT_EQ(Finding(0).title, "Заголовок");
        EXPECT_EQ(Finding(0).img, 0);
    }
}

TEST_F(DesignerSpellCheckTest, WithoutScriptAndDatamodelTheRootAndItsInspectableComponentsAreChecked) {
    // The number in a reference is the position among all of root's children. This one takes 0
    // although it is not walked, so wrong is 1, right is 2 and wrong2 is 3.
    QObject plain(&root);  // index 0, no IInspectable: not walked
    plain.setProperty("Caption", "Ошибкаа");
    TTexted wrong("Заголовак", &root), right("Подсказка", &root), wrong2("Кнопко", &root);
    root.caption = "Формма";
    designer->inspector->SetObjects({&right});

    button.Execute();

    EXPECT_EQ(Refs(), (std::vector<std::string>{"root:Caption", "components:1.Caption", "components:3.Caption"}));
    EXPECT_EQ(Finding(1).err, "Заголовак");
    std::vector<QObject*> shown;
    designer->inspector->GetInspectedObjects(shown);
    EXPECT_EQ(shown, std::vector<QObject*>{&right});  // given back
    EXPECT_EQ(kernel->listener->captions, std::vector<std::string>{"Выполнить проверку орфографии"});
    EXPECT_EQ(kernel->listener->delays, std::vector<int32_t>{250});
    EXPECT_EQ(kernel->listener->idleTexts.front(), "0: Заголовок");  // the first text always updates
    // One for root and one for each of the three inspectable components.
    EXPECT_EQ(kernel->listener->idleTexts.size(), 4u);
    ASSERT_TRUE(button.ResultsPanel());
    EXPECT_EQ(button.ResultsPanel()->windowTitle().toStdString(), "Результаты проверки орфографии");
    EXPECT_TRUE(button.ResultsPanel()->isVisible());
    // Three findings and the header row.
    EXPECT_EQ(button.ResultsGrid()->RowCount(), 4);
    EXPECT_EQ(button.ResultsGrid()->GetColWidths(0), 100);
    EXPECT_EQ(button.ResultsGrid()->DefaultRowHeight(), 18);
    designer->inspector->SetObjects({});  // before the objects go
}

TEST_F(DesignerSpellCheckTest, ProgressIsShownAtMostEvery300Milliseconds) {
    TTexted a("Текст", &root), b("Текст", &root), c("Текст", &root);
    step = std::chrono::milliseconds(110);  // texts at 110, 220, 330, 440 ms: updates at 110 and 440
    // An update needs 300 ms since the last one shown: 330 - 110 = 220 is too soon, 440 - 110 =
    // 330 is enough. The number in the text counts the values before it, hence 3 for the fourth.
    button.Execute();
    EXPECT_EQ(kernel->listener->idleTexts, (std::vector<std::string>{"0: Заголовок", "3: Заголовок"}));
}

TEST_F(DesignerSpellCheckTest, AnEmptyDesignFindsNothingAndSaysSoWithTheCount) {
    // An empty text is neither checked nor counted, and a script without texts adds nothing. With
    // no findings the panel is not even made.
    root.caption.clear();
    designer->script = ComPtr<TScript>(new TScript);
    button.Execute();
    EXPECT_EQ(kernel->listener->synced, std::vector<std::string>{"ошибки не найдены (проверено значений: 0)"});
    EXPECT_FALSE(button.ResultsPanel());
}

TEST_F(DesignerSpellCheckTest, ScriptAndDatamodelFindingsCarryTheirPrefixesAndImages) {
    designer->script = ComPtr<TScript>(new TScript);
    designer->script->texts = {{"0.4", "текст сценариий"}, {"3.0", "сценарий"}};
    designer->datamodel = ComPtr<TDatamodel>(new TDatamodel);
    TTexted plain("Моделль"), own("Даннных"), listed("Таблеца");
    own.image = 77;
    listed.image = 78;
    listed.images = &root;  // an image list of its own: the datamodel's image stays
    designer->datamodel->objects = {&plain, &own, &listed};
    root.caption = "Форма";

    button.Execute();

    EXPECT_EQ(Refs(), (std::vector<std::string>{"script:0.4", "dm:1.0.Caption", "dm:1.1.Caption", "dm:1.2.Caption"}));
    EXPECT_EQ(Finding(0).img, 22);
    EXPECT_EQ(Finding(0).offs, 6);
    EXPECT_EQ(Finding(0).title, "Сценарий 0.4");
    // 1002 is used when a datamodel object gives no usable index. The second object has 77 and no
    // list of its own, so 77 wins; the third has a list, so its 78 would point into the wrong
    // images.
    EXPECT_EQ(Finding(1).img, 1002);
    EXPECT_EQ(Finding(1).title, "Модель данных: Заголовок");
    EXPECT_EQ(Finding(2).img, 77);
    EXPECT_EQ(Finding(3).img, 1002);
}

TEST_F(DesignerSpellCheckTest, ASecondRunReusesThePanelAndReplacesItsRows) {
    TTexted a("Кнопкаа", &root), b("Текстт", &root);
    button.Execute();
    TDockablePanel* panel = button.ResultsPanel();
    ASSERT_EQ(button.ResultsGrid()->RowCount(), 3);
    a.caption = "Кнопка";
    // Hidden by hand to check that the second run shows the same panel again. Its grid must then
    // hold the header and the finding for b alone, as a has been corrected.
    panel->hide();
    button.Execute();
    EXPECT_EQ(button.ResultsPanel(), panel);
    EXPECT_EQ(Refs(), std::vector<std::string>{"components:1.Caption"});
    EXPECT_EQ(button.ResultsGrid()->RowCount(), 2);
    EXPECT_TRUE(panel->isVisible());
    button.UpdateHandles();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(DesignerSpellCheckTest, CancellingTheTaskMidWalkKeepsTheFindingsSoFar) {
    TTexted a("Кнопкаа", &root), b("Текстт", &root), c("Формаа", &root);
    root.caption = "Форма";
    designer->inspector->SetObjects({&b});
    // The fourth idle belongs to c, and the cancel there ends the walk before c gives a finding.
    // Those for a and b are already collected and still reach the grid, and the inspector gets b
    // back as after a full run.
    kernel->listener->cancelAt = 4;  // root, two components, then the cancel before the third

    button.Execute();

    EXPECT_EQ(Refs(), (std::vector<std::string>{"components:0.Caption", "components:1.Caption"}));
    std::vector<QObject*> shown;
    designer->inspector->GetInspectedObjects(shown);
    EXPECT_EQ(shown, std::vector<QObject*>{&b});
    designer->inspector->SetObjects({});  // before the objects go
}

TEST_F(DesignerSpellCheckTest, OtherFailuresPassThroughAndTheInspectorGetsItsObjectsBack) {
    designer->script = ComPtr<TScript>(new TScript);
    // Components are walked before the script, so the root's wrong text has been passed when the
    // script throws. Unlike a cancel, this exception leaves Execute and no panel is made for the
    // findings so far, but the inspector is still restored.
    designer->script->fail = true;
    root.caption = "Формаа";
    designer->inspector->SetObjects({&root});
    EXPECT_THROW(button.Execute(), std::runtime_error);
    std::vector<QObject*> shown;
    designer->inspector->GetInspectedObjects(shown);
    EXPECT_EQ(shown, std::vector<QObject*>{&root});
    EXPECT_FALSE(button.ResultsPanel());
}

TEST_F(DesignerSpellCheckTest, WithoutAReadyCheckerTheButtonDoesNothing) {
    class TUnready : public TImplements<TInterfacedObject, ISpellChecker> {
    public:
        bool CheckWord(const std::string&) override { return true; }
        std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
        ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
        bool IsReady(bool alert) override {
            // Counts only the calls that ask for an alert.
            alerts += alert;
            return false;
        }
        int alerts = 0;
    };
    ComPtr<TUnready> unready(new TUnready);
    kernel->components["spell_checker"] = ComPtr<IUnknown>(static_cast<ISpellChecker*>(unready.Get()));
    root.caption = "Формаа";
    button.Execute();
    // A checker that is not ready is asked once with the alert on. Whether it is unready or not
    // registered at all, Execute ends before a task is created, so the listener sees no caption.
    EXPECT_EQ(unready->alerts, 1);
    kernel->components.erase("spell_checker");
    button.Execute();
    EXPECT_TRUE(kernel->listener->captions.empty());
    EXPECT_FALSE(button.ResultsPanel());
}

TEST_F(DesignerSpellCheckTest, JumpsGoToTheScriptCaretTheComponentAndTheDatamodelObject) {
    designer->script = ComPtr<TScript>(new TScript);
    designer->script->texts = {{"0.4", "да тексст"}};  // the word at offset 3
    designer->datamodel = ComPtr<TDatamodel>(new TDatamodel);
    TTexted dmObject("Моделль");
    designer->datamodel->objects = {&dmObject};
    TTexted component("Кнопкаа", &root);
    button.Execute();
    // JumpTo takes a row index in this order, so the order is checked first: 0 is the component, 1
    // the script text and 2 the datamodel object.
    ASSERT_EQ(Refs(), (std::vector<std::string>{"components:0.Caption", "script:0.4", "dm:1.0.Caption"}));

    button.JumpTo(1);
    EXPECT_EQ(designer->scriptShown, 1);
    EXPECT_EQ(designer->script->controlKinds, std::vector<int32_t>{1});
    EXPECT_EQ(designer->script->line, 1);
    EXPECT_EQ(designer->script->column, 8);  // 4 + 3 + 1

    button.JumpTo(0);
    EXPECT_EQ(designer->form->selected, std::vector<QObject*>{&component});
    std::vector<QObject*> shown;
    designer->inspector->GetInspectedObjects(shown);
    EXPECT_EQ(shown, std::vector<QObject*>{&component});
    // The jump goes on to the property itself: its row, found here by the translated title,
    // becomes current in the inspector's grid.
    auto* grid = qobject_cast<QTreeWidget*>(designer->inspector->GetControl());
    ASSERT_TRUE(grid && grid->currentItem());
    EXPECT_EQ(grid->currentItem()->text(0).toStdString(), "Заголовок");
    EXPECT_TRUE(designer->form->window.isVisible());

    button.JumpTo(2);
    EXPECT_EQ(designer->form->selected.size(), 1u);  // datamodel objects are no components
    designer->inspector->GetInspectedObjects(shown);
    EXPECT_EQ(shown, std::vector<QObject*>{&dmObject});
    designer->inspector->SetObjects({});  // before the objects go
}

TEST_F(DesignerSpellCheckTest, TheScriptCaretAddsLineColumnAndOffset) {
    designer->script = ComPtr<TScript>(new TScript);
    designer->script->texts = {{"0.4", "тексст"}};
    button.Execute();
    // A hand-made row replaces the finding, so the offset can be chosen apart from the walk: the
    // column is 4 + 2 + 1 = 7.
    button.ResultsGrid()->SetResults({TResult{"тексст", 22, "script:0.4", "", 2}});
    button.JumpTo(0);
    EXPECT_EQ(designer->script->line, 1);
    EXPECT_EQ(designer->script->column, 7);

    button.ResultsGrid()->SetResults({TResult{"тексст", 0, "form:Caption", "", 0}});
    // Caught by hand and not with EXPECT_THROW because the message must also name the unknown
    // prefix. FAIL covers a jump that returns quietly.
    try {
        button.JumpTo(0);
        FAIL() << "a reference of no known part is a programming error";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("unknown pfx: form"), std::string::npos) << e.Message();
    }
}

TEST_F(DesignerSpellCheckTest, EnterAndDoubleClickJumpEscapeHidesThePanel) {
    TTexted a("Кнопка", &root), b("Текстт", &root);
    button.Execute();
    TDesignerSpellCheckerResults* grid = button.ResultsGrid();
    // Row 0 is the header, so the first finding is already current and Enter works without a click
    // before it.
    ASSERT_EQ(grid->Row(), 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(designer->form->selected, std::vector<QObject*>{&b});
    // Enter must jump and not open an editor in the cell.
    EXPECT_FALSE(grid->EditorMode());
    // The jump brought the inspector's window forward; the grid takes clicks in an active window.
    button.ResultsPanel()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(button.ResultsPanel(), 5000));
    const QPoint at = grid->CellRect(0, 1).center();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &dbl);
    EXPECT_EQ(designer->form->selected, (std::vector<QObject*>{&b, &b}));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(button.ResultsPanel()->isVisible());
    designer->inspector->SetObjects({});  // before the objects go
}

}  // namespace
}  // namespace kiv::designer_spell_check

#include "DesignerSpellCheckTest.moc"
