#include "rtl/tools/undo/UndoSupport.h"

#include <atomic>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {
// Transaction numbers are unique across all buffers of the process.
std::atomic<int32_t> transactionCounter{0};

int32_t NewTransactionNo() { return transactionCounter.fetch_add(1) + 1; }
}  // namespace

TUndoBuffer::TUndoBuffer() : EmptyAction(new TUndoAction), CurrentAction(EmptyAction) {}

TUndoBuffer::~TUndoBuffer() {
    try {
        TUndoBuffer::Cleanup();
    } catch (const std::exception& e) {
        PutException(e);
        FreeChain();
    }
}

void TUndoBuffer::Cleanup() {
    for (TUndoAction* a = CurrentAction; a; a = a->PrevItem) a->Cleanup();
    FreeChain();
}

// Frees every action of the chain, redo actions and the root included, from the last back.
void TUndoBuffer::FreeChain() noexcept {
    CurrentAction = nullptr;
    TUndoAction* last = EmptyAction;
    while (last && last->NextItem) last = last->NextItem;
    while (last) {
        TUndoAction* prev = last->PrevItem;
        delete last;
        last = prev;
    }
    EmptyAction = nullptr;
}

bool TUndoBuffer::ActivateContext(TUndoAction*) { return false; }

void TUndoBuffer::Clear() {
    Cleanup();
    EmptyAction = new TUndoAction;
    CurrentAction = EmptyAction;
}

void TUndoBuffer::BeginTransaction() {
    if (TransactionNo == 0) TransactionNo = NewTransactionNo();
}

void TUndoBuffer::InsertAction(std::unique_ptr<TUndoAction> action) {
    KIV_ASSERT(action != nullptr);
    KIV_ASSERT_MSG(CurrentAction != nullptr, "undo buffer used after its cleanup");
    if (CurrentAction->skipNextAction) {
        // The skipped action was handed over: it goes with the unique_ptr.
        CurrentAction->skipNextAction = false;
        return;
    }
    Modified = true;
    for (TUndoAction* redo = CurrentAction->NextItem; redo;) {
        TUndoAction* next = redo->NextItem;
        delete redo;
        redo = next;
    }
    CurrentAction->NextItem = nullptr;
    TUndoAction* a = action.release();
    a->TransactionNo = TransactionNo != 0 ? TransactionNo : NewTransactionNo();
    a->PrevItem = CurrentAction;
    a->NextItem = nullptr;
    CurrentAction->NextItem = a;
    CurrentAction = a;
}

int TUndoBuffer::GetComponentRefCount(QObject*) { return -1; }

void TUndoBuffer::addToDelete(QObject*) {}

// The position moves with each action undone or redone, so an action that fails leaves the
// chain where the work stopped.
void TUndoBuffer::Undo() {
    if (!CurrentAction || ActivateContext(CurrentAction)) return;
    int32_t t = CurrentAction->TransactionNo;
    while (CurrentAction != EmptyAction && CurrentAction->TransactionNo == t) {
        Modified = true;
        CurrentAction->Undo();
        CurrentAction = CurrentAction->PrevItem;
    }
}

void TUndoBuffer::Redo() {
    if (!CurrentAction) return;
    TUndoAction* n = CurrentAction->NextItem;
    if (!n || ActivateContext(n)) return;
    int32_t t = n->TransactionNo;
    n->Redo();
    CurrentAction = n;
    while (n->NextItem && n->NextItem->TransactionNo == t) {
        n = n->NextItem;
        n->Redo();
        CurrentAction = n;
    }
}

}  // namespace kiv
