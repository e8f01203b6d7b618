// Undo and redo of the designers: a chain of actions behind a root action, a current position,
// and transaction numbers that group the actions undone or redone together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TUndoBuffer;

// One change that can be undone and redone. Designers derive their own.
class TUndoAction {
public:
    TUndoAction() = default;
    TUndoAction(const TUndoAction&) = delete;
    TUndoAction& operator=(const TUndoAction&) = delete;
    virtual ~TUndoAction() = default;

    virtual void Undo() {}
    virtual void Redo() {}
    virtual void Cleanup() {}

    int32_t TransactionNo = 0;      // 0 for the root action
    bool skipNextAction = false;    // set on the current action: the next InsertAction is skipped
    const void* context = nullptr;  // where the action applies; read by derived buffers only
    TUndoAction* PrevItem = nullptr;
    TUndoAction* NextItem = nullptr;
    TUndoBuffer* UndoBuffer = nullptr;  // set by derived buffers
};

// Owns every action of its chain. Interface references are counted as for
// TPersistentWithInterface: they do not govern the lifetime. A derived buffer that overrides
// Cleanup also runs its own part of it in its destructor.
class TUndoBuffer : public TPersistentWithInterface {
public:
    TUndoBuffer();
    ~TUndoBuffer() override;

    virtual void Cleanup();  // Cleanup of the done actions, newest first, then frees the chain
    // Brings the action's context to the front; true when it had to, which stops Undo or Redo.
    virtual bool ActivateContext(TUndoAction* action);
    virtual void Clear();  // Cleanup and a new root action; Modified and TransactionNo stay
    // Takes ownership; drops the redo actions and links the action after the current one.
    virtual void InsertAction(std::unique_ptr<TUndoAction> action);
    virtual int GetComponentRefCount(QObject* component);  // -1: no count available
    virtual void addToDelete(QObject* component);
    virtual void Undo();  // the whole transaction of the current action
    virtual void Redo();  // the whole transaction of the next action

    // Transactions do not nest: the first EndTransaction closes the open one.
    void BeginTransaction();
    void EndTransaction() { TransactionNo = 0; }
    bool TransactionStarted() const noexcept { return TransactionNo != 0; }

    bool CanUndo() const noexcept { return CurrentAction != EmptyAction; }
    bool CanRedo() const noexcept { return CurrentAction && CurrentAction->NextItem; }
    TUndoAction* RootAction() const noexcept { return EmptyAction; }

    int32_t TransactionNo = 0;  // the open transaction, 0 when none
    TUndoAction* EmptyAction = nullptr;
    TUndoAction* CurrentAction = nullptr;  // the last action done; the root when none
    bool Modified = false;                 // set by every inserted or undone action; cleared by its users

private:
    void FreeChain() noexcept;
};

// An object that records its own undo action before one of its properties changes; true when
// it has inserted an action into the buffer.
class ICustomUndo : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{15B186D3-BB16-4743-9E3F-AF5F82D7C7CD}");
    virtual bool BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept = 0;
};

// An object that names the undo buffer to use (nil when none).
class IUndoBufferHolder : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E2662BB7-649B-4F30-9D81-D1927267B469}");
    virtual TUndoBuffer* GetUndoBuffer() noexcept = 0;
};

// Declared for its identity only: nothing implements or asks for it.
class ICustomUndoBuffer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9A1F72D6-1D47-4F18-976E-593ACACC0531}");
};

}  // namespace kiv
