// The history of a document's edits: one list of steps, each step the changes of one edit with the
// caret before and after it. A change is recorded after it was made and knows how to take itself
// back and make itself again; changes keep the items they took out of the document (ownership
// moves between the document and the history), so no item is ever copied for undo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pagora::rt {

class TCustomRVData;

// A place in an item list: see RtEdit.h.
struct TRtPos {
    TCustomRVData* list = nullptr;
    size_t item = 0;
    int32_t offset = 0;
    bool operator==(const TRtPos&) const = default;
};

// One change of the model, already made when it is recorded.
class TRtUndoAction {
public:
    virtual ~TRtUndoAction() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};

class TRtUndoList {
public:
    // Opens a step with the caret before it; a Begin inside an open step joins that step.
    void Begin(const TRtPos& caret);
    // Records a change made inside the open step; the redo list is dropped.
    void Add(std::unique_ptr<TRtUndoAction> action);
    // Closes the step with the caret after it. A step without changes is dropped.
    void End(const TRtPos& caret);
    // Takes back every change of the open step and drops it: the model is as before Begin. Returns
    // the caret of Begin.
    TRtPos Cancel();
    bool InStep() const { return depth_ > 0; }

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Takes back (makes again) the last step and gives the caret before (after) it; false when
    // there is none.
    bool Undo(TRtPos& caret);
    bool Redo(TRtPos& caret);
    void Clear();
    size_t UndoCount() const { return undo_.size(); }

    // The most steps kept; older ones are forgotten first.
    void SetLimit(size_t limit);

private:
    struct TStep {
        std::vector<std::unique_ptr<TRtUndoAction>> actions;
        TRtPos caretBefore;
        TRtPos caretAfter;
    };

    std::vector<TStep> undo_;
    std::vector<TStep> redo_;
    TStep open_;
    int depth_ = 0;
    size_t limit_ = 1000;
};

}  // namespace pagora::rt
