/*
 * Shows where the program's time goes as a call tree with one top node per thread, next to a flat
 * profile of a chosen node. Pulled statistics are added into the tree under root_, or a stored
 * file replaces that tree; both paths sort the nodes and leave the drawing to the grid, which
 * calls back into DrawCell. The profile is computed from a subtree on demand and cached in the
 * node it belongs to. f_NodeForTop and f_TopNonStop point into the tree, so they must be dropped
 * before the nodes go. f_Selecting keeps the tree and the two profile grids from answering each
 * other's selection changes.
 */
#include "rtl/inspect/ProfilerForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <typeinfo>

#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// The profiler does not meter the tree-node code run for the viewer's own nodes.
const bool skipsTheViewersNodes = (SkipNodeClass = &typeid(TProfilerForm::TNode), true);

// The node stream's tags.
constexpr TBinTag kTagCaption = 1, kTagTime = 2, kTagCount = 3, kTagKey = 4, kTagChild = 5, kTagWholeKey = 6;
// Deeper than any call stack measured; a file nested deeper is not a profile.
constexpr int kMaxFileDepth = 4096;

// These must match the positions of the titles in the form's constructor, where the loop index
// becomes the column's ID. Column 0 is the caption and is not painted by DrawCell.
constexpr int kColTime = 1, kColOwn = 2, kColCalls = 3;
constexpr int kMinTreeColumn = 200;

// Text for the screen and the clipboard in the user's locale; files go through FileNumber instead.
QString Seconds(double value) { return QLocale().toString(value, 'f', 5); }
QString Calls(uint32_t value) { return QLocale().toString(static_cast<qulonglong>(value)); }
// Numbers in files use "." whatever the user's locale.
QString FileNumber(double value) { return QString::number(value, 'f', 5); }

// The width of a bar as a part of its cell. Own time can come out negative when the children's
// totals exceed the node's, so a share of -0.1 gives 0 and one of 1.2 gives 1.
double Clamped(double share) { return share > 0 ? std::min(share, 1.0) : 0; }

// Writes a node's own fields and then each child as a nested stream of the same form. The root
// contributes only its children, because it has no caption or measurements worth keeping.
void WriteNode(TTaggedWriter& writer, TProfilerForm::TNode& node) {
    if (node.ParentNode()) {
        writer.PutAnsi(kTagCaption, StringToAnsi(node.GetCaption().toStdString()));
        writer.PutDouble(kTagTime, node.f_Time);
        // The count travels as a signed number and is cast back on reading, so the bits survive:
        // 3000000000 is written as -1294967296 and read as 3000000000 again.
        writer.PutInt(kTagCount, static_cast<int32_t>(node.f_Count));
        // Only the low 32 bits fit here: the key 0x140001000 is stored as 0x40001000. The whole
        // key follows under its own tag, and ReadNode prefers it.
        writer.PutUint(kTagKey, static_cast<uint32_t>(node.f_Proc));
        writer.PutInt64(kTagWholeKey, static_cast<int64_t>(node.f_Proc));
    }
    for (int i = 0; i < node.Count(); ++i) {
        // A child is built complete in memory first, since it goes into the parent's stream as one
        // tagged block that a reader can take or skip as a unit.
        TMemoryTaggedWriter child;
        WriteNode(child, *node.Child(i));
        writer.PutStream(kTagChild, child);
    }
}

// Fills a node from its stream, replacing what it held. Fields may come in any order and may be
// absent, so whatever depends on several of them waits until the loop has ended. An exception
// leaves the node partly filled, which OpenFile answers by clearing the root.
void ReadNode(TTaggedReader& reader, TProfilerForm::TNode& node, int depth) {
    // The recursion follows the nesting of the file, so without this bound a damaged file could
    // exhaust the stack. The root is depth 0.
    if (depth > kMaxFileDepth) throw Exception("Файл профиля повреждён: слишком глубокое дерево вызовов");
    node.Clear();
    uint32_t key32 = 0;
    // Kept apart from key32 so that the whole key wins whichever of the two tags comes first, and
    // so that a stored whole key of 0 still counts as present.
    std::optional<uint64_t> key64;
    bool named = false;
    while (const TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagCaption:
                node.f_Caption = QString::fromStdString(AnsiToString(reader.GetAnsi()));
                named = true;
                break;
            case kTagTime: node.f_Time = reader.GetDouble(); break;
            case kTagCount: node.f_Count = static_cast<uint32_t>(reader.GetInt()); break;
            case kTagKey: key32 = reader.GetUint(); break;
            case kTagWholeKey: key64 = static_cast<uint64_t>(reader.GetInt64()); break;
            case kTagChild: {
                // The child joins the parent's list at once but not its index, because its key is
                // still unknown and stands at 0 until its own stream has been read.
                auto* child = new TProfilerForm::TNode(0, &node);
                TMemoryTaggedReader nested;
                reader.GetStreamInPlace(kTagChild, nested);
                ReadNode(nested, *child, depth + 1);
                break;
            }
            default: break;  // the next tag skips what is not read
        }
    }
    node.f_Proc = key64 ? static_cast<uintptr_t>(*key64) : key32;
    // A file's key is no address of this process: a node without its caption is named by the
    // key's digits, never by what memory holds there.
    if (!named && node.ParentNode()) node.f_Caption = QString::fromStdString(UnnamedKeyText(node.f_Proc));
    // Now that the children have their keys they can be indexed. If two share a key, the index
    // keeps the first, while both remain in the tree.
    for (int i = 0; i < node.Count(); ++i) node.f_Set.emplace(node.Child(i)->f_Proc, node.Child(i));
}

// Total time descending, equal totals by key, larger first.
int CompareNodes(const void* a, const void* b, void*) {
    // The sort hands over the addresses of the array's elements, which are themselves node
    // pointers, hence the double indirection.
    const auto* x = static_cast<const TProfilerForm::TNode*>(*static_cast<TGridNode* const*>(a));
    const auto* y = static_cast<const TProfilerForm::TNode*>(*static_cast<TGridNode* const*>(b));
    const double tx = x->TotalTime(), ty = y->TotalTime();
    if (tx != ty) return tx > ty ? -1 : 1;
    // The tie-break gives nodes with equal times a fixed order, so rows do not change places from
    // one refresh to the next.
    if (x->f_Proc != y->f_Proc) return x->f_Proc > y->f_Proc ? -1 : 1;
    return 0;
}

// Merges one measured subtree into the viewer's. Calls and time are added to what the node already
// holds, so successive refreshes accumulate, and nodes absent from the new statistics keep their
// values.
void AddTree(TProfilerForm::TNode& node, const kiv::TNode& stat) {
    node.f_Count += stat.Calls;
    // Divides by a million on the way in, so a measured 2500000 adds 2.5 to the node and is shown
    // with five decimals.
    node.f_Time += static_cast<double>(stat.Time) / 1000000.0;
    // The cached profile was computed from the old numbers. The path from the thread down to a
    // changed node passes through here, so the profiles cached along that path are dropped too.
    node.f_Profile.reset();
    // The used slots in slot order, as GetChildren lists them, without a list per node.
    const void* const* keys = stat.Keys();
    const kiv::TNode* const* children = stat.Nodes();
    for (int32_t i = 0; i < stat.FCapacity; ++i)
        if (keys[i]) {
            const auto key = reinterpret_cast<uintptr_t>(keys[i]);
            TProfilerForm::TNode* child = node.f_Set.find(key);
            // The index is asked first so that a known function is extended and keeps its node,
            // and with it the selection and the cached caption; only a new key makes a node.
            AddTree(child ? *child : *node.CreateChild(key), *children[i]);
        }
    // Sorted while its children are at hand: only the nodes that got statistics can change order.
    node.SortChildren();
}


// A colon is deliberately not accepted here or below, so a caption such as "TFoo::Bar" is not a
// plain name and is written as an element "node" with a name attribute.
bool IsXmlNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsXmlNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}
// A caption that XML takes as an element's name as it is: a letter or "_", then letters, digits,
// "_", "-" and "."; no ":" (a namespace prefix) and nothing beginning with "xml", which XML keeps.
bool IsPlainXmlName(const QString& s) {
    if (s.isEmpty() || !IsXmlNameStart(s.front()) || s.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    // The first character passes this test as well, since whatever may start a name may also
    // continue it.
    return std::all_of(s.begin(), s.end(), IsXmlNameChar);
}

// The apostrophe is replaced last: its replacement contains "&", which toHtmlEscaped would
// otherwise escape a second time.
QString XmlEscaped(const QString& s) {
    QString out = s.toHtmlEscaped();  // & < > "
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

// Writes a node and its subtree as indented elements, in the order in which the children are
// currently sorted.
void WriteXml(QByteArray& out, TProfilerForm::TNode& node, const QString& indent) {
    const bool root = !node.ParentNode();
    const QString caption = root ? QStringLiteral("root") : node.GetCaption();
    // A caption that is no XML name becomes the attribute of an element "node".
    const bool plain = IsPlainXmlName(caption);
    // The closing tag takes only this name, whereas the opening one may carry the caption as an
    // attribute, so the two strings are kept apart.
    const QString name = plain ? caption : QStringLiteral("node");
    const QString open = plain ? name : name + QStringLiteral(" name=\"") + XmlEscaped(caption) + QLatin1Char('"');
    double total = node.TotalTime();
    double own = node.OwnTime();
    if (root) {
        // The threads' totals are not summed into the root's.
        total = node.f_Time;
        own = total;
        for (int i = 0; i < node.Count(); ++i) own -= node.Child(i)->TotalTime();
    }
    // A leaf has no separate "thistime", because without children its own time equals its total,
    // and it closes itself in one line.
    if (node.Count() == 0) {
        out += (indent + QLatin1Char('<') + open + QStringLiteral(" time=\"") + FileNumber(total) +
                QStringLiteral("\" count=\"") + QString::number(node.f_Count) + QStringLiteral("\"/>\n"))
                   .toUtf8();
        return;
    }
    out += (indent + QLatin1Char('<') + open + QStringLiteral(" time=\"") + FileNumber(total) +
            QStringLiteral("\" thistime=\"") + FileNumber(own) + QStringLiteral("\" count=\"") +
            QString::number(node.f_Count) + QStringLiteral("\">\n"))
               .toUtf8();
    const QString inner = indent + QStringLiteral("  ");
    for (int i = 0; i < node.Count(); ++i) WriteXml(out, *node.Child(i), inner);
    out += (indent + QStringLiteral("</") + name + QStringLiteral(">\n")).toUtf8();
}

// Walks the subtree from the top and gathers the nodes of one key into one item, in the order in
// which the keys are first met. byKey maps a key to its position in items, which stays valid as
// the vector grows.
void CollectProfile(TProfilerForm::TNode& node, std::vector<TProfilerForm::TProfileItem>& items,
                    std::map<uintptr_t, size_t>& byKey) {
    auto [at, added] = byKey.try_emplace(node.f_Proc, items.size());
    if (added) items.push_back({node.GetCaption(), 0, 0, {}});
    // This reference must not be used after the recursion below, because a push_back there may
    // move the items.
    TProfilerForm::TProfileItem& item = items[at->second];
    // Own times are summed rather than totals, so recursion is not counted twice: a function with
    // total 5 that calls itself with total 3 gives 2 + 3 = 5, where the totals would give 8.
    item.Time += node.OwnTime();
    item.Count += node.f_Count;
    item.Nodes.push_back(&node);
    for (int i = 0; i < node.Count(); ++i) CollectProfile(*node.Child(i), items, byKey);
}

// A grid cell that sorts by its number when it has one, else by locale order of its text.
class TProfileCell final : public QTableWidgetItem {
public:
    // The number is kept beside the text because the text is rounded and formatted for the locale,
    // and sorting by it would put "10" before "9".
    TProfileCell(const QString& text, std::optional<double> number) : QTableWidgetItem(text), number_(number) {
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        setTextAlignment(number ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    }
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* o = dynamic_cast<const TProfileCell*>(&other);
        if (o && number_ && o->number_) return *number_ < *o->number_;
        return QString::localeAwareCompare(text(), other.text()) < 0;
    }

private:
    std::optional<double> number_;
};

// Makes an empty grid of three columns that starts out sorted by time, the largest first. Because
// the user can re-sort it, a row number says nothing about the data; SourceOf gives the index.
QTableWidget* ProfileGrid(QWidget* owner, const char* name) {
    auto* grid = new QTableWidget(0, 3, owner);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels({QStringLiteral("Метод"), QStringLiteral("Время"), QStringLiteral("Вызовы")});
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(true);
    grid->sortByColumn(1, Qt::DescendingOrder);
    return grid;
}

// A row's cells; the row keeps its source index under the caption's user role.
void SetProfileRow(QTableWidget* grid, int row, int source, const QString& caption, double time, uint32_t count) {
    // Sorting must be switched off while rows are filled, as both callers do: with it on, setting
    // a cell of the sorted column may move the row, and the next cell would land in another one.
    auto* first = new TProfileCell(caption, std::nullopt);
    first->setData(Qt::UserRole, source);
    grid->setItem(row, 0, first);
    grid->setItem(row, 1, new TProfileCell(Seconds(time), time));
    grid->setItem(row, 2, new TProfileCell(Calls(count), count));
}

// Gives the index that SetProfileRow stored, or -1 for no row, an empty row or a cell without an
// index. Callers rely on -1 meaning that nothing is chosen.
int SourceOf(QTableWidget* grid, int row) {
    const QTableWidgetItem* item = row >= 0 ? grid->item(row, 0) : nullptr;
    return item && item->data(Qt::UserRole).isValid() ? item->data(Qt::UserRole).toInt() : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The children's index

TProfilerForm::TNode* TProfilerForm::TChildSet::at(uintptr_t key) const {
    TNode* child = find(key);
    if (!child) throw std::out_of_range("no child of that key");
    return child;
}

// Adds a child under its key; a key already present keeps its first child. The test for growth
// comes first, so there is always a free slot where a probe can end. With 8 slots four entries
// fit, and the fifth makes it 16, since 5 * 2 > 8.
void TProfilerForm::TChildSet::emplace(uintptr_t key, TNode* child) {
    // At most half full, so that a probe ends soon.
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<std::pair<uintptr_t, TNode*>> old(std::max<size_t>(8, slots_.size() * 2));
        old.swap(slots_);
        count_ = 0;
        // The slots depend on the table's size, so each entry is placed anew. Refilling cannot
        // trigger another growth, because the old entries take at most a quarter of the doubled
        // table.
        for (const auto& [k, c] : old)
            if (c) emplace(k, c);
    }
    std::pair<uintptr_t, TNode*>& slot = slots_[Slot(key)];
    // A slot is free when its child is null, not when its key is 0, so 0 remains a usable key.
    if (slot.second) return;
    slot = {key, child};
    ++count_;
}

void TProfilerForm::TChildSet::clear() {
    slots_.clear();
    count_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The node

TProfilerForm::TNode::TNode(uintptr_t key, TNode* parent) : f_Proc(key) {
    // Joining the parent's list does not enter the node in the parent's f_Set; CreateChild and
    // ReadNode do that once the key is known.
    if (parent) parent->AddChild(this);
}

TProfilerForm::TNode::~TNode() = default;

// The index and the cached profile hold pointers to the descendants, so they must go together with
// the children. Left behind, they would let CreateChild return a node that is no longer in the
// tree.
void TProfilerForm::TNode::Clear() {
    f_Set.clear();
    TArray::Clear();
    f_Profile.reset();
}

// Gives the child of this key, making it when there is none. New children are appended, so the
// caller has to sort the level afterwards.
TProfilerForm::TNode* TProfilerForm::TNode::CreateChild(uintptr_t key) {
    if (TNode* found = f_Set.find(key)) return found;
    auto* child = new TNode(key, this);
    f_Set.emplace(key, child);
    // The grid does not show the root itself, so the root is opened with its first child;
    // otherwise the threads would stay hidden under a closed node.
    if (!ParentNode() && Count() == 1) SetExpanded(true);
    return child;
}

void TProfilerForm::TNode::SortChildren() {
    // A refresh mostly keeps the order: a level already in order is left as it is.
    const TGridNode* const* items = TypedItems<TGridNode*>();
    bool ordered = true;
    // Only neighbours are compared, which is enough to prove the whole level ordered and costs one
    // pass. Equal nodes count as ordered.
    for (int i = 1; i < Count() && ordered; ++i) ordered = CompareNodes(&items[i - 1], &items[i], nullptr) <= 0;
    if (ordered) return;
    SortItems(CompareNodes, nullptr);
    // The grid is told only after a real change of order, and only if the node belongs to one.
    if (Lines()) Lines()->NodeChanged(this);
}

// Sorts the whole subtree, for a tree read from a file. AddTree needs no such pass because it
// sorts each level as it leaves it.
void TProfilerForm::TNode::UpdateSorting() {
    SortChildren();
    for (int i = 0; i < Count(); ++i) Child(i)->UpdateSorting();
}

void TProfilerForm::TNode::MarkThread() {
    f_ImgIndex = kThreadImage;
    // The image list is taken from the parent, so the root must have received its own before the
    // first thread is added.
    if (const TNode* parent = ParentNode()) Images = parent->Images;
    SetImageIndex(kThreadImage);
}

TProfilerForm::TNode* TProfilerForm::TNode::Child(int index) const { return static_cast<TNode*>(Items(index)); }
TProfilerForm::TNode* TProfilerForm::TNode::ParentNode() const { return static_cast<TNode*>(Parent()); }

double TProfilerForm::TNode::OwnTime() const {
    double own = TotalTime();
    for (int i = 0; i < Count(); ++i) own -= Child(i)->TotalTime();
    return own;
}

// The node's part of its parent's total, for the bar in the time column: 2 of 8 gives 0.25. The
// root, and a parent with no time, give 0 instead of a division by zero.
double TProfilerForm::TNode::Share() const {
    const TNode* parent = ParentNode();
    if (!parent) return 0;
    const double whole = parent->TotalTime();
    return whole != 0 ? TotalTime() / whole : 0;
}

// The name is looked up on first need and then kept, because most of the work of showing a tree
// would otherwise be repeated lookups. Threads have their caption set directly, since their key is
// a thread id and names no function.
QString TProfilerForm::TNode::GetCaption() {
    if (f_Caption.isEmpty())
        f_Caption = ParentNode() ? QString::fromStdString(KeyName(reinterpret_cast<const void*>(f_Proc)))
                                 : QStringLiteral("root");
    return f_Caption;
}

// Paints the three number columns. The bar in the time column compares the node with its parent,
// the one in the own-time column compares own time with the node's total. The bar is filled first
// so that the text lies on top of it.
void TProfilerForm::TNode::DrawCell(QPainter& Canvas, int, int ColumnID, const QRect& Rect, TGridDrawState) {
    QString text;
    if (ColumnID == kColTime) {
        const QRect bar(Rect.left(), Rect.top(), static_cast<int>(Rect.width() * Clamped(Share())), Rect.height());
        Canvas.fillRect(bar, QColor(0xC0, 0xC0, 0xC0));
        text = Seconds(TotalTime());
    } else if (ColumnID == kColOwn) {
        const double total = TotalTime();
        const double share = total != 0 ? OwnTime() / total : 0;
        const QRect bar(Rect.left(), Rect.top(), static_cast<int>(Rect.width() * Clamped(share)), Rect.height());
        Canvas.fillRect(bar, QColor(222, 222, 222));
        text = Seconds(OwnTime());
    } else if (ColumnID == kColCalls) {
        text = Calls(f_Count);
    } else {
        return;
    }
    Canvas.drawText(Rect.adjusted(1, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, text);
}

// ---------------------------------------------------------------------------------------------
// The statistics and the files

void TProfilerForm::AddStatistics(TNode& root, std::vector<TThreadStat>& stats) {
    // A thread is recognised by its id from one refresh to the next. Its caption is set each time,
    // so a thread that was named later shows its new name; one without a name and with id 12
    // becomes "Thread-12".
    for (TThreadStat& stat : stats) {
        TNode* thread = root.CreateChild(stat.ThreadID);
        thread->MarkThread();
        thread->f_Caption = stat.ThreadName.empty() ? QStringLiteral("Thread-%1").arg(stat.ThreadID)
                                                    : QString::fromStdString(stat.ThreadName);
        if (stat.Root) AddTree(*thread, *stat.Root);
    }
    // AddTree sorted the levels below each thread, but the threads' own order can be judged only
    // when all of them have their new times.
    root.SortChildren();
}

// The result holds pointers to the nodes of the subtree, including the node itself, so it is valid
// only as long as that subtree exists.
std::vector<TProfilerForm::TProfileItem> TProfilerForm::MakeProfile(TNode& node) {
    std::vector<TProfileItem> items;
    std::map<uintptr_t, size_t> byKey;
    CollectProfile(node, items, byKey);
    return items;
}

std::vector<uint8_t> TProfilerForm::StoreToBytes(TNode& root) {
    TMemoryTaggedWriter writer;
    WriteNode(writer, root);
    return writer.ToByteArray();
}

void TProfilerForm::LoadFromBytes(TNode& root, std::span<const uint8_t> bytes) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    ReadNode(reader, root, 0);
    // The file keeps no thread mark: the root's children are the threads, whose totals are sums.
    for (int i = 0; i < root.Count(); ++i) root.Child(i)->MarkThread();
    // Sorting follows the marking because it compares the threads' totals.
    root.UpdateSorting();
    root.SetExpanded(true);
}

QByteArray TProfilerForm::ExportXml(TNode& root) {
    QByteArray out;
    WriteXml(out, root, QString());
    return out;
}

// ---------------------------------------------------------------------------------------------
// The form

TProfilerForm::TProfilerForm(QWidget* owner) : QWidget(owner, Qt::Window), root_(new TNode(0, nullptr)) {
    setObjectName("TProfilerForm");
    // Closing the window frees the form, after which the debug menu's guarded pointer is null and
    // its next click makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Профайлер"));
    resize(734, 444);
    const platform::TImageList* small = nullptr;
    if (QuorvelKernel) {
        QObject* list = nullptr;
        QuorvelKernel->GetImageList(list, size16x16);
        small = dynamic_cast<const platform::TImageList*>(list);
    }

    toolbar = new QToolBar(this);
    toolbar->setObjectName("tlbMain");
    auto tool = [this](const char* name, const QString& caption, const QString& hint) {
        QAction* a = toolbar->addAction(caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    tiOpen = tool("tiOpen", QStringLiteral("Открыть"), QStringLiteral("Загрузить из файла"));
    tiStore = tool("tiStore", QStringLiteral("Сохранить"), QStringLiteral("Сохранить в файл"));
    tiRefresh = tool("tiRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить"));
    tiRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    tiRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works within the widgets that hold the action. Adding it to the form as well as
    // to the toolbar lets F5 act while the focus is in the tree or a grid.
    addAction(tiRefresh);
    tiCloseFile = tool("tiCloseFile", QStringLiteral("Закрыть"), QStringLiteral("Закрыть файл"));
    tiCloseFile->setVisible(false);
    tiClear = tool("tiClear", QStringLiteral("Очистить"), QStringLiteral("Очистить"));
    connect(tiOpen, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { OpenClick(); }); });
    connect(tiStore, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { StoreClick(); }); });
    connect(tiRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(tiCloseFile, &QAction::triggered, this, [this] { CloseFile(); });
    connect(tiClear, &QAction::triggered, this, [this] { Clear(); });

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName("splMain");
    pnlCalls = new QWidget(split);
    pnlCalls->setObjectName("pnlCalls");
    auto* callsLayout = new QVBoxLayout(pnlCalls);
    callsLayout->setContentsMargins(0, 0, 0, 0);
    callsLayout->addWidget(new QLabel(QStringLiteral("Потоки / Дерево вызовов"), pnlCalls));
    trgCalls = new TTreeGrid(pnlCalls);
    trgCalls->setObjectName("trgCalls");
    const QStringList titles = {QStringLiteral("Метод/функция"), QStringLiteral("Время"), QStringLiteral("Свое время"),
                                QStringLiteral("Вызовы")};
    for (int i = 0; i < titles.size(); ++i) {
        TColumnRec& c = trgCalls->Columns().Add();
        c.ID = i;
        c.Title = titles[i];
    }
    trgCalls->Model().SetRowCount(2);
    trgCalls->Model().SetFixedRows(1);
    trgCalls->SetShowRoot(false);
    for (int i = 1; i < titles.size(); ++i) trgCalls->Model().SetColWidths(i, 100);
    // Once the tree column's width has been changed here, AdjustTreeColumn stops fitting it to the
    // window.
    trgCalls->OnChangingColWidth = [this](TTreeGrid*, int col, int&) {
        if (col == 0) f_FixedTreeCol = true;
    };
    trgCalls->OnSelectedNode = [this](TTreeGrid*) { SyncProfileWithTree(); };
    // Set before the first Refresh, because MarkThread copies the list from the root to the
    // threads. It stays null when there is no kernel to ask.
    root_->Images = small;
    trgCalls->SetRootNode(root_);
    callsLayout->addWidget(trgCalls);

    popup = new QMenu(this);
    miProfile = popup->addAction(QStringLiteral("Профиль функции"));
    miProfile->setObjectName("miProfile");
    connect(miProfile, &QAction::triggered, this,
            [this] { ShowProfile(static_cast<TNode*>(trgCalls->SelectedNode())); });
    trgCalls->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(trgCalls, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup->popup(trgCalls->mapToGlobal(at)); });
    // Mouse and resize events arrive at the viewport, key presses at the grid itself, so
    // eventFilter has to watch both.
    trgCalls->viewport()->installEventFilter(this);
    trgCalls->installEventFilter(this);

    pnlTopCalls = new QWidget(split);
    pnlTopCalls->setObjectName("pnlTopCalls");
    auto* topLayout = new QVBoxLayout(pnlTopCalls);
    topLayout->setContentsMargins(0, 0, 0, 0);
    pnlTopCaption = new QLabel(QStringLiteral("Профиль:"), pnlTopCalls);
    pnlTopCaption->setObjectName("pnlTop");
    grdTop = ProfileGrid(pnlTopCalls, "grdTop");
    auto* subCaption = new QLabel(QStringLiteral("Детализация элемента профиля"), pnlTopCalls);
    subCaption->setObjectName("pnlTopSub");
    grdTopSub = ProfileGrid(pnlTopCalls, "grdTopSub");
    grdTopSub->setFixedHeight(200);
    topLayout->addWidget(pnlTopCaption);
    topLayout->addWidget(grdTop, 1);
    topLayout->addWidget(subCaption);
    topLayout->addWidget(grdTopSub);
    pnlTopCalls->hide();
    split->setSizes({434, 300});
    // While the code itself fills or moves the upper grid, f_Selecting is set and the lower grid
    // is filled by an explicit call instead.
    connect(grdTop, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!f_Selecting) ShowProfileItem(SourceOf(grdTop, row));
    });
    auto selectDetailed = [this] {
        // Both grids may be sorted differently from the data, so the rows are turned into indexes:
        // the first into the chosen item's Nodes, the second into the profile.
        const int source = SourceOf(grdTopSub, grdTopSub->currentRow());
        const int item = SourceOf(grdTop, grdTop->currentRow());
        if (!f_TopNonStop || item < 0 || source < 0) return;
        // Selecting in the tree calls SyncProfileWithTree, which would set the grids' current rows
        // again under the user's double click; the flag makes it return at once.
        f_Selecting = true;
        trgCalls->SetSelectedNode((*f_TopNonStop)[static_cast<size_t>(item)].Nodes[static_cast<size_t>(source)]);
        f_Selecting = false;
    };
    connect(grdTop, &QTableWidget::cellDoubleClicked, this, selectDetailed);
    connect(grdTopSub, &QTableWidget::cellDoubleClicked, this, selectDetailed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(split, 1);

    // Comes last because it uses the tree, the grids and the panel made above.
    Refresh();
}

// The form owns root_. The widgets are freed later, by the base class, so the tree still exists
// here and can be told to release the root.
TProfilerForm::~TProfilerForm() {
    // The tree lets go of the root before the root goes.
    trgCalls->SetRootNode(nullptr);
    delete root_;
}

void TProfilerForm::Refresh() {
    // Keeps the viewer's own work out of the statistics it is collecting. Each way out, the
    // exception included, must switch metering on again and end the grid's update.
    SetCurrentThreadProfilerDisabled(true);
    trgCalls->BeginUpdate();
    try {
        std::vector<TThreadStat> stats = PullStatistics();
        AddStatistics(*root_, stats);
    } catch (...) {
        trgCalls->EndUpdate();
        SetCurrentThreadProfilerDisabled(false);
        throw;
    }
    trgCalls->EndUpdate();
    SetCurrentThreadProfilerDisabled(false);
    trgCalls->viewport()->update();
    // AddTree may have dropped the profile on display, so it is computed and shown again for the
    // same node. isVisibleTo asks about the panel alone and also answers properly while the form
    // itself is not shown.
    if (pnlTopCalls->isVisibleTo(this)) ShowProfile(f_NodeForTop);
}

void TProfilerForm::Clear() {
    SetCurrentThreadProfilerDisabled(true);
    // These go before the nodes they point to, and before the rows are removed, so that a
    // selection change raised by emptying the grid finds no profile.
    f_NodeForTop = nullptr;
    f_TopNonStop = nullptr;
    grdTop->setRowCount(0);
    grdTopSub->setRowCount(0);
    root_->Clear();
    SetCurrentThreadProfilerDisabled(false);
    // Refresh switches metering on again at its end, so the stretch without it is closed first
    // here. If the panel was open, Refresh now calls ShowProfile with null, which hides it.
    Refresh();
}

void TProfilerForm::CloseFile() {
    tiCloseFile->setVisible(false);
    tiRefresh->setVisible(true);
    // The visible actions are swapped first; clearing then drops the file's tree and starts again
    // from the running program's statistics.
    Clear();
}

void TProfilerForm::OpenFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw Exception("Не удалось открыть файл " + fileName.toStdString());
    // The bytes are read before anything is changed, so a file that cannot be opened leaves the
    // current tree as it was.
    const QByteArray bytes = file.readAll();
    // Loading replaces all the nodes, so nothing may point into the old tree from here on.
    f_NodeForTop = nullptr;
    f_TopNonStop = nullptr;
    trgCalls->BeginUpdate();
    try {
        LoadFromBytes(*root_, std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size())));
    } catch (...) {
        // What was read of a broken file is no profile.
        root_->Clear();
        trgCalls->EndUpdate();
        throw;
    }
    trgCalls->EndUpdate();
    // Hiding the action also disables its shortcut, so F5 does not add live statistics to the
    // file's tree.
    tiRefresh->setVisible(false);
    tiCloseFile->setVisible(true);
    // The node shown before no longer exists, so the profile follows the tree's present selection;
    // with none the panel closes.
    if (pnlTopCalls->isVisibleTo(this)) ShowProfile(static_cast<TNode*>(trgCalls->SelectedNode()));
}

void TProfilerForm::StoreFile(QString fileName, int filterIndex) {
    const QString ext = filterIndex == 0 ? QStringLiteral(".ppf") : QStringLiteral(".xml");
    // The chosen format decides the ending: "run" becomes "run.ppf", "run.PPF" stays, and
    // "run.ppf" stored as XML becomes "run.ppf.xml".
    if (!fileName.endsWith(ext, Qt::CaseInsensitive)) fileName += ext;
    QByteArray data;
    if (filterIndex == 0) {
        const std::vector<uint8_t> bytes = StoreToBytes(*root_);
        data = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    } else {
        data = ExportXml(*root_);
    }
    QFile file(fileName);
    // A write that takes fewer bytes than given counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw Exception("Не удалось записать файл " + fileName.toStdString() + ": " + file.errorString().toStdString());
}

// Opens the profile of a node, or closes the panel for null. The node is remembered so that
// Refresh can show it again with new numbers.
void TProfilerForm::ShowProfile(TNode* node) {
    f_NodeForTop = node;
    if (!node) {
        pnlTopCalls->hide();
        return;
    }
    pnlTopCaption->setText(QStringLiteral("Профиль: ") + node->GetCaption());
    if (!node->f_Profile) node->f_Profile = MakeProfile(*node);
    // Points into the node's own cache, so it holds only until that cache is reset or the node
    // goes.
    f_TopNonStop = &*node->f_Profile;
    // Filling and re-sorting may move the current cell; the flag keeps those signals from filling
    // the lower grid in between.
    f_Selecting = true;
    grdTop->setSortingEnabled(false);
    grdTop->clearContents();
    grdTop->setRowCount(std::max<int>(1, static_cast<int>(f_TopNonStop->size())));
    for (size_t i = 0; i < f_TopNonStop->size(); ++i) {
        const TProfileItem& item = (*f_TopNonStop)[i];
        SetProfileRow(grdTop, static_cast<int>(i), static_cast<int>(i), item.Caption, item.Time, item.Count);
    }
    grdTop->setSortingEnabled(true);
    f_Selecting = false;
    pnlTopCalls->show();
    // Has to follow both the reset of the flag and show(), because it does nothing while the flag
    // is set or the panel is hidden.
    SyncProfileWithTree();
}

// Lists the places in the tree where the item's function was called. The argument is an index into
// the profile, not a row; -1 or one out of range just empties the lower grid.
void TProfilerForm::ShowProfileItem(int item) {
    grdTopSub->setSortingEnabled(false);
    grdTopSub->clearContents();
    grdTopSub->setRowCount(0);
    if (f_TopNonStop && item >= 0 && static_cast<size_t>(item) < f_TopNonStop->size()) {
        const std::vector<TNode*>& nodes = (*f_TopNonStop)[static_cast<size_t>(item)].Nodes;
        grdTopSub->setRowCount(static_cast<int>(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i)
            SetProfileRow(grdTopSub, static_cast<int>(i), static_cast<int>(i), nodes[i]->GetCaption(),
                          nodes[i]->OwnTime(), nodes[i]->f_Count);
    }
    grdTopSub->setSortingEnabled(true);
}

// Makes the grids follow the tree: finds the item that contains the selected node and then the
// node's row within it. A node outside the profiled subtree leaves the grids as they are.
void TProfilerForm::SyncProfileWithTree() {
    auto* node = static_cast<TNode*>(trgCalls->SelectedNode());
    if (f_Selecting || !node || !f_TopNonStop || !pnlTopCalls->isVisibleTo(this)) return;
    f_Selecting = true;
    for (int row = 0; row < grdTop->rowCount(); ++row) {
        const int source = SourceOf(grdTop, row);
        if (source < 0) continue;
        const TProfileItem& item = (*f_TopNonStop)[static_cast<size_t>(source)];
        const auto at = std::find(item.Nodes.begin(), item.Nodes.end(), node);
        if (item.Caption != node->GetCaption() || at == item.Nodes.end()) continue;
        grdTop->setCurrentCell(row, 0);
        // Called directly because the flag suppresses the signal that would otherwise fill the
        // lower grid.
        ShowProfileItem(source);
        // The position among the item's nodes; the lower grid may be sorted, so its rows are
        // searched for the one that carries this index.
        const int wanted = static_cast<int>(at - item.Nodes.begin());
        for (int sub = 0; sub < grdTopSub->rowCount(); ++sub)
            if (SourceOf(grdTopSub, sub) == wanted) grdTopSub->setCurrentCell(sub, 0);
        break;
    }
    f_Selecting = false;
}

void TProfilerForm::OpenClick() {
    const QString name =
        QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Kiv Profiler files (*.ppf)"));
    if (!name.isEmpty()) OpenFile(name);
}

void TProfilerForm::StoreClick() {
    const QStringList filters = {QStringLiteral("KivProfiler files (*.ppf)"), QStringLiteral("Xml (*.xml)")};
    QString chosen;
    const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), filters.join(";;"), &chosen);
    // A filter that is not in the list gives -1, which is raised to 0, the profiler's own format.
    if (!name.isEmpty()) StoreFile(name, std::max<int>(0, static_cast<int>(filters.indexOf(chosen))));
}

void TProfilerForm::AdjustTreeColumn() {
    if (f_FixedTreeCol) return;
    const TGridModel& model = trgCalls->Model();
    int width = trgCalls->viewport()->width();
    for (int i = 1; i < model.ColCount(); ++i) width -= model.GetColWidths(i) + model.GridLineWidth();
    trgCalls->Model().SetColWidths(0, std::max(kMinTreeColumn, width - model.GridLineWidth()));
}

// Copies the cell under the cursor as it is displayed, so numbers carry the user's locale; any
// column without a number gives the caption.
void TProfilerForm::CopyCurrent() {
    auto* node = static_cast<TNode*>(trgCalls->SelectedNode());
    if (!node) return;
    QString text;
    switch (trgCalls->Col()) {
        case kColTime: text = Seconds(node->TotalTime()); break;
        case kColOwn: text = Seconds(node->OwnTime()); break;
        case kColCalls: text = Calls(node->f_Count); break;
        default: text = node->GetCaption();
    }
    QApplication::clipboard()->setText(text);
}

bool TProfilerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trgCalls->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ShowProfile(static_cast<TNode*>(trgCalls->SelectedNode()));
        // The double click is passed on, so the grid still handles it itself, whereas the copy key
        // below is consumed.
        return false;
    }
    if (watched == trgCalls->viewport() && event->type() == QEvent::Resize) AdjustTreeColumn();
    if (watched == trgCalls && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopyCurrent();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
