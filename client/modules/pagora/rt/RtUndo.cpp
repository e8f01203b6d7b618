/*
 * Keeps undo and redo as two stacks of steps, with one open step that collects changes between the
 * outermost Begin and its End. Undoing or redoing moves a whole step from one stack to the other,
 * along with the items its actions own.
 */
#include "modules/pagora/rt/RtUndo.h"

#include <algorithm>

namespace pagora::rt {

void TRtUndoList::Begin(const TRtPos& caret) {
    if (depth_++ == 0) {
        open_ = {};
        open_.caretBefore = caret;
    }
}

void TRtUndoList::Add(std::unique_ptr<TRtUndoAction> action) {
    open_.actions.push_back(std::move(action));
}

void TRtUndoList::End(const TRtPos& caret) {
    // An inner End just lowers the depth, and an End with no open step is ignored.
    if (depth_ == 0 || --depth_ > 0) return;
    if (open_.actions.empty()) return;
    open_.caretAfter = caret;
    // Cleared here and not in Add, so an empty or cancelled step keeps the redo list.
    redo_.clear();
    undo_.push_back(std::move(open_));
    open_ = {};
    if (undo_.size() > limit_) undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(undo_.size() - limit_));
}

TRtPos TRtUndoList::Cancel() {
    // Newest first, because each change was made on the state the earlier ones left.
    for (auto it = open_.actions.rbegin(); it != open_.actions.rend(); ++it) (*it)->Undo();
    const TRtPos caret = open_.caretBefore;
    open_ = {};
    // Ends every nesting level at once; Ends still due from inner Begins then do nothing.
    depth_ = 0;
    return caret;
}

bool TRtUndoList::Undo(TRtPos& caret) {
    if (undo_.empty() || depth_ > 0) return false;
    TStep step = std::move(undo_.back());
    undo_.pop_back();
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it) (*it)->Undo();
    caret = step.caretBefore;
    redo_.push_back(std::move(step));
    return true;
}

bool TRtUndoList::Redo(TRtPos& caret) {
    if (redo_.empty() || depth_ > 0) return false;
    TStep step = std::move(redo_.back());
    redo_.pop_back();
    for (auto& action : step.actions) action->Redo();
    caret = step.caretAfter;
    undo_.push_back(std::move(step));
    return true;
}

void TRtUndoList::Clear() {
    undo_.clear();
    redo_.clear();
}

void TRtUndoList::SetLimit(size_t limit) {
    limit_ = std::max<size_t>(limit, 1);
    if (undo_.size() > limit_) undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(undo_.size() - limit_));
}

}  // namespace pagora::rt
