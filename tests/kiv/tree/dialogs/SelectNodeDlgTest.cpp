// The select-node dialog over a tree held in memory, offscreen: what Enter, a double click and OK
// do under the accepted types, where the window starts when the start node is gone, the data it
// keeps in the dialog configuration, the bookmarks, Ctrl+G and Ctrl+I, the quick-access filter,
// the home jump, new folders and nodes, and a server path of the wrong size.
#include "kiv/tree/dialogs/SelectNodeDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <memory>
#include <optional>

#include "../../../QtTestApp.h"
#include "../QuickAccessDoubles.h"
#include "../TreeNodeFixture.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/quickaccess/QuickAccessTree.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {
namespace {

// The type the filters below accept; of the fixture's nodes only 12 has it.
constexpr int32_t kReportType = 12;

// The tree with a node the server refuses with an error and a node whose id path has a size no
// id fits.
class TDialogTree : public TPathTree {
public:
    // The fixture adds no node with id -1, so both failures stay off until a test names an id.
    double refused = -1;
    double badPath = -1;
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        // Checked first and whatever the parameters are, so no request for this node reaches the
        // tree. The result is emptied and the error is handed out along with the false return.
        if (header.NodeID == refused) {
            result.clear();
            HandOut(new TTestError("нет доступа"), err);
            return false;
        }
        // Requests without parameters still go to the base. The others get a successful answer
        // with 12 zero bytes under tag 15, not a multiple of the 8 bytes of a double, so the
        // failure arises in the code that reads the path and not in the call.
        if (header.NodeID == badPath && !params.empty()) {
            *err = nullptr;
            result = Record(header.NodeID).Raw(15, std::vector<uint8_t>(12, 0)).Bytes();
            return true;
        }
        return TPathTree::ExecuteBytes(header, params, result, err);
    }
};

// What CreateFolder returns: it knows the new folder's id and nothing else. It reports no nodes,
// finds no name and leaves the node info as it was passed in.
class TFolderSnapshot : public TImplements<TInterfacedObject, ITreeFolder> {
public:
    explicit TFolderSnapshot(double id) : id_(id) {}
    void GetNodeInfo(int32_t, TKivNodeInfo&) override {}
    int32_t NodeCount() override { return 0; }
    double GetFolderID() override { return id_; }
    int32_t IndexOf(const std::string&) override { return -1; }

private:
    double id_;
};

// The node service over the tree; new folders and nodes go into it and are recorded.
class TDialogManipulator : public TManipulator {
public:
    // The tree is kept as a plain pointer and must outlive this object. The fixture sees to that
    // by declaring the tree first, so its own reference is released last.
    TDialogManipulator(TDialogTree* tree, TModule& module)
        : TManipulator(module.executor.get(), &module.rec), tree_(tree) {}
    std::vector<std::string> created;
    // Unlike CreateNode, which returns the bare id, this wraps the id in a folder object; both go
    // through Add, so they share one sequence of ids and one record.
    ComPtr<ITreeFolder> CreateFolder(double parent, const std::string& name) override {
        const double id = Add(parent, name, kFolderNodeType);
        return ComPtr<ITreeFolder>(new TFolderSnapshot(id));
    }
    double CreateNode(double parent, int32_t type, const std::string& name, const TCreateNodeParams*) override {
        return Add(parent, name, type);
    }

private:
    double Add(double parent, const std::string& name, int32_t type) {
        // The id is taken before the record grows, so the first node made gets 5000 and the second
        // 5001, clear of the fixture's ids, which end at 1000. Tests rely on these numbers.
        const double id = 5000 + static_cast<double>(created.size());
        tree_->Add(id, parent, name, type);
        // One line per node as parent/name:type, for example "1/Новый узел:12" for a report made
        // in folder 1. The order of the lines is the order of creation.
        created.push_back(std::to_string(static_cast<int>(parent)) + "/" + name + ":" + std::to_string(type));
        return id;
    }
    TDialogTree* tree_;
};

// Each call builds a new configuration object on the one store, which tests fill through the
// kernel before they open the panel that reads it.
class TDialogKernel : public TSavepointKernel<TKernelDouble> {
public:
    TConfigStore store;
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new TStoreConfiguration(store));
    }
};

// Keeps the dialog's data as a form's configuration would.
class TDialogConfig : public TImplements<TInterfacedObject, IDialogConfiguration> {
public:
    std::vector<uint8_t> stored;
    // Counted so that tests can tell when the dialog reads its data and when it writes it; the
    // widget and the number passed along are ignored.
    int gets = 0, sets = 0;
    void GetDialogMetrics(QWidget*, std::vector<uint8_t>& custom_data, double) override {
        ++gets;
        custom_data = stored;
    }
    void SetDialogMetrics(QWidget*, const std::vector<uint8_t>& custom_data, double) override {
        ++sets;
        stored = custom_data;
    }
};

// A form that keeps its dialogs' data.
class TConfigForm : public TTopLevelForm, public IDialogConfiguration {
public:
    explicit TConfigForm(QWidget* owner, TDialogConfig* config) : TTopLevelForm(owner), config_(config) {}
    // Adds one interface to those the form answers for. The cast matters because this is the
    // second base and may lie at another address than the form, and the reference is taken before
    // returning, as COM requires of a successful query.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IDialogConfiguration::IID) {
            *out = static_cast<IDialogConfiguration*>(this);
            AddRef();
            return S_OK;
        }
        return TTopLevelForm::QueryInterface(iid, out);
    }
    // Both bases declare the reference methods, so they are overridden here once and sent to the
    // form's own: a reference taken through either interface counts on the same object.
    uint32_t AddRef() noexcept override { return TTopLevelForm::AddRef(); }
    uint32_t Release() noexcept override { return TTopLevelForm::Release(); }
    void GetDialogMetrics(QWidget* d, std::vector<uint8_t>& data, double id) override {
        config_->GetDialogMetrics(d, data, id);
    }
    void SetDialogMetrics(QWidget* d, const std::vector<uint8_t>& data, double id) override {
        config_->SetDialogMetrics(d, data, id);
    }

private:
    // Not owned: the test keeps the configuration in a ComPtr, which has to live longer than the
    // form. Keeping the data outside also lets the test read the counters directly.
    TDialogConfig* config_;
};

// Each test gets a new tree, service and kernel. The members are built in the order they need each
// other: the module takes the tree, the manipulator takes both, and the constructor then registers
// the manipulator with the kernel.
class SelectNodeDlgTest : public ::testing::Test {
protected:
    ComPtr<TDialogTree> tree{new TDialogTree};
    TModule module{tree.Get()};
    ComPtr<TDialogManipulator> manipulator{new TDialogManipulator(tree.Get(), module)};
    ComPtr<TDialogKernel> kernel{new TDialogKernel};

    SelectNodeDlgTest() {
        kiv::testing::App();
        // Static, so a pick made in one test would otherwise decide where the dialogs of the next
        // one start.
        TSelectNodeDialog::LastSelectedNodeID = 0;
        // 1 "A" / 2 "B" / {12 report, 1000 table, 5 / 6 / 7 table}, 13 table in 1, 20 script at the top.
        tree->Add(1, 0, "A");
        tree->Add(2, 1, "B");
        tree->Add(12, 2, "report", kReportType);
        tree->Add(1000, 2, "table 1000", 9);
        tree->Add(5, 2, "deep");
        tree->Add(6, 5, "deeper");
        tree->Add(7, 6, "leaf", 9);
        tree->Add(13, 1, "table 13", 9);
        tree->Add(20, 0, "script", 10);
        // The dialog is given only the kernel and the module's record, so the service for new
        // folders and nodes has to be registered under this name before a dialog needs it.
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
    }
    // A test's hook may hold references to its local variables, which are gone by now, so it must
    // not stay installed for the next test.
    ~SelectNodeDlgTest() override { AppUi::SetAlertHook({}); }

    // Shows the dialog without a modal loop and makes it the active window, then lets the pending
    // events run so that the test starts from a settled window. An empty filter accepts every
    // type; see Run for the modal case.
    std::unique_ptr<TSelectNodeDialog> Dialog(std::vector<int32_t> filter = {}, bool creating = false) {
        auto d = TSelectNodeDialog::CreateDialog(kernel.Get(), &module.rec, filter, 0, creating);
        d->show();
        QApplication::setActiveWindow(d.get());
        QApplication::processEvents();
        return d;
    }
    // Gives -1 when nothing is selected or the row is not a TKivNode, which keeps that apart from
    // the root, whose id is 0.
    static double Selected(TSelectNodeDialog* d) {
        auto* node = dynamic_cast<TKivNode*>(d->TreeGrid()->SelectedNode());
        return node ? node->ID : -1;
    }
    static TKivNode* Node(TSelectNodeDialog* d, double id) {
        return id == 0 ? d->RootNode() : d->RootNode()->Descendant(id);
    }
    // Selects a loaded node, opening its folders.
    static void Select(TSelectNodeDialog* d, double id) {
        d->ShowNode(id);
        // A failed assertion leaves only this helper, not the calling test, which goes on with the
        // wrong node selected. It also needs the helper to return void.
        ASSERT_EQ(Selected(d), id);
    }
    // The event is sent straight to the tree, so it needs no keyboard focus, and its handler has
    // finished when this returns.
    static void Key(TSelectNodeDialog* d, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(d->TreeGrid(), &press);
    }
    // Goes to the viewport, where a Qt scroll area takes its mouse events. The point is fixed and
    // not worked out from the selected row, yet the cases that use this expect the selected node
    // to be the one acted on.
    static void DoubleClick(TSelectNodeDialog* d) {
        const QPointF at(5, 5);
        QMouseEvent e(QEvent::MouseButtonDblClick, at, d->TreeGrid()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d->TreeGrid()->viewport(), &e);
    }
    // The ids of the rows the tree shows, top down.
    static std::vector<double> Rows(TSelectNodeDialog* d) {
        std::vector<double> ids;
        for (int r = 0; r < d->TreeGrid()->TreeLinesCount(); ++r)
            if (auto* n = dynamic_cast<TKivNode*>(d->TreeGrid()->GetTreeNode(r))) ids.push_back(n->ID);
        return ids;
    }
    // Shows the dialog modally; inside runs in it, then it closes with OK or Cancel.
    static bool Run(TSelectNodeDialog* d, double& id, std::string& path, double defaultID,
                    const std::function<void()>& inside, bool ok) {
        // Queued before ShowDialog, which blocks: the timer fires once the modal loop runs, so
        // inside sees the dialog at its start node. The closing call comes last because it ends
        // that loop. The lambda copies the function, whose own references stay valid as the caller
        // is still waiting.
        QTimer::singleShot(0, [=] {
            inside();
            ok ? d->accept() : d->reject();
        });
        return d->ShowDialog(id, path, defaultID);
    }
};

TEST_F(SelectNodeDlgTest, TheAcceptedTypesDecideWhatEnterADoubleClickAndOkDo) {
    enum TWay { Enter, Double, FocusedOk, DefaultOk };
    // okEnabled is the button's state before the action; accepted and toggled are what the action
    // leads to, toggled meaning that the node went from open to closed or back.
    struct TCase {
        std::vector<int32_t> filter;
        double node;
        TWay way;
        bool okEnabled, accepted, toggled;
    };
    // A folder is opened or closed by Enter even where the filter accepts it, as in the
    // empty-filter case for node 2; only OK picks it. Node 13 has type 9, so under the report
    // filter it is neither picked nor toggled.
    const TCase cases[] = {
        {{kReportType}, 2, Enter, false, false, true},
        {{kReportType}, 2, Double, false, false, true},
        {{kReportType}, 12, Enter, true, true, false},
        {{kReportType}, 12, Double, true, true, false},
        {{kReportType}, 13, Enter, false, false, false},
        {{kReportType}, 12, DefaultOk, true, true, false},
        {{kReportType}, 2, DefaultOk, false, false, true},
        {{}, 2, Enter, true, false, true},
        {{}, 13, Enter, true, true, false},
        {{}, 2, FocusedOk, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "node " << c.node << " way " << c.way << " filter size " << c.filter.size());
        auto d = Dialog(c.filter);
        Select(d.get(), c.node);
        // Selecting may leave the node open or closed, so the state is noted just before the
        // action and only a change is tested.
        const bool expanded = Node(d.get(), c.node)->Expanded();
        EXPECT_EQ(d->btOK->isEnabled(), c.okEnabled);
        switch (c.way) {
            case Enter: Key(d.get(), Qt::Key_Return); break;
            case Double: DoubleClick(d.get()); break;
            case FocusedOk:
                // Focus sets this way apart from DefaultOk, which clicks the same button with the
                // focus in the tree. Here folder 2 is picked; there, under the report filter, it
                // is opened or closed instead.
                d->btOK->setFocus();
                d->btOK->click();
                break;
            case DefaultOk:
                d->TreeGrid()->setFocus();
                // Enabled or not, the default button's handler is what Enter outside the tree runs.
                d->btOK->setEnabled(true);
                d->btOK->click();
                break;
        }
        // No modal loop returns a verdict here, so the outcome is read from the dialog, whose
        // result stays off Accepted until something accepts it.
        EXPECT_EQ(d->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(Node(d.get(), c.node)->Expanded() != expanded, c.toggled);
    }
}

TEST_F(SelectNodeDlgTest, TheStartFallsBackToTheLastPickThenTheDefaultThenTheRoot) {
    // No node 50 exists either; what sets it apart from 99, 98 and 97 is that the server answers
    // with an error. That stops the search, so the last pick 13 is not tried although it exists.
    tree->refused = 50;
    struct TCase {
        double given, last, fallback;
        double start;
    };
    const TCase cases[] = {
        {12, 13, 20, 12},    // the start node itself
        {99, 13, 20, 13},    // gone: the last pick
        {0, 13, 20, 13},     // none given: the last pick
        {99, 98, 7, 7},      // the last pick gone too: the default node, its branch loaded
        {99, 0, 7, 7},       // no last pick: the default node
        {99, 98, 97, 0},     // all gone: the root
        {50, 13, 20, 0},     // refused with an error: the root, nothing more asked
        {1000, 0, 0, 1000},  // a start node below an unloaded branch
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "given " << c.given << " last " << c.last << " default " << c.fallback);
        TSelectNodeDialog::LastSelectedNodeID = c.last;
        auto d = Dialog();
        // -1 is neither a node nor the root, so a start that was never recorded cannot pass for
        // the expected 0.
        double id = c.given, start = -1;
        // Filled beforehand to show that a cancelled run empties the path, while the id is left as
        // it was given.
        std::string path = "stale";
        EXPECT_FALSE(Run(
            d.get(), id, path, c.fallback, [&] { start = Selected(d.get()); }, false));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(id, c.given) << "a cancel keeps the id";
        EXPECT_EQ(path, "");
        EXPECT_EQ(d->fSelectedNode, nullptr);
        EXPECT_EQ(TSelectNodeDialog::LastSelectedNodeID, c.last);
    }
}

TEST_F(SelectNodeDlgTest, TheLastPickAndThePanelWidthAreKeptInTheDialogConfiguration) {
    ComPtr<TDialogConfig> config{new TDialogConfig};
    {
        // The stored layout: tag 1 holds the last picked id as a double and tag 2 the panel width
        // as an integer.
        TMemoryTaggedWriter payload;
        payload.PutInt(7, 1);  // another's item, skipped
        payload.PutDouble(1, 12);
        payload.PutInt(2, 150);
        config->stored = payload.ToByteArray();
    }
    auto d = Dialog();
    // Set by hand after the dialog is built, since no form is active to supply one; the run then
    // has to read it at its start. The stored 12 wins over the default 20 because no start node is
    // given and the static last pick is 0.
    d->Config = config;
    double id = 0, start = -1;
    std::string path;
    EXPECT_TRUE(Run(
        d.get(), id, path, 20,
        [&] {
            start = Selected(d.get());
            Select(d.get(), 13);
        },
        true));
    EXPECT_EQ(start, 12) << "the stored last pick";
    EXPECT_EQ(id, 13);
    EXPECT_EQ(path, Node(d.get(), 13)->FullName());
    ASSERT_NE(d->fSelectedNode, nullptr);
    EXPECT_EQ(d->fSelectedNode->ID, 13);
    EXPECT_EQ(TSelectNodeDialog::LastSelectedNodeID, 13);
    EXPECT_FALSE(d->HasDialogConfiguration()) << "dropped when the run ends";
    EXPECT_EQ(config->sets, 1);
    TMemoryTaggedReader r(config->stored.data(), config->stored.size());
    EXPECT_EQ(r.GetDouble(1), 13);
    EXPECT_EQ(r.GetInt(2), 150) << "the width read, the panel never made";
    // Tag 0 marks the end, so the dialog writes just its own two items and does not carry the
    // foreign tag 7 over.
    EXPECT_EQ(r.NextTag(), 0u);

    // With the panel made its own width is stored, after a cancel too.
    auto again = Dialog();
    again->Config = config;
    id = 0;
    // The run starts with no given id and is cancelled, so 13 has to stay in the data while the
    // width changes from 150 to 173.
    Run(
        again.get(), id, path, 0,
        [&] {
            // The panel is made by this first trigger; before it there is nothing to resize.
            again->action_fast_access->trigger();
            again->QuickAccess()->resize(173, again->QuickAccess()->height());
        },
        false);
    TMemoryTaggedReader w(config->stored.data(), config->stored.size());
    EXPECT_EQ(w.GetDouble(1), 13);
    EXPECT_EQ(w.GetInt(2), 173);
}

TEST_F(SelectNodeDlgTest, TheDialogConfigurationIsTheActiveFormsOne) {
    ComPtr<TDialogConfig> config{new TDialogConfig};
    EXPECT_FALSE(Dialog()->HasDialogConfiguration()) << "no form";
    auto* form = TTopLevelForm::CreateAsTopLevelForm<TConfigForm>(config.Get());
    form->Show();
    // The form is found through the active window, so it has to be active before the dialog is
    // built. The assertion after this line checks that, as otherwise the dialog would simply have
    // no configuration.
    QApplication::setActiveWindow(form->window());
    ASSERT_EQ(GetTopLevelForm(), form);
    auto d = Dialog();
    EXPECT_TRUE(d->HasDialogConfiguration());
    EXPECT_EQ(config->gets, 1) << "the placement restored when built";
    double id = 0;
    std::string path;
    Run(
        d.get(), id, path, 0, [] {}, false);
    // One read when the dialog was built and one at the start of the run; the single write comes
    // at its end, even though the run was cancelled.
    EXPECT_EQ(config->gets, 2);
    EXPECT_EQ(config->sets, 1);
    EXPECT_FALSE(d->HasDialogConfiguration());
    delete form->window();
}

TEST_F(SelectNodeDlgTest, BookmarksAreSetWithCtrlShiftAndFollowedWithCtrl) {
    // Made by the test on the same kernel and deleted by it at the end. It is how the test sees
    // what the dialog stores under each digit.
    TMetatreeBookmarks* bookmarks = TMetatreeBookmarks::Create(kernel.Get());
    auto d = Dialog();
    Select(d.get(), 1000);
    Key(d.get(), Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);  // Shift+3 on a US keyboard
    EXPECT_EQ(bookmarks->GetItem(3), 1000);
    Select(d.get(), 20);
    Key(d.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(Selected(d.get()), 1000);
    Select(d.get(), 13);
    // Here the shifted key arrives as the digit itself, not as a symbol, and has to set the
    // bookmark just the same.
    Key(d.get(), Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bookmarks->GetItem(5), 13);
    Key(d.get(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(Selected(d.get()), 0) << "an empty bookmark is the root";
    delete bookmarks;
}

TEST_F(SelectNodeDlgTest, CtrlGGoesToTheNodeOfATypedId) {
    // The digits are taken out of the text, so "id 12" goes to 12. Text without digits raises an
    // alert, while empty text and a cancelled prompt pass silently; in all three the selection
    // stays on 20.
    struct TCase {
        const char* typed;
        bool answered;
        double selected;
        const char* error;
    };
    const TCase cases[] = {
        {"12", true, 12, ""},  {"id 12", true, 12, ""},
        {"7", true, 7, ""},    {"x", true, 20, "Невозможно выделить числовую часть из введенного значения"},
        {"12", false, 20, ""}, {"", true, 20, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        auto d = Dialog();
        std::vector<std::string> alerts;
        // Holds a reference to this round's list; the next round installs its own hook and the
        // fixture removes the last one.
        AppUi::SetAlertHook([&](const std::string& text, const std::string&) { alerts.push_back(text); });
        // No case types 20, so a selection still on 20 means that no jump took place.
        Select(d.get(), 20);
        QString caption, prompt;
        // Stands in for the prompt, which would wait for a user. The text is filled in even for
        // the cancelled case, to show that the returned flag decides and not the text.
        d->InputQuery = [&](const QString& cap, const QString& pr, QString& value) {
            caption = cap;
            prompt = pr;
            value = QString::fromUtf8(c.typed);
            return c.answered;
        };
        Key(d.get(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(caption, QStringLiteral("Переход к узлу"));
        EXPECT_EQ(prompt, QStringLiteral("введите ID узла:"));
        EXPECT_EQ(Selected(d.get()), c.selected);
        if (*c.error) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.error), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
}

TEST_F(SelectNodeDlgTest, CtrlIShowsTheSelectedNodesIdentification) {
    auto d = Dialog();
    QStringList shown;
    // Takes the rows without opening a window. The size is asserted before indexing, and only the
    // first two rows are compared.
    d->ShowIdentification = [&](const QStringList& rows) { shown = rows; };
    Select(d.get(), 13);
    Key(d.get(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], QStringLiteral("node-id: 13"));
    EXPECT_EQ(shown[1], QStringLiteral("node-type: 9"));
}

TEST_F(SelectNodeDlgTest, TheQuickAccessPanelFiltersTheTree) {
    // Each id becomes a nested record under tag 1, in the order given, so the first favourite is
    // the first id of the group. The topic is written before the dialog is made.
    auto favourites = [&](std::vector<double> ids) {
        TMemoryTaggedWriter topic;
        for (double id : ids) {
            TMemoryTaggedWriter ref;
            ref.PutNodeRef(id);
            topic.PutStream(1, ref);
        }
        kernel->store.kinds[configMetatreeFavNodes][kFavouritesTopic] = topic.ToByteArray();
    };
    struct TCase {
        std::vector<double> group;
        double before;
        double after;
        std::vector<double> rows;  // shown with the group selected
    };
    // A node is shown when it is in the group or leads to a member. Folder 2 leads to 12, so it
    // stays selected; 1000 is hidden and the selection climbs to its parent 2; 20 has only the
    // root above it. For 7 the folders 5 and 6 are shown too.
    const TCase cases[] = {
        {{12}, 20, 12, {0, 1, 2, 12}},             // one node: that node
        {{12, 13}, 2, 2, {0, 1, 2, 12, 13}},       // several: the previous node, shown
        {{12, 13}, 1000, 2, {0, 1, 2, 12, 13}},    // several: the previous node's shown folder
        {{12, 7}, 20, 0, {0, 1, 2, 12, 5, 6, 7}},  // a previous node hidden at the top: the root
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "before " << c.before);
        favourites(c.group);
        auto d = Dialog();
        Select(d.get(), c.before);
        EXPECT_EQ(d->QuickAccess(), nullptr) << "made on first use";
        d->action_fast_access->trigger();
        TQuickAccessTree* qa = d->QuickAccess();
        ASSERT_NE(qa, nullptr);
        EXPECT_TRUE(qa->isVisible());
        qa->Root()->Favourites()->SetExpanded(true);
        qa->SetSelectedNode(qa->Root()->Favourites());
        EXPECT_EQ(Selected(d.get()), c.after);
        std::vector<double> rows = Rows(d.get());
        // Only the presence of the listed rows is required, not an exact list. Node 20 must be
        // absent, being in no group and leading to none of the members.
        for (double id : c.rows) EXPECT_NE(std::find(rows.begin(), rows.end(), id), rows.end()) << id << " hidden";
        EXPECT_EQ(std::find(rows.begin(), rows.end(), 20), rows.end()) << "outside the group";

        d->action_fast_access->trigger();
        EXPECT_FALSE(qa->isVisible());
        // Compared with the rows from before hiding, so a filter cleared together with the panel
        // would fail here.
        EXPECT_EQ(Rows(d.get()), rows) << "a hidden panel keeps its filter";

        // A single reference of the group shows the whole tree on its node.
        d->action_fast_access->trigger();
        qa->SetSelectedNode(qa->Root()->Favourites()->GetItem(0));
        EXPECT_EQ(Selected(d.get()), c.group[0]);
        rows = Rows(d.get());
        EXPECT_NE(std::find(rows.begin(), rows.end(), 20), rows.end());
    }
}

TEST_F(SelectNodeDlgTest, CtrlGClearsTheQuickAccessFilter) {
    TMemoryTaggedWriter topic;
    // Two ids, so that the whole topic acts as a filter and not as a jump to one node.
    for (double id : {12.0, 13.0}) {
        TMemoryTaggedWriter ref;
        ref.PutNodeRef(id);
        topic.PutStream(1, ref);
    }
    kernel->store.kinds[configMetatreeFavNodes][kFavouritesTopic] = topic.ToByteArray();
    auto d = Dialog();
    d->action_fast_access->trigger();
    d->QuickAccess()->SetSelectedNode(d->QuickAccess()->Root()->Favourites());
    std::vector<double> rows = Rows(d.get());
    // Node 20 has to be hidden at first, or reaching it would prove nothing about the filter.
    ASSERT_EQ(std::find(rows.begin(), rows.end(), 20), rows.end());
    d->InputQuery = [](const QString&, const QString&, QString& value) {
        value = "20";
        return true;
    };
    Key(d.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Selected(d.get()), 20);
    // The panel moves back to its own root, the selection that filters nothing, so panel and tree
    // agree after the jump.
    EXPECT_EQ(d->QuickAccess()->SelectedNode(), d->QuickAccess()->Root());
    rows = Rows(d.get());
    EXPECT_NE(std::find(rows.begin(), rows.end(), 20), rows.end());
}

TEST_F(SelectNodeDlgTest, TheHomeJumpIsOfferedForAHomeNodeOnly) {
    // Zero means no home node. Then the jump is not offered and the run starts at the root, as no
    // id, last pick or default is given, so the selection equals home in both rounds: 0 and 7.
    for (double home : {0.0, 7.0}) {
        SCOPED_TRACE(home);
        auto d = Dialog();
        d->HomeNodeID = home;
        double id = 0, after = -1;
        bool offered = false;
        std::string path;
        Run(
            d.get(), id, path, 0,
            [&] {
                offered = d->action_goto_home->isVisible();
                if (offered) d->action_goto_home->trigger();
                after = Selected(d.get());
            },
            false);
        EXPECT_EQ(offered, home != 0);
        EXPECT_EQ(after, home);
    }
}

TEST_F(SelectNodeDlgTest, TheCreatingModeMakesFoldersAndNodesAndOpensTheirNames) {
    auto plain = Dialog({0, 9, kReportType});
    EXPECT_FALSE(plain->findChild<QWidget*>("tlbTool")->isVisible());
    EXPECT_FALSE(plain->edtNodeName->isVisible());

    auto d = Dialog({0, 9, kReportType}, true);
    EXPECT_TRUE(d->findChild<QWidget*>("tlbTool")->isVisible());
    EXPECT_TRUE(d->edtNodeName->isVisible());
    // The items follow the filter's order: {0, 9, 12} gives one for 9 and one for 12, since
    // folders have a button of their own.
    const QList<QAction*> items = d->tsNewNode->actions();
    ASSERT_EQ(items.size(), 2) << "no item for folders";
    for (int i = 0; i < 2; ++i) {
        QString name = QString::fromStdString(GetNodeTypeName(i == 0 ? 9 : kReportType, wcNominative));
        name[0] = name[0].toUpper();
        EXPECT_EQ(items[i]->text(), name);
        EXPECT_EQ(items[i]->data().toInt(), i == 0 ? 9 : kReportType);
    }

    // The new-node button is offered only with items to offer.
    auto newNodeButton = [](TSelectNodeDialog* dialog) -> QAction* {
        // The button is recognised by the menu it carries, as its action is not looked up by name.
        for (QAction* a : dialog->findChild<QToolBar*>("tlbTool")->actions())
            if (a->menu() == dialog->tsNewNode) return a;
        return nullptr;
    };
    ASSERT_NE(newNodeButton(d.get()), nullptr);
    EXPECT_TRUE(newNodeButton(d.get())->isEnabled());
    // An empty filter names no type and {0} names only folders, so in both cases the menu is empty
    // and its button disabled.
    for (const std::vector<int32_t>& none : {std::vector<int32_t>{}, std::vector<int32_t>{0}}) {
        auto folders = Dialog(none, true);
        EXPECT_TRUE(folders->tsNewNode->isEmpty());
        ASSERT_NE(newNodeButton(folders.get()), nullptr);
        EXPECT_FALSE(newNodeButton(folders.get())->isEnabled());
    }
    // The dialogs of the loop each became the active window and are gone now, so this one is made
    // active again before it is used.
    QApplication::setActiveWindow(d.get());

    Select(d.get(), 0);
    d->action_new_folder->trigger();
    EXPECT_TRUE(manipulator->created.empty()) << "nothing under the root";

    Select(d.get(), 2);
    d->action_new_folder->trigger();
    ASSERT_EQ(manipulator->created.size(), 1u);
    EXPECT_EQ(manipulator->created[0], "2/Новая папка:0");
    EXPECT_EQ(Selected(d.get()), 5000);
    EXPECT_TRUE(d->TreeGrid()->EditorMode()) << "the name is edited at once";
    // Closes the name editor so that the next selection starts from the plain tree.
    d->TreeGrid()->SetEditorMode(false);

    Select(d.get(), 1);
    // The second item is the report type, which gives ":12" in the record; one node was made
    // before, so the new id is 5001.
    items[1]->trigger();
    ASSERT_EQ(manipulator->created.size(), 2u);
    EXPECT_EQ(manipulator->created[1], "1/Новый узел:12");
    EXPECT_EQ(Selected(d.get()), 5001);
    EXPECT_TRUE(d->TreeGrid()->EditorMode());
}

TEST_F(SelectNodeDlgTest, AnIdPathOfTheWrongSizeIsTheReadersError) {
    tree->badPath = 12;
    auto d = Dialog();
    double id = 12;
    std::string path;
    // No timer is set to close the dialog: the error has to leave ShowDialog before its modal loop
    // starts.
    EXPECT_THROW(d->ShowDialog(id, path, 0), TaggedReaderException);
    EXPECT_THROW(d->ShowNode(12), TaggedReaderException);
}

TEST_F(SelectNodeDlgTest, CtrlFOpensTheSearchOverThisWindowsTree) {
    // The search looks the service up among the kernel's components, so the same object is
    // registered there as well.
    kernel->components["metabase"] = kernel->modules["metabase"];
    auto d = Dialog();
    Select(d.get(), 12);
    std::vector<double> rows;
    bool closeShown = true, defaultButton = false;
    QString title;
    // Runs from the event loop and queues itself again until the search window is visible. It is a
    // std::function so that it can name itself, and it holds locals by reference, which works
    // because the test is still inside Key.
    std::function<void()> look = [&] {
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "SearchWindow" && w->isVisible()) window = w;
        if (!window) return QTimer::singleShot(0, look);
        title = window->windowTitle();
        auto* frame = window->findChild<TFindInTreeFrame*>();
        // Passing 0 names no node; what lands in the grid is expected to be 12, the node selected
        // in the dialog that opened the search.
        frame->InsertNodeToGrid(0);
        rows = frame->GetNodeIDs();
        closeShown = frame->closeButton->isVisibleTo(window);
        defaultButton = frame->FindNextButton->isDefault();
        window->close();
    };
    // Queued before the key is sent, because the checks after Key expect the search to have
    // opened, been read and closed within that one call.
    QTimer::singleShot(0, look);
    Key(d.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(title, QStringLiteral("Поиск"));
    EXPECT_EQ(rows, std::vector<double>{12}) << "the window's own selected node";
    EXPECT_TRUE(closeShown);
    EXPECT_TRUE(defaultButton);
}

}  // namespace
}  // namespace kiv::test
