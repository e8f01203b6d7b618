/*
 * Collects text changes as undo items and hands them back a step at a time, a step being the run
 * of items at the end of the list with one change number. BeginBlock and EndBlock make several
 * changes share a number, while MergeTyping grows the newest item instead of adding another.
 */
#include "platform/codeedit/UndoList.h"

namespace kiv {

int TSynEditUndoList::NewNumber() { return ++*FCounter; }

void TSynEditUndoList::AddChange(TSynChangeReason reason, TBufferCoord start, TBufferCoord end, const QString& text,
                                 TSynSelectionMode selMode) {
    TSynEditUndoItem item{reason, start, end, text, selMode, 0};
    if (FBlockDepth > 0) {
        // The number is drawn at the block's first change, so an empty block uses none, and nested
        // blocks share the outermost one's.
        if (FBlockNumber == 0) FBlockNumber = NewNumber();
        item.ChangeNumber = FBlockNumber;
    } else {
        item.ChangeNumber = NewNumber();
    }
    FItems.push_back(std::move(item));
    FLastTyped = false;
}

void TSynEditUndoList::Push(TSynEditUndoItem item) {
    FItems.push_back(std::move(item));
    FLastTyped = false;
}

bool TSynEditUndoList::MergeTyping(TBufferCoord start, TBufferCoord end, const QString& text) {
    const bool merged = FLastTyped && FBlockDepth == 0 && !FItems.empty() && FItems.back().ChangeReason == crInsert &&
                        FItems.back().ChangeEndPos == start;
    if (merged) {
        FItems.back().ChangeEndPos = end;
        FItems.back().ChangeString += text;
    } else {
        AddChange(crInsert, start, end, text);
    }
    // Set after AddChange, which clears it. Typing a from 1 to 2 and then b from 2 to 3 leaves one
    // item, ab from 1 to 3.
    FLastTyped = true;
    return merged;
}

void TSynEditUndoList::BeginBlock() {
    if (FBlockDepth++ == 0) FBlockNumber = 0;
    FLastTyped = false;
}

void TSynEditUndoList::EndBlock() {
    if (FBlockDepth > 0 && --FBlockDepth == 0) FBlockNumber = 0;
}

std::vector<TSynEditUndoItem> TSynEditUndoList::PopStep() {
    std::vector<TSynEditUndoItem> step;
    if (FItems.empty()) return step;
    const int number = FItems.back().ChangeNumber;
    while (!FItems.empty() && FItems.back().ChangeNumber == number) {
        step.push_back(std::move(FItems.back()));
        FItems.pop_back();
    }
    FLastTyped = false;
    return step;
}

void TSynEditUndoList::Clear() {
    FItems.clear();
    FLastTyped = false;
}

}  // namespace kiv
