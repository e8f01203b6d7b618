// The code editor's undo list: typed items grouped by change number, one undo step per number.
#pragma once

#include <QString>
#include <vector>

namespace kiv {

// A position in the text: 1-based character (UTF-16 code unit) of a 1-based line.
struct TBufferCoord {
    int Char = 1;
    int Line = 1;
    friend bool operator==(const TBufferCoord&, const TBufferCoord&) = default;
    friend auto operator<=>(const TBufferCoord& a, const TBufferCoord& b) {
        return a.Line != b.Line ? a.Line <=> b.Line : a.Char <=> b.Char;
    }
};

enum TSynSelectionMode { smNormal, smColumn, smLine };

// What a change did. Insertions (insert, paste, line break) put ChangeString between start and
// end; a deletion took ChangeString away from between them.
enum TSynChangeReason { crInsert, crPaste, crLineBreak, crDelete };

inline bool IsInsertion(TSynChangeReason reason) { return reason != crDelete; }

struct TSynEditUndoItem {
    TSynChangeReason ChangeReason = crInsert;
    TBufferCoord ChangeStartPos;
    TBufferCoord ChangeEndPos;
    QString ChangeString;
    TSynSelectionMode ChangeSelMode = smNormal;
    int ChangeNumber = 0;
};

class TSynEditUndoList {
public:
    // Appends an item: inside a block it takes the block's number, else a number of its own.
    void AddChange(TSynChangeReason reason, TBufferCoord start, TBufferCoord end, const QString& text,
                   TSynSelectionMode selMode = smNormal);
    // Appends an item with a given number (a step moved between the undo and redo lists).
    void Push(TSynEditUndoItem item);
    // Extends the newest item by typed text when it is a typed insertion that ends at start,
    // outside a block; false otherwise.
    bool MergeTyping(TBufferCoord start, TBufferCoord end, const QString& text);
    // Items added until the matching EndBlock share one change number.
    void BeginBlock();
    void EndBlock();
    bool InBlock() const { return FBlockDepth > 0; }

    // The newest item, nil when the list is empty.
    const TSynEditUndoItem* PeekItem() const { return FItems.empty() ? nullptr : &FItems.back(); }
    // Removes and answers the items of the newest change number, newest first.
    std::vector<TSynEditUndoItem> PopStep();
    bool CanUndo() const { return !FItems.empty(); }
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    void Clear();

    // The numbers handed out come from the editor's one counter, shared by its two lists.
    void SetCounter(int* counter) { FCounter = counter; }

private:
    int NewNumber();

    std::vector<TSynEditUndoItem> FItems;
    int FOwnCounter = 0;
    int* FCounter = &FOwnCounter;
    int FBlockDepth = 0;
    int FBlockNumber = 0;
    bool FLastTyped = false;
};

}  // namespace kiv
