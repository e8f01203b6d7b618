// The form designer. Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/core_intf.h"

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
KIV_INTERFACE(IFormDesigner, IUnknown, "{ED115055-14E0-4E2E-8E37-EFB64FAAEDFD}");          // 10
KIV_INTERFACE(ISelectionNotifyNeedy, IUnknown, "{31C8D4A7-4CC2-4230-BB18-ACD272E24FD1}");  // 1

}  // namespace kiv
