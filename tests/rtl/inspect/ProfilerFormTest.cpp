/*
 * Drives the profiler form and its tree of calls through measured sections, hand-built trees,
 * stored bytes and files, and checks the numbers, captions, order, bars and visible actions that
 * result. Live tests measure named sections under a clock moved by hand, then refresh a form,
 * which gathers them into nodes keyed by thread and by the address of the section's name. The
 * other trees are built node by node, so their times are exact. The fixture installs the clock and
 * a temporary directory before a test body runs; the clock's globals run on from one test to the
 * next, so tests rely on differences only.
 */
#include "rtl/inspect/ProfilerForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QXmlStreamReader>
#include <filesystem>
#include <memory>

#include "../../QtTestApp.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/debug/Profiler.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using TNode = TProfilerForm::TNode;

// A clock the test moves by hand: ticks in milliseconds, the counter in microseconds.
uint32_t gTicks = 1;
int64_t gCounter = 0;
// The tick part is cut to whole milliseconds: a step of 100 moves the counter by 100 and leaves
// the ticks where they were, so the sections measured here, all under 1000, show up through the
// counter alone.
void Advance(int64_t microseconds) {
    gCounter += microseconds;
    gTicks += static_cast<uint32_t>(microseconds / 1000);
}

// Named arrays rather than literals at the call, because a node's key is the address of its name:
// the tests look the node up by this same pointer, and two equal literals need not share an
// address.
const char kAlpha[] = "alpha";
const char kBeta[] = "beta";

// A measured section of that many microseconds.
void Section(const char* name, int64_t microseconds) {
    // Enter and leave must stay paired around the advance; the time that passes between them is
    // what the section is charged with.
    KivnetEnter(name);
    Advance(microseconds);
    KivnetLeave();
}

// Gives a node its caption, time in seconds and calls, and registers it under its parent by key.
// Nothing is sorted here, so a test that depends on the order of children calls UpdateSorting once
// the tree is complete.
TNode* Add(TNode* parent, uintptr_t key, const QString& caption, double time, uint32_t count) {
    TNode* node = parent->CreateChild(key);
    node->f_Caption = caption;
    node->f_Time = time;
    node->f_Count = count;
    return node;
}

// A root with one thread node (key 1) above the calls the test adds.
struct TTree {
    std::unique_ptr<TNode> root{new TNode(0, nullptr)};
    TNode* thread = nullptr;
    TTree() {
        // The thread keeps a time of its own of 0; its total comes from the calls beneath it.
        thread = root->CreateChild(1);
        thread->MarkThread();
        thread->f_Caption = "T";
    }
};

class ProfilerFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        // The last value is the counter's rate per second: 300 counts at 1000000 make 0.0003
        // seconds.
        SetProfilerClock({[] { return gTicks; }, [] { return gCounter; }, 1000000});
        // A writable array, since mkdtemp puts the directory's real name over the X's. The slash
        // added after it lets Path simply append a file name.
        char pattern[] = "/tmp/kivprof-XXXXXX";
        dir_ = std::string(mkdtemp(pattern)) + "/";
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    QString Path(const char* name) const { return QString::fromStdString(dir_ + name); }
    std::string dir_;
};

TEST_F(ProfilerFormTest, RefreshesAddUpAndClearingDropsWhatCameBefore) {
    struct Case {
        bool clearBetween;
        uint32_t calls;
        double seconds;
    };
    // Without clearing, 100 and 200 microseconds add up to two calls and 0.0003 s; with clearing
    // after the first refresh only the 200 remain, one call and 0.0002 s.
    for (const Case c : {Case{false, 2, 0.0003}, Case{true, 1, 0.0002}}) {
        SCOPED_TRACE(c.clearBetween);
        TProfilerForm form(nullptr);
        Section(kAlpha, 100);
        form.Refresh();
        if (c.clearBetween) form.tiClear->trigger();
        Section(kAlpha, 200);
        Section(kBeta, 50);
        form.tiRefresh->trigger();
        // The sections ran on the test's own thread, so its kernel id is the key of the thread
        // node. A missing key makes at() throw and fails the test.
        TNode* thread = form.Root()->f_Set.at(static_cast<uintptr_t>(gettid()));
        EXPECT_TRUE(thread->IsThread());
        EXPECT_EQ(thread->f_ImgIndex, TNode::kThreadImage);
        TNode* alpha = thread->f_Set.at(reinterpret_cast<uintptr_t>(kAlpha));
        EXPECT_EQ(alpha->GetCaption(), "alpha");
        EXPECT_EQ(alpha->f_Count, c.calls);
        EXPECT_DOUBLE_EQ(alpha->f_Time, c.seconds);
        EXPECT_EQ(thread->Child(0), alpha) << "the longer call first";
        EXPECT_DOUBLE_EQ(thread->TotalTime(), c.seconds + 0.00005) << "a thread's total is its calls'";
        EXPECT_TRUE(form.Root()->Expanded());
    }
}

// Own time is the total less the children's totals: a has 2.0 - 2.0 = 0, while b, having no
// children, keeps all 2.0. b's share is 2.0 of a's 2.0, thus 1. The root has no parent to be a
// share of and gives 0.
TEST_F(ProfilerFormTest, ValuesOfANodeWithOneChildOfEqualTotal) {
    TTree t;
    TNode* a = Add(t.thread, 10, "a", 2.0, 1);
    TNode* b = Add(a, 20, "b", 2.0, 3);
    EXPECT_DOUBLE_EQ(a->OwnTime(), 0);
    EXPECT_DOUBLE_EQ(b->OwnTime(), 2.0);
    EXPECT_DOUBLE_EQ(b->Share(), 1.0);
    EXPECT_DOUBLE_EQ(t.thread->TotalTime(), 2.0);
    EXPECT_DOUBLE_EQ(t.thread->OwnTime(), 0);
    EXPECT_DOUBLE_EQ(t.root->Share(), 0);
    EXPECT_EQ(t.root->GetCaption(), "root");
}

// Children are added in an order that differs from the expected one. 3.0 goes first, and the two
// of 1.0 are settled by key, 9 before 5.
TEST_F(ProfilerFormTest, SortingByTotalThenByTheLargerKey) {
    TTree t;
    Add(t.thread, 5, "small key", 1.0, 1);
    Add(t.thread, 9, "large key", 1.0, 1);
    Add(t.thread, 1, "longest", 3.0, 1);
    // Key 1 is also the thread's own key one level up; keys are looked up among one parent's
    // children, so the two don't clash.
    TNode* inner = t.thread->f_Set.at(1);
    Add(inner, 2, "x", 0.5, 1);
    Add(inner, 3, "y", 1.5, 1);
    t.root->UpdateSorting();
    QStringList order;
    for (int i = 0; i < t.thread->Count(); ++i) order << t.thread->Child(i)->GetCaption();
    EXPECT_EQ(order, (QStringList{"longest", "large key", "small key"}));
    EXPECT_EQ(inner->Child(0)->GetCaption(), "y") << "every level";
}

TEST_F(ProfilerFormTest, TheXmlFormIsWellFormedWhateverTheCaptionsAndTheLocale) {
    const QLocale saved;
    // German writes a decimal comma, so a number formatted by the default locale would show up as
    // 1,50000 in the export.
    QLocale::setDefault(QLocale(QLocale::German));
    TTree t;
    TNode* alpha = Add(t.thread, 10, "alpha", 1.5, 3);
    Add(alpha, 20, "beta", 0.5, 1);
    Add(alpha, 30, "a<b&c", 0.25, 2);
    Add(t.thread, 40, "ns::Run'\"", 0.125, 1);
    t.root->UpdateSorting();
    const QByteArray xml = TProfilerForm::ExportXml(*t.root);
    QLocale::setDefault(saved);
    // T's time is 1.5 + 0.125 = 1.625 and alpha's own is 1.5 - 0.5 - 0.25 = 0.75. The root's time
    // stays 0, not a sum, hence -1.625 beside it. Leaves carry no thistime. A caption that can't
    // be an element's name moves into the name attribute of a node element.
    EXPECT_EQ(xml,
              "<root time=\"0.00000\" thistime=\"-1.62500\" count=\"0\">\n"
              "  <T time=\"1.62500\" thistime=\"0.00000\" count=\"0\">\n"
              "    <alpha time=\"1.50000\" thistime=\"0.75000\" count=\"3\">\n"
              "      <beta time=\"0.50000\" count=\"1\"/>\n"
              "      <node name=\"a&lt;b&amp;c\" time=\"0.25000\" count=\"2\"/>\n"
              "    </alpha>\n"
              "    <node name=\"ns::Run&apos;&quot;\" time=\"0.12500\" count=\"1\"/>\n"
              "  </T>\n"
              "</root>\n");

    // Parsing the text back proves the escaping loses nothing: the captions return with their <, &
    // and quotes, in document order.
    QXmlStreamReader reader(xml);
    QStringList names;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("node"))
            names << reader.attributes().value("name").toString();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(names, (QStringList{"a<b&c", "ns::Run'\""}));
}

// The children's captions, times, calls and keys in order, one line per node, indented.
std::string Dump(TNode& node, const std::string& indent = {}) {
    // The node passed in is not printed, only what lies below it, so two trees compare equal
    // whatever their roots hold.
    std::string s;
    for (int i = 0; i < node.Count(); ++i) {
        TNode* c = node.Child(i);
        // snprintf cuts a longer line to fit, so captions have to stay short for the whole line,
        // key included, to be compared.
        char line[256];
        std::snprintf(line, sizeof line, "%s%s %.6f %u %llx%s\n", indent.c_str(), c->GetCaption().toStdString().c_str(),
                      c->f_Time, c->f_Count, static_cast<unsigned long long>(c->f_Proc), c->IsThread() ? " thread" : "");
        s += line + Dump(*c, indent + "  ");
    }
    return s;
}

// Two keys need more than 32 bits, and one has its top bit set, so a key shortened or sign-changed
// on the way would show in the dump. The child of 0.75 is added after that of 0.5 and must come
// back before it, as sorted.
TEST_F(ProfilerFormTest, AStoredTreeReopensWithItsCaptionsTimesCallsWholeKeysAndOrder) {
    TTree t;
    TNode* f = Add(t.thread, 0x1234567890ABCDEFull, "функция", 1.25, 7);
    Add(f, 0xFFFFFFFF00000001ull, "вторая", 0.5, 2);
    Add(f, 3, "третья", 0.75, 1);
    Add(t.thread, 4, "leaf", 0.125, 9);
    t.root->UpdateSorting();
    const std::vector<uint8_t> bytes = TProfilerForm::StoreToBytes(*t.root);

    TNode loaded(0, nullptr);
    // Loading has to replace what the root held; a node that survived would appear in the dump.
    Add(&loaded, 77, "left over", 1, 1);
    TProfilerForm::LoadFromBytes(loaded, bytes);
    EXPECT_EQ(Dump(loaded), Dump(*t.root));
    EXPECT_EQ(Dump(loaded),
              "T 0.000000 0 1 thread\n"
              "  функция 1.250000 7 1234567890abcdef\n"
              "    третья 0.750000 1 3\n"
              "    вторая 0.500000 2 ffffffff00000001\n"
              "  leaf 0.125000 9 4\n");
    EXPECT_EQ(loaded.f_Set.at(1)->f_Set.at(4)->GetCaption(), "leaf") << "children registered by key";
    EXPECT_DOUBLE_EQ(loaded.Child(0)->TotalTime(), 1.375) << "an opened thread's total is its calls'";
}

TEST_F(ProfilerFormTest, AnOlderFileIsReadByItsShortKeysAndUnnamedNodesAreNeverLookedUp) {
    // A node whose key is the address of a text in this process: the file's key must not be read.
    static const char secret[] = "text in memory";
    // Live nodes take their caption from the text at their key's address. This address is
    // readable, so a loader that did the same with a key from a file would show the text instead
    // of failing.
    const auto address = reinterpret_cast<uintptr_t>(secret);
    // The tags as the loader reads them: 1 caption, 2 time, 3 calls, 4 the key's low 32 bits, 5 a
    // child, 6 the whole key.
    TMemoryTaggedWriter thread, named, unnamed;
    unnamed.PutDouble(2, 0.25);
    unnamed.PutInt(3, 2);
    // Both forms of the key are written. The lookup by the full address below succeeds only if tag
    // 6 is preferred wherever the address exceeds 32 bits.
    unnamed.PutUint(4, static_cast<uint32_t>(address));
    unnamed.PutInt64(6, static_cast<int64_t>(address));
    named.PutAnsi(1, "old");
    named.PutDouble(2, 0.5);
    named.PutInt(3, 1);
    named.PutUint(4, 0xABCD);
    named.PutInt(99, 5);  // a tag of a later version: skipped
    thread.PutAnsi(1, "thr");
    thread.PutDouble(2, 0);
    thread.PutInt(3, 0);
    thread.PutUint(4, 7);
    thread.PutStream(5, named);
    thread.PutStream(5, unnamed);
    TMemoryTaggedWriter file;
    // The file itself is like a nameless node whose children are the threads, which is why thr is
    // marked as a thread without any tag saying so.
    file.PutStream(5, thread);

    TNode root(0, nullptr);
    TProfilerForm::LoadFromBytes(root, file.ToByteArray());
    ASSERT_EQ(root.Count(), 1);
    TNode* thr = root.Child(0);
    EXPECT_EQ(thr->GetCaption(), "thr");
    EXPECT_EQ(thr->f_Proc, 7u);
    EXPECT_TRUE(thr->IsThread());
    TNode* old = thr->f_Set.at(0xABCD);
    EXPECT_EQ(old->GetCaption(), "old");
    EXPECT_EQ(old->f_Count, 1u);
    TNode* nameless = thr->f_Set.at(address);
    EXPECT_EQ(nameless->GetCaption().toStdString(), UnnamedKeyText(address));
    EXPECT_NE(nameless->GetCaption(), QString::fromLatin1(secret));
}

TEST_F(ProfilerFormTest, ABrokenFileIsRefusedAndLeavesNoTree) {
    // Nested far deeper than any call stack; and a file cut short.
    std::vector<uint8_t> deep;
    // Each round wraps the bytes so far as the child of a new node, giving 5000 levels from the
    // inside out.
    for (int i = 0; i < 5000; ++i) {
        TMemoryTaggedWriter w;
        w.PutBytes(5, deep);
        deep = w.ToByteArray();
    }
    TTree t;
    Add(t.thread, 10, "a", 1, 1);
    std::vector<uint8_t> cut = TProfilerForm::StoreToBytes(*t.root);
    cut.pop_back();
    TProfilerForm form(nullptr);
    // std::pair deduces const char* from both names, so the two pairs share a type despite
    // literals of different lengths and can form one list.
    for (const auto& [name, bytes] : {std::pair{"deep.ppf", deep}, std::pair{"cut.ppf", cut}}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // QFile buffers its writes; closing puts the bytes on disk before the form opens the same
        // path.
        file.close();
        EXPECT_ANY_THROW(form.OpenFile(Path(name))) << name;
        EXPECT_EQ(form.Root()->Count(), 0) << name;
        // An action's visibility is its own flag, independent of whether the form is shown, so no
        // show() is needed to test it.
        EXPECT_TRUE(form.tiRefresh->isVisible()) << "still live";
    }
    EXPECT_ANY_THROW(form.OpenFile(Path("missing.ppf")));
}

TEST_F(ProfilerFormTest, SavingAppendsTheFiltersExtensionOnlyWhenMissingAndOpeningSwitchesTheToolbar) {
    struct Case {
        const char* name;
        int filter;
        const char* written;
    };
    // Filter 0 stands for ppf and 1 for xml. The last case has its extension in capitals, which
    // counts as present.
    const Case cases[] = {{"a", 0, "a.ppf"}, {"b.ppf", 0, "b.ppf"}, {"c", 1, "c.xml"}, {"d.XML", 1, "d.XML"}};
    TProfilerForm form(nullptr);
    Section(kAlpha, 100);
    form.Refresh();
    for (const Case& c : cases) {
        form.StoreFile(Path(c.name), c.filter);
        EXPECT_TRUE(QFile::exists(Path(c.written))) << c.name;
    }
    // Exactly four entries, so no second file such as b.ppf.ppf was left beside the expected ones.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 4);

    // Taken before opening, which replaces the form's tree with the one from the file.
    const std::string live = Dump(*form.Root());
    form.OpenFile(Path("a.ppf"));
    EXPECT_EQ(Dump(*form.Root()), live);
    EXPECT_FALSE(form.tiRefresh->isVisible());
    EXPECT_TRUE(form.tiCloseFile->isVisible());
    form.tiCloseFile->trigger();
    EXPECT_TRUE(form.tiRefresh->isVisible());
    EXPECT_FALSE(form.tiCloseFile->isVisible());
    ASSERT_EQ(form.Root()->Count(), 1) << "back to the live statistics of this thread";
    EXPECT_EQ(form.Root()->Child(0)->Count(), 0) << "nothing measured since";
}

// The grid's rows: caption, time, calls.
QStringList Rows(QTableWidget* grid) {
    // item() gives null for a cell that was never filled, so the first three columns must be
    // filled in all rows.
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << grid->item(r, 0)->text() + "|" + grid->item(r, 1)->text() + "|" + grid->item(r, 2)->text();
    return rows;
}

TEST_F(ProfilerFormTest, AProfileSumsOneProcedureOverItsDepthsAndFollowsTheTree) {
    // The grids' numbers follow the default locale; this one gives the decimal point that the
    // expected rows contain.
    QLocale::setDefault(QLocale::c());
    TProfilerForm form(nullptr);
    TNode* thread = form.Root()->CreateChild(1);
    thread->MarkThread();
    thread->f_Caption = "T";
    TNode* a = Add(thread, 10, "A", 1.0, 1);
    TNode* p1 = Add(a, 20, "P", 0.7, 2);
    TNode* b = Add(p1, 30, "B", 0.4, 1);
    TNode* p2 = Add(b, 20, "P", 0.3, 1);
    TNode* p3 = Add(p2, 20, "P", 0.1, 4);
    thread->ExpandAll();

    // P is summed by own time, since its calls nest: 0.7 - 0.4, 0.4 less nothing of B's, give p1
    // 0.3, p2 0.3 - 0.1 = 0.2 and p3 0.1, together 0.6. Adding totals would count the nested calls
    // again and give 1.1.
    const std::vector<TProfilerForm::TProfileItem> items = TProfilerForm::MakeProfile(*a);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].Caption, "P");
    EXPECT_DOUBLE_EQ(items[1].Time, 0.6);
    EXPECT_EQ(items[1].Count, 7u);
    EXPECT_EQ(items[1].Nodes, (std::vector<TNode*>{p1, p2, p3}));

    form.show();
    form.ShowProfile(a);
    EXPECT_TRUE(form.pnlTopCalls->isVisible());
    EXPECT_EQ(form.pnlTopCaption->text(), "Профиль: A");
    EXPECT_EQ(Rows(form.grdTop), (QStringList{"P|0.60000|7", "A|0.30000|1", "B|0.10000|1"})) << "by time, descending";
    EXPECT_EQ(form.grdTop->horizontalHeaderItem(0)->text(), "Метод");

    // Selecting in the tree moves both grids: the upper one to P's summed row, the lower one to
    // the single P node chosen, whose call count of 1 tells it from its siblings with 2 and 4.
    form.trgCalls->SetSelectedNode(p2);
    EXPECT_EQ(form.grdTop->currentRow(), 0) << "the item of the selected node";
    EXPECT_EQ(Rows(form.grdTopSub), (QStringList{"P|0.30000|2", "P|0.20000|1", "P|0.10000|4"}));
    ASSERT_GE(form.grdTopSub->currentRow(), 0);
    EXPECT_EQ(form.grdTopSub->item(form.grdTopSub->currentRow(), 2)->text(), "1") << "the node's own row";

    form.ShowProfile(nullptr);
    EXPECT_FALSE(form.pnlTopCalls->isVisible());
    QLocale::setDefault(QLocale::system());
}

TEST_F(ProfilerFormTest, TheBarsShowTheShareAndTheOwnPart) {
    TProfilerForm form(nullptr);
    form.Root()->Clear();  // without the live statistics of this thread
    TNode* thread = form.Root()->CreateChild(1);
    thread->MarkThread();
    thread->f_Caption = "T";
    TNode* a = Add(thread, 10, "a", 2.0, 1);
    TNode* b = Add(a, 20, "b", 2.0, 1);
    (void)b;
    thread->SetExpanded(true);
    a->SetExpanded(true);
    // On a plain white ground, a pixel that isn't white can only come from something drawn in the
    // cell.
    form.trgCalls->SetColor(Qt::white);
    form.show();
    // Lets the pending layout and resize events run, so the column widths are settled before the
    // picture is taken.
    QApplication::processEvents();
    const QImage shot = form.trgCalls->viewport()->grab().toImage();
    const TGridModel& m = form.trgCalls->Model();
    EXPECT_GE(m.GetColWidths(0), 200) << "the tree column's least width";
    int widths = 0;
    // A grid line is counted for every column, the last included; only then does the sum meet the
    // viewport's width.
    for (int i = 0; i < m.ColCount(); ++i) widths += m.GetColWidths(i) + m.GridLineWidth();
    EXPECT_EQ(widths, form.trgCalls->viewport()->width()) << "the tree column takes the rest";
    auto at = [&](int col, int row, bool left) {
        const QRect r = m.CellRect(col, row);
        // The left probe is 2 pixels inside the cell, the other near its middle: in a cell 100
        // wide it falls at 99 - 2 - 50 = 47 from the left. A bar must reach at least half way to
        // colour it.
        return shot.pixelColor(left ? r.left() + 2 : r.right() - 2 - r.width() / 2, r.top() + 2);
    };
    // Rows: 1 the thread, 2 a (own 0, all of its thread), 3 b (all of a, all its own).
    EXPECT_EQ(at(1, 2, true), QColor(0xC0, 0xC0, 0xC0)) << "a's share of its thread";
    // a's total is 2.0 and so is its child's, so the own-time bar has zero length and even the
    // leftmost probe finds the background.
    EXPECT_EQ(at(2, 2, true), QColor(Qt::white)) << "a has no own time";
    EXPECT_EQ(at(1, 3, true), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(at(2, 3, true), QColor(222, 222, 222)) << "b's own time is all of it";
    EXPECT_EQ(at(2, 3, false), QColor(222, 222, 222)) << "across the cell";
}

}  // namespace
}  // namespace kiv
