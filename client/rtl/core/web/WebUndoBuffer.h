// The contracts between the web control model and the web form's undo history: the band (the
// designer's form or band) and the maker of the model's undo actions. The buffer and its actions
// are built over these.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/core/web/WebSelection.h"
#include "rtl/intf/ComBase.h"
#include "rtl/tools/UndoSupport.h"

namespace kiv {

class TWebControl;
class TWebFont;

using TByteDynArray = std::vector<uint8_t>;

// The designer's form or band.
class IWebBand : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{76D600C1-824A-43E2-825C-092F006AE1DF}");
    virtual int32_t GetContext() = 0;
    virtual void SetContext(int32_t context) = 0;
    virtual void GetSnapshot(TByteDynArray& bytes) = 0;
    virtual void SetSnapshot(const TByteDynArray& bytes) = 0;
    virtual void GetSelection(TSelectionDynArray& items) = 0;
    virtual void SetSelection(const TSelectionDynArray& items) = 0;

protected:
    ~IWebBand() = default;
};

// Makes the undo actions the control model records: each is made before its change happens.
class IWebUndoActions {
public:
    // A control about to move within its container.
    virtual std::unique_ptr<TUndoAction> ShiftAction(TWebControl* control) = 0;
    // A control just pasted or created.
    virtual std::unique_ptr<TUndoAction> DropAction(TWebControl* control) = 0;
    // A control about to be taken from its container.
    virtual std::unique_ptr<TUndoAction> DeleteAction(TWebControl* control) = 0;
    // A font about to change.
    virtual std::unique_ptr<TUndoAction> FontAction(TWebFont* font) = 0;

protected:
    ~IWebUndoActions() = default;
};

// The maker the undo buffer's unit registers; nil before. Recording into a buffer without one is
// a programming error.
void SetWebUndoActions(IWebUndoActions* actions) noexcept;
IWebUndoActions* WebUndoActions() noexcept;
// Inserts the action made by make into buffer (nothing without buffer).
template <class Make>
void InsertWebUndoAction(TUndoBuffer* buffer, Make make);

}  // namespace kiv

#include "rtl/tools/Bugs.h"

namespace kiv {
template <class Make>
void InsertWebUndoAction(TUndoBuffer* buffer, Make make) {
    if (!buffer) return;
    IWebUndoActions* actions = WebUndoActions();
    KIV_ASSERT_MSG(actions, "no maker of web undo actions is registered");
    buffer->InsertAction(make(*actions));
}
}  // namespace kiv
