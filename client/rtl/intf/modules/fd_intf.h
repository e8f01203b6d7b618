// The form designer. Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

class QEvent;
class QObject;

namespace kiv {

class IFormDesigner;
class ISelectionNotifyNeedy;

enum TMDITabOrientation : int32_t { mditoTop, mditoBottom };
enum TGrabKind : int32_t {
    gkLeftTop,
    gkMiddleTop,
    gkRightTop,
    gkMiddleRight,
    gkRightBottom,
    gkMiddleBottom,
    gkLeftBottom,
    gkMiddleLeft
};
using TGrabKinds = uint32_t;  // SetOf<TGrabKind>
enum TPopupNumerationType : int32_t { pntNone, pntNumbersAndLetters, pntNumbers };
struct TResizeConstraints {
    TPoint MaxSize;
    TPoint MinSize;
    TGrabKinds EnabledGrabers;
    bool EnableMove = false;
    bool EnableResize = false;
};
struct TPaintGridArgs {
    void* dc = nullptr;
    QObject* control = nullptr;
    TPoint origin;
    QObject* layoutObject = nullptr;
};
// The designer of a form, answered by the form's owner while it is designed. Its first operation
// is declared here; the others by the designer that implements it.
class IFormDesigner : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{ED115055-14E0-4E2E-8E37-EFB64FAAEDFD}");
    // Whether the designer takes an event sent to a control of the designed form; it then handles
    // it itself and the control never sees it.
    virtual bool IsDesignMsg(QObject* control, QEvent& message) = 0;

protected:
    ~IFormDesigner() = default;
};                                                                                         // 10
KIV_INTERFACE(ISelectionNotifyNeedy, IUnknown, "{31C8D4A7-4CC2-4230-BB18-ACD272E24FD1}");  // 1

}  // namespace kiv
