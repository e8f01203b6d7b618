// Small classes and routines that designers, forms and the modules share: the check of script
// identifiers, the routing of data constraint violations to the control that shows them, showing a
// node's page in a multi-page designer, text drawn aligned in a cell, a checkable three-state node
// of the tree grid, a menu builder behind the designer menu interface, an interfaced holder of an
// object, an action that runs a closure, and the font of list markers in rich-text documents.
// All of it runs on the GUI thread.
#pragma once

#include <QAction>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/ui/KeyCodes.h"
#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

class QMenu;
class QPainter;
class QWidget;

namespace kiv {

namespace platform {
class TImageList;
}  // namespace platform

// Empty when Name (UTF-8) is a valid identifier of scripts, otherwise the message to show.
std::string CheckScriptName(const std::string& Name);

// The index of the first violation of that field, -1 when none.
int FindConstraintViolation(const TConstraintViolationDynArray& Violations, int32_t datasourceId, int32_t fieldId);
// Hands the violations to the visible children of Control, depth first in their order: the first
// that answers IConstraintViolationHandler with an index >= 0 ends the walk. -1 when none took them.
int CheckConstraintViolationInto(QWidget* Control, const TConstraintViolationDynArray& Violations);

// True when the caller should go no further: the designer showed the node's page, or the node is
// locked by another user and the user gave up. Otherwise the metabase locks the node and Flag
// tells whether it may be edited. Without a designer page the kernel must be given.
bool TryShowPageByNodeID(IKivoraKernel* Kernel, IMultipageDesigner* Designer, double NodeID, bool& Flag);

// Text clipped to Rect, centred vertically and placed by the horizontal part of Alignment (left,
// right or centred), never left of Rect.
void DrawAlignedText(QPainter& Canvas, const QRect& Rect, const QString& Text, Qt::Alignment Alignment);

enum TCheckState : int32_t { csUnchecked, csChecked, csHalfChecked };

// A checkable node of the tree grid whose state follows from its children: checked when all are,
// half-checked when some are. The grid's root of this class takes the grid's key and mouse events
// and hands them to the nodes they concern.
class TGridNodeCheck : public TGridNodeEx {
public:
    using TNodeEvent = std::function<void(TGridNodeCheck* Node)>;
    static constexpr int32_t IMG_CHECKS_BASE = 7114;
    static constexpr int32_t IMG_NONE = 0;
    // The width of the check box and of the node's image.
    static constexpr int kImageWidth = 16;
    // Clicks left of this offset in the node's rectangle are on the check box.
    static constexpr int kCheckZone = 17;

    TGridNodeCheck(QObject* AOwner, const platform::TImageList* img_list);

    // While one lives, the changes of the node's children (their states, children added) do not
    // recount the node; it is recounted once when the last one ends. For filling or setting many
    // children at once: each recount visits every child.
    class TChildrenBatch {
    public:
        explicit TChildrenBatch(TGridNodeCheck* node);
        // The recount runs the handlers of the nodes it changes, which may raise; it is left out
        // while an exception raised inside the batch unwinds it.
        ~TChildrenBatch() noexcept(false);
        TChildrenBatch(const TChildrenBatch&) = delete;
        TChildrenBatch& operator=(const TChildrenBatch&) = delete;

    private:
        TGridNodeCheck* node_;
        int exceptions_;
    };

    bool Checked() const { return f_Checked == csChecked; }
    TCheckState Checked3() const { return f_Checked; }
    void SetChecked3(TCheckState State);
    const TNodeEvent& OnCheck() const { return fOnCheck; }
    void SetOnCheck(TNodeEvent e) { fOnCheck = std::move(e); }
    const TNodeEvent& OnEnter() const { return fOnEnter; }
    void SetOnEnter(TNodeEvent e) { fOnEnter = std::move(e); }

    // --- Overridable operations added, in slot order
    virtual void SetChecked(bool Value);
    virtual void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift);
    virtual void MouseDown(Qt::MouseButton Button, platform::TShiftState Shift, int X, int Y);
    virtual void MouseDblClick(platform::TShiftState Shift, int X, int Y);
    virtual void ChildrenStateChanged();

    void SetParent(TGridNode* Value) override;
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    void HandleGridEvent(QEvent* event) override;

private:
    const platform::TImageList* f_Images;
    TCheckState f_Checked = csUnchecked;
    TNodeEvent fOnCheck;
    TNodeEvent fOnEnter;

public:
    bool AllowCheck = true;
    int32_t ImageIndex = IMG_NONE;

private:
    // Batches of the children's changes under way: the recount waits until they end.
    int settingChildren_ = 0;
};

// Builds the items of a menu behind the designer menu interface.
class TMenuModifier : public TImplements<TInterfacedObject, IDesignMenuModifier> {
public:
    explicit TMenuModifier(QMenu* menu_items);

    void AddMenuItem(const std::string& Caption, TClickEvent OnClick, int32_t ImageIndex) override;
    void AddSeparator() override;
    void AddSubmenu(const std::string& Caption, ComPtr<IDesignMenuModifier>& SubMenu, int32_t ImageIndex) override;

    // The dynamic property in which an item keeps its image index.
    static constexpr const char* kImageIndexProperty = "ImageIndex";

private:
    QMenu* f_Items;
};

// Hands out an object that the receiver may or may not have to free: the last release frees the
// holder, which frees the object only with AutoRelease.
class THolder : public TInterfacedObject {
public:
    template <class T>
    THolder(T* AObject, bool AutoRelease)
        : f_AutoRelease(AutoRelease),
          f_Object(AObject),
          type_(&typeid(T)),
          free_([](void* p) { delete static_cast<T*>(p); }) {}
    ~THolder() override;

    // The held object; asserts it is a T.
    template <class T>
    T* Obj() const {
        KIV_ASSERT(*type_ == typeid(T));
        return static_cast<T*>(f_Object);
    }

private:
    bool f_AutoRelease;
    void* f_Object;
    const std::type_info* type_;
    void (*free_)(void*);
};

// A font of a rich-text document as its text styles and list levels keep it.
struct TRichTextFont {
    QFont font;
    QColor color;
    int32_t charset = 0;
};

// What the font of a list marker reads of the rich-text document that holds it; the document
// model implements it.
class TRichTextMarkerSource {
public:
    virtual ~TRichTextMarkerSource() = default;
    virtual int ItemCount() const = 0;
    // The item's style number: 0 or more for a text item with a text style.
    virtual int ItemStyleNo(int index) const = 0;
    virtual QString ItemText(int index) const = 0;
    virtual const TRichTextFont& TextStyleFont(int styleNo) const = 0;
    // The font of the marker's list level.
    virtual TRichTextFont* ListLevelFont(int markerIndex) const = 0;
};

// The font the marker at markerIndex is drawn in, held as a TRichTextFont: that of the first
// text-styled item after it with a text (else of the first text-styled item), a new font of its
// name, size, charset and colour with only its bold and italic styles, owned by the holder; else
// the list level's font, borrowed.
ComPtr<THolder> GetMarkerFont(const TRichTextMarkerSource& data, int markerIndex);

// An action that runs a closure.
class TProcAction : public QAction {
public:
    TProcAction(QObject* AOwner, std::function<void()> AProc, const QString& ACaption, const QString& AHint);
    // Runs the closure; false when there is none.
    bool Execute();

private:
    std::function<void()> _proc;
};

}  // namespace kiv
