/*
 * Maps the visible-line index of a node tree onto the rows of a grid model. A new root ends in a
 * new row count through LinesChanged, while lookups go from a grid row through LineOfRow to an
 * index line and its node. The first selectable row and the root shift are the offsets shared by
 * both directions. The prefix search walks grid rows and moves the current one; the text search
 * walks the nodes themselves, visible or not.
 */
#include "rtl/gui/trees/TreeGridModel.h"

#include <QLocale>
#include <QObject>
#include <QVariant>

namespace kiv {

namespace {
constexpr const char* kModelProperty = "kivTreeGridModel";
}  // namespace

TTreeGridModel::TTreeGridModel(TGridModel& grid)
    : grid_(grid), m_Columns(this), m_TreeLines(this), m_SelectedNodes(this) {
    grid_.SetFixedCols(0);
    grid_.SetFixedRows(0);
    grid_.SetColCount(1);
    LinesChanged();
}

TTreeGridModel::~TTreeGridModel() {
    // The nodes are not deleted here, so they have to let go of the index before it is destroyed.
    if (m_RootNode) m_RootNode->SetLinesOfSubtree(nullptr);
    m_SelectedNodes.Disconnect();
}

TTreeGridModel* TTreeGridModel::OfOwner(const QObject* owner) {
    if (!owner) return nullptr;
    QVariant v = owner->property(kModelProperty);
    return v.isValid() ? static_cast<TTreeGridModel*>(v.value<void*>()) : nullptr;
}

void TTreeGridModel::RegisterOn(QObject* owner) {
    owner->setProperty(kModelProperty, QVariant::fromValue<void*>(this));
}

void TTreeGridModel::SetRootNode(TGridNode* node) {
    if (node == m_RootNode) return;
    if (m_RootNode) m_RootNode->SetLinesOfSubtree(nullptr);
    m_TreeLines.Clear();
    m_RootNode = node;
    if (node) {
        node->SetLinesOfSubtree(&m_TreeLines);
        m_TreeLines.NodeChanged(node);
    }
    LinesChanged();
}

void TTreeGridModel::SetShowRoot(bool Value) {
    rootShift = Value ? 0 : 1;
    m_TreeLines.Rebuild();
    grid_.InvalidateGrid();
}

int32_t TTreeGridModel::BeginRow() const {
    TGridRect area;
    grid_.GetSelectableArea(area);
    return area.Top;
}

int TTreeGridModel::LineOfRow(int32_t ARow) const {
    int l = ARow + rootShift - BeginRow();
    return l >= rootShift && l < m_TreeLines.Count() ? l : -1;
}

TGridNode* TTreeGridModel::GetTreeNode(int32_t ARow) const {
    int l = LineOfRow(ARow);
    return l >= 0 ? m_TreeLines.Line(l).Node : nullptr;
}

int32_t TTreeGridModel::GetNodeOffset(int32_t ARow) const {
    int l = LineOfRow(ARow);
    return l >= 0 ? m_TreeLines.Line(l).Layer * kIndent : 0;
}

TGridNode* TTreeGridModel::GetSelectedNode() const { return GetTreeNode(grid_.Row()); }

void TTreeGridModel::SetSelectedNode(TGridNode* node) {
    // Pending changes go in first, so that the row count already matches the lines the target row
    // is computed from.
    if (m_TreeLines.Changed) LinesChanged();
    int l = node ? m_TreeLines.LineOf(node) : -1;
    // Covers nil, a node without a visible line (-1) and the root while it is not shown; the
    // current row then stays where it is.
    if (l < rootShift) return;
    grid_.MoveCurrent(grid_.Col(), RowOfLine(l), true, true);
}

void TTreeGridModel::LinesChanged() {
    int32_t begin = BeginRow();
    // With begin 1, 5 lines and a hidden root this gives max(2, 1 + 5 - 1) = 5 rows: row 0 and
    // four nodes. The lower bound of begin + 1 keeps one selectable row even for an empty tree.
    grid_.SetRowCount(std::max(begin + 1, begin + std::max(1, m_TreeLines.Count()) - rootShift));
    m_TreeLines.Changed = false;
    m_TreeLines.PostedHandle = false;
    grid_.InvalidateGrid();
}

void TTreeGridModel::InvalidateRowEx(int32_t row) {
    grid_.InvalidateRow(row < 0 || row >= grid_.RowCount() ? grid_.Row() : row);
}

bool TTreeGridModel::IsNodeHidden(TGridNode* node) { return _visibilityChecker && !_visibilityChecker(node); }

void TTreeGridModel::SelectNode(TGridNode* node) {
    if (!m_SelectedNodes.Contain(node)) m_SelectedNodes.InternalAdd(node);
}

void TTreeGridModel::NodeLeaving(TGridNode* node) {
    // A pressed node anywhere below the leaving one goes with it, so the pointer is dropped for
    // the whole subtree.
    if (FPressedNode && (FPressedNode == node || node->IsParentOf(FPressedNode))) FPressedNode = nullptr;
    if (node == m_RootNode) {
        m_RootNode = nullptr;
        m_TreeLines.Clear();
        m_TreeLines.SetChanged();
    }
    if (OnNodeLeaving) OnNodeLeaving(node);
}

bool TTreeGridModel::SelectByPrefix(const QString& Word) {
    if (m_TreeLines.Changed) LinesChanged();
    QLocale locale;
    QString word = locale.toUpper(Word);
    // The search starts on the current row itself, so a word that grows by a letter can stay on
    // the same node. It does not wrap round to the rows above.
    for (int32_t row = std::max(grid_.Row(), BeginRow()); row < grid_.RowCount(); ++row) {
        TGridNode* node = GetTreeNode(row);
        if (!node) return false;
        if (locale.toUpper(node->GetCaption()).startsWith(word)) {
            SetSelectedNode(node);
            return true;
        }
    }
    return false;
}

void TTreeGridModel::IncrementalSearch(QChar Key) {
    QString previous = searchWord_;
    uint32_t now = clock_ ? clock_() : 0;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms. Without a clock the time is always 0 and the word never restarts.
    if (searched_ && now - lastSearchTime_ > kIncrementalSearchRestartMs) searchWord_.clear();
    if (Key == QChar('\b'))
        searchWord_.chop(1);
    else if (Key.unicode() >= 32)
        searchWord_.append(Key);
    bool found = SelectByPrefix(searchWord_);
    lastSearchTime_ = now;
    searched_ = true;
    if (!found) searchWord_ = previous;
}

TNodeArray TTreeGridModel::FindByText(const QString& Text, bool CaseSensitive, const TGridNode* from_node) const {
    TNodeArray found;
    if (!m_RootNode) return found;
    QLocale locale;
    QString text = CaseSensitive ? Text : locale.toUpper(Text);
    bool skipping = from_node != nullptr;
    std::vector<TGridNode*> stack{m_RootNode};
    while (!stack.empty()) {
        TGridNode* node = stack.back();
        stack.pop_back();
        if (!skipping) {
            QString caption = CaseSensitive ? node->GetCaption() : locale.toUpper(node->GetCaption());
            if (caption.contains(text)) found.push_back(node);
        } else if (node == from_node) {
            skipping = false;
        }
        // Children are pushed last to first so that they are popped in order. They are pushed
        // while skipping too: in a root A with children B and C, and D under B, a search from B
        // tests D, then C.
        for (int i = node->Count() - 1; i >= 0; --i) stack.push_back(node->Items(i));
    }
    return found;
}

}  // namespace kiv
