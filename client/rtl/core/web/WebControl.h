// The in-memory model of a web form (and of a web report) as the web-form designer edits it: every
// element is a TWebControl, containers hold their children in an ordered list, and each control
// carries a font inherited from its container, border lines, size limits, alignment, a fill colour,
// a description, a script tag and its flags. The concrete controls live in the modules; this unit
// gives them the base classes, the stored form and the clipboard exchange. Geometry is in
// millimetres. GUI thread only.
#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/core/web/WebFont.h"
#include "rtl/core/web/WebSelection.h"
#include "rtl/core/web/WebUndoBuffer.h"
#include "rtl/gui/drawing/canvas2d.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/web_intf.h"
#include "rtl/intf/tags/web_tags.h"

namespace kiv {

class TWebControl;
class TWebControlContainer;
class TWebDragger;
enum TWebDraggerType : int32_t;
using TWebDraggerKinds = uint16_t;  // bit n for TWebDraggerKind n

inline constexpr TColor clHighlight = clSystemColor | 13;  // the system highlight colour
inline constexpr TColor kWebDesignFrameColor = 0xC0C0C0;
// The frame a border style takes off every side of the client rectangle (one pixel at 96 dpi).
inline constexpr double kWebClientInset = 0.264584;
// The clipboard format of copied web controls.
inline constexpr const char* kWebControlsClipboardFormat = "KIVORA_WEB_CONTROLS";
// Outside data (the clipboard, files, the server) is refused beyond these.
inline constexpr int kWebMaxNesting = 64;
inline constexpr int kWebMaxControls = 10000;

// Asked of a control's owner (the form root's designer side).
class IWebChangeNotifier : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{40B8EEF6-71FB-49A3-B506-2EEBA516195E}");
    virtual void SizeChanged() = 0;
    virtual void ContentChanged() = 0;

protected:
    ~IWebChangeNotifier() = default;
};
class IWebUndoBufferProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{843A3521-42F6-4B5D-A3B5-B69602985831}");
    virtual TUndoBuffer* GetUndoBuffer() = 0;

protected:
    ~IWebUndoBufferProvider() = default;
};
class IWebUndoSelection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3C1B035A-FA2C-40C6-81A2-0841E64D17C8}");
    virtual void AddSelectionUndo() = 0;

protected:
    ~IWebUndoSelection() = default;
};

enum TWebBorderPosition : uint8_t {
    wbpSquare,
    wbpTop,
    wbpBottom,
    wbpLeft,
    wbpRight,
    wbpAll,
    wbpVert,
    wbpHorz,
    wbpCross,
    wbpNone
};
using TWebBorderPositions = uint16_t;  // bit n for position n
constexpr TWebBorderPositions WebPos(TWebBorderPosition p) { return TWebBorderPositions(1u << p); }
using TWebArrangeDirections = uint8_t;  // bit n for TWebArrangeDirection n
enum TWebPlacementAction : uint8_t { wpaNone, wpaLeft, wpaTop, wpaRight, wpaBottom };

struct TWebBorderStyle {
    TBorderStyle2D border = rbsNone;
    TColor color = 0;
    friend bool operator==(const TWebBorderStyle&, const TWebBorderStyle&) = default;
};

TWebBorderPositions ExpandWebBorderPosition(TWebBorderPosition p);
TWebBorderPositions ExpandWebBorderPositions(TWebBorderPositions set);

struct TWebBorders {
    TWebBorderStyle left, right, top, bottom, vertical, horizontal;

    // Every style rbsNone (colours kept), then the lines of p to (style, color).
    void SetPositions(TWebBorderPosition p, TBorderStyle2D style, TColor color);
    // The single positions whose line has that style, with wbpSquare and wbpCross; never wbpAll.
    TWebBorderPositions GetPositions(TBorderStyle2D style) const;
    void TogglePosition(TWebBorderPosition p, TBorderStyle2D style);
    // Section tag holding what differs from SetPositions(pos, style, color); nothing when nothing does.
    void ToStream(TBinTag tag, TTaggedWriter& writer, TWebBorderPosition pos, TBorderStyle2D style, TColor color) const;
    void FromStream(TTaggedReader& reader, TWebBorderPosition pos, TBorderStyle2D style, TColor color);
    friend bool operator==(const TWebBorders&, const TWebBorders&) = default;
};
using PWebBorders = TWebBorders*;

struct TWebControlSizes {
    TPoint2D min, max;
};

// The context of reading one control: its header and a reader on its own items. The depth bounds
// the nesting of what outside data may build; a paste also counts the controls it makes.
struct TWebCreatingEnv {
    TWebControlHeader header;
    TTaggedReader* stream = nullptr;
    int depth = 0;
    int* created = nullptr;
    // During a clipboard paste: the pasted controls, whose drop actions wait for the whole paste.
    std::vector<TWebControl*>* pasted = nullptr;
};

// The interface I of an object (a component that answers interfaces), nil when it answers no.
template <class I>
ComPtr<I> WebQuery(QObject* object) {
    IUnknown* unknown = nullptr;
    if (auto* component = qobject_cast<TComponentWithInterface*>(object))
        unknown = static_cast<IUnknown*>(component);
    else
        unknown = dynamic_cast<IUnknown*>(object);
    return unknown ? ComPtr<IUnknown>(unknown).As<I>() : nullptr;
}

// A stored form that cannot be read: the model stays as it was.
class EWebStreamError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EWebStreamError"; }
};

// The palette's description of a control class; the modules fill it.
struct TWebControlDesc {
    int32_t _typeID = 0;
    int32_t _imageIndex = 0;
    std::string _name;
    std::string _hint;
    bool _inPalette = false;
    bool _serverSide = false;
    bool _clientSide = false;
    const QMetaObject* _controlClass = nullptr;
};

// The process-wide control numbers.
int32_t CreateNextWebControlID();
void UpdateWebControlIDGenerator(int32_t id);
int32_t CurrentWebControlID();

class TWebControlList {
public:
    explicit TWebControlList(bool ownsObjects = false) : _ownsObjects(ownsObjects) {}
    ~TWebControlList();
    TWebControlList(const TWebControlList&) = delete;
    TWebControlList& operator=(const TWebControlList&) = delete;

    int Count() const { return static_cast<int>(_items.size()); }
    TWebControl* GetControl(int index) const;
    TWebControl* operator[](int index) const { return GetControl(index); }
    int IndexOf(const TWebControl* item) const;
    void Add(TWebControl* item) { _items.push_back(item); }
    void Move(int from, int to);
    // A leaving item loses its parent; it is freed only when the list owns its items.
    void Delete(int index);
    void Clear();
    bool OwnsObjects() const { return _ownsObjects; }
    void SetOwnsObjects(bool owns) { _ownsObjects = owns; }
    TWebControl* FindControlByID(int32_t id) const;
    template <class Compare>
    void Sort(Compare less) {
        std::stable_sort(_items.begin(), _items.end(), less);
    }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

private:
    void Leave(TWebControl* item);
    std::vector<TWebControl*> _items;
    bool _ownsObjects;
};

class TWebControl : public TImplements<TComponentWithInterface, IClipboardAction, ICustomUndo> {
    Q_OBJECT
    Q_PROPERTY(QString ScriptTag READ ScriptTagQ WRITE SetScriptTagQ)
    Q_PROPERTY(int UID READ ID)
    Q_PROPERTY(double BoundsWidth READ BoundsWidth)
    Q_PROPERTY(double BoundsHeight READ BoundsHeight)
    Q_PROPERTY(kiv::TWebSizes* Constraints READ Constraints)
    Q_PROPERTY(kiv::TWebFont* Font READ Font)
public:
    // The owner is the form root, which frees the control with the form.
    explicit TWebControl(QObject* owner);
    ~TWebControl() override;

    // Own counting: references never free the control.
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    int32_t GetRefCount() const { return _refCount; }

    void ExplicitCleanup() { Cleanup(); }
    virtual void Cleanup() = 0;
    virtual void SetDefaults();
    void SetAssignLoad(bool on) { _assignLoad = on; }
    bool AssignLoad() const { return _assignLoad; }
    virtual void DesignCreated() {}

    // --- identity and values
    int32_t ID() const { return _id; }
    TWebControlContainer* Parent() const { return _parent; }
    virtual void SetParent(TWebControlContainer* container);
    // The component name (UTF-8): unique among the parent's children and held by Windows-1251.
    std::string Name() const;
    void SetName(const std::string& name);
    const std::string& ScriptTag() const { return _scriptTag; }
    void SetScriptTag(const std::string& tag) { _scriptTag = tag; }
    const std::string& Description() const { return _description; }
    virtual void SetDescription(const std::string& text) { _description = text; }
    bool Visible() const { return _visible; }
    virtual void SetVisible(bool v);
    bool Generated() const { return _generated; }
    void SetGenerated(bool v) { _generated = v; }
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool v);
    virtual bool EffectiveEnabled() const;
    TColor Color() const { return _color; }
    virtual void SetFillColor(TColor c);
    bool SplitArrange() const { return _splitArrange; }
    void SetSplitArrange(bool v);
    // Made on first use: a control whose font was never asked for inherits all of it.
    TWebFont* Font() const;
    // Made on first use: most controls keep no size limits.
    TWebSizes* Constraints() const;
    PWebBorders Borders() { return &_borders; }
    TBorderStyle2D BorderStyle() const { return _borderStyle; }
    void SetBorderStyle(TBorderStyle2D style) { _borderStyle = style; }
    bool isWebFormControl = false;
    // What the inspector offers of the size limits; edits and grids answer more.
    virtual TWebSizeKind WebSizeKind() const { return TWebSizeKind::Plain; }

    // --- geometry
    const TRect2D& Bounds() const { return _boundsRect; }
    double BoundsWidth() const { return _boundsRect.width(); }
    double BoundsHeight() const { return _boundsRect.height(); }
    virtual double GetWidth() const { return BoundsWidth(); }
    virtual double GetHeight() const { return BoundsHeight(); }
    virtual uint32_t GetMaxWidthSymb() const { return 0; }
    virtual void SetMaxWidthSymb(uint32_t) {}
    virtual uint32_t GetMinWidthSymb() const { return 0; }
    virtual void SetMinWidthSymb(uint32_t) {}
    virtual uint32_t GetMaxHeightStr() const { return 0; }
    virtual void SetMaxHeightStr(uint32_t) {}
    virtual uint32_t GetMinHeightStr() const { return 0; }
    virtual void SetMinHeightStr(uint32_t) {}
    virtual void SetBounds(const TRect2D& rect) { _boundsRect = rect; }
    virtual TRect2D GetExtentRect() const { return _boundsRect; }
    virtual TRect2D GetClientRect() const;
    virtual double GetHorzScrollOffset() const { return 0; }
    virtual double GetVertScrollOffset() const { return 0; }
    virtual void CalcSize(TControlSize& size, TCanvas2D* canvas);
    virtual void CalcSizes(TWebControlSizes& sizes, TCanvas2D* canvas);
    void CalcAlignedSizes(TWebControlSizes& sizes, TCanvas2D* canvas);
    virtual void CalcBottomRight(TPoint2D& pt) const;
    virtual THitTestCode HitTest(const TPoint2D&) { return htDefault; }
    virtual TWebControl* ControlAt(const TPoint2D& pt);

    // --- alignment
    TWebHorzAlign Align() const { return _horzAlign; }
    TWebVertAlign VertAlign() const { return _vertAlign; }
    virtual void SetHorzAlign(TWebHorzAlign a);
    virtual void SetVertAlign(TWebVertAlign a);
    virtual TWebHorzAlign DefaultHorzAlign() const { return whaWidth; }
    virtual TWebVertAlign DefaultVertAlign() const { return wvaHeight; }
    virtual TWebHorzAlign EffectiveHorzAlign() const;
    virtual TWebVertAlign EffectiveVertAlign() const;
    virtual void EffectiveBoundsAligns(TWebHorzAlign& ha, TWebVertAlign& va) const;
    void SetAlignedBounds(const TRect2D& rect, const TPoint2D& cmin);
    virtual TWebArrangeDirections GetParentArrangeDirections() const;

    // --- the designer around the control
    virtual void NotifySizeChanged();
    virtual void NotifyContentChanged();
    virtual void Invalidate();
    virtual void NotifySelected();
    virtual void InsertSelectionUndoAction();
    virtual TUndoBuffer* GetWebUndoBuffer() const;
    virtual bool IsBandItem() const { return false; }
    static bool IsBandItemControl() { return false; }
    virtual bool SameParent() const { return true; }
    virtual bool CanDelete() const { return true; }
    virtual bool CanDropControl(const QMetaObject*, const TPoint2D&) const { return false; }
    // Whether this control may be dropped into a container of the class.
    virtual bool CanDropTo(const QMetaObject*) const { return true; }
    // Places a control dropped at pt (the container's own rule; the base accepts none).
    virtual void DropControl(TWebControl* control, const TPoint2D& pt);
    // The dragger for a mouse press at pt, which the caller owns; the base answers none.
    virtual TWebDragger* CreateDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebDraggerKinds allow);
    virtual TWebDraggerType DraggerTypeAt(TCanvas2D* canvas, const TPoint2D& pt, TWebDraggerKinds allow);
    virtual void UpdateNeighborBorders(TWebBorderPositions) {}
    virtual void GetEffectiveBorders(TWebBorders& borders, int hint) const;
    virtual void AfterPaste() {}

    // --- painting
    virtual void Paint(TCanvas2D& canvas, bool selected);
    virtual void PaintSelection(TCanvas2D& canvas);
    virtual void PaintSelectionExtra(TCanvas2D&) {}

    // --- the stored form
    virtual void Store(TWebStoreEnv& env);
    void StoreBorders(TTaggedWriter& writer) const;
    virtual void Load(TWebCreatingEnv& env);
    virtual void LoadTag(TBinTag tag, TWebCreatingEnv& env);
    void LoadBorders(TTaggedReader& reader);

    // --- the clipboard
    virtual bool CanCopy();
    virtual bool CanPaste() const;
    virtual bool CanCopyToClipboard(TWebSelection& selection);
    void CopySelectionToClipboard();
    void PasteSelectionFromClipboard();
    // The paste of bytes in the clipboard's form: all of them, or nothing and the paste error.
    void PasteControls(std::span<const uint8_t> bytes);
    virtual void GetPasteAcceptor(const TWebControlHeader& header, TWebControl*& target);
    virtual TWebControl* PasteAt(TWebCreatingEnv& env, TWebControl*& target);
    bool CanPerformAction(int32_t code) override;
    void PerformAction(int32_t code) override;
    // Made on first use: most controls never take part in a copy or paste.
    TWebSelection& ScratchSelection();

    bool BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept override;

protected:
    QString ScriptTagQ() const { return QString::fromStdString(_scriptTag); }
    void SetScriptTagQ(const QString& s) { _scriptTag = s.toStdString(); }
    // The interface I of the control's owner, nil when none.
    template <class I>
    ComPtr<I> OwnerIntf() const {
        return WebQuery<I>(parent());
    }
    // As OwnerIntf, but the owner must answer it.
    template <class I>
    ComPtr<I> RequiredOwnerIntf() const;

private:
    friend class TWebControlContainer;
    friend class TWebControlList;
    // A name known to fit the 8-bit stored form (one read from it): unique among the siblings.
    void SetFittingName(QString name);

    int32_t _refCount = 0;
    TWebControlContainer* _parent = nullptr;
    std::unique_ptr<TWebSelection> FWebSelection;
    std::string _scriptTag;
    int32_t _id = 0;
    bool _visible = true;
    bool _generated = true;
    TColor _color = clNone;
    mutable TWebFont* _font = nullptr;  // a child of the control
    TWebBorders _borders;
    bool _splitArrange = false;
    TWebVertAlign _vertAlign = wvaDefault;
    TWebHorzAlign _horzAlign = whaDefault;
    bool _enabled = true;
    mutable TWebSizes* _sizes = nullptr;  // a child of the control
    TRect2D _boundsRect;
    std::string _description;
    TBorderStyle2D _borderStyle = rbsNone;
    bool _assignLoad = false;
};

class TWebControlContainer : public TImplements<TWebControl, INameController> {
    Q_OBJECT
public:
    explicit TWebControlContainer(QObject* owner);
    ~TWebControlContainer() override;

    TWebControlList& Items() { return *_items; }
    const TWebControlList& Items() const { return *_items; }
    bool IsEmpty() const { return _items->Count() == 0; }
    double TopMargin() const { return _topMargin; }
    double BottomMargin() const { return _bottomMargin; }
    void SetTopMargin(double v);
    void SetBottomMargin(double v);
    TWebVertAlign InternalVertAlign() const { return _intVertAlign; }
    TWebHorzAlign InternalHorzAlign() const { return _intHorzAlign; }
    virtual void SetInternalHorzAlign(TWebHorzAlign v);
    virtual void SetInternalVertAlign(TWebVertAlign v);

    void SetDefaults() override;
    void Cleanup() override;
    virtual bool SkipItem(TWebControl*) const { return false; }

    // --- membership
    virtual void AddItem(TWebControl* item);
    virtual void InsertItem(int index, TWebControl* item);
    virtual void RemoveItem(TWebControl* item);
    virtual void AttachItem(TWebControl* item);
    virtual void DetachItem(TWebControl* item);

    // --- creation of children: the form root makes the concrete classes by type number
    virtual TWebControl* CreateControl(TWebCreatingEnv& env);
    virtual void UpdateNewControlID(int32_t& id);
    TWebControl* PasteItem(TWebCreatingEnv& env, TWebControl* target);
    void AfterPaste() override;

    // --- names: unique among the direct children, case-sensitive
    virtual void SetComponentName(TWebControl* component, const std::string& name);

    // --- search and hit test
    virtual TWebControl* FindControlByID(int32_t id) const;
    TWebControl* ControlAt(const TPoint2D& pt) override;
    void CalcBottomRight(TPoint2D& pt) const override;
    virtual int LineIndexAt(const TPoint2D&) const { return -1; }
    virtual int GetDropIndex(const TPoint2D&) const { return -1; }
    virtual bool FullSize() const { return false; }
    virtual double FullWidth() const { return 0; }
    virtual TWebPlacementAction GetDropPlacement(int index, TRect2D& rect) const;

    // --- selection and moves
    virtual bool SelectChildControls(TWebSelection& selection, TWebControl* deselect);
    virtual TWebControl* FindNextControlForSelect(TWebControl* control, TMoveAction action);
    virtual TMoveActions EnabledMoveActions(TWebControl*) const { return {}; }
    virtual bool CanMoveControl(TWebControl* control, TMoveAction action) const;
    virtual void MoveControl(TWebControl* control, TMoveAction action);

    void Paint(TCanvas2D& canvas, bool selected) override;
    void PaintSelectionExtra(TCanvas2D& canvas) override;
    void Store(TWebStoreEnv& env) override;
    void LoadTag(TBinTag tag, TWebCreatingEnv& env) override;
    void Load(TWebCreatingEnv& env) override;

private:
    friend class TWebControl;
    void SetFittingName(TWebControl* component, QString name);
    void ForgetName(const TWebControl* item);
    void LoadChild(TWebCreatingEnv& env);

    std::unique_ptr<TWebControlList> _items;
    QSet<QString> _names;  // the non-empty names of the direct children
    double _topMargin = 0;
    double _bottomMargin = 0;
    TWebVertAlign _intVertAlign = wvaDefault;
    TWebHorzAlign _intHorzAlign = whaDefault;
};

// A client (VCL-like) font in the web font form, as stream item tag.
void StoreFontAsWeb(TTaggedWriter* writer, TBinTag tag, TFont* font);

// The layout role of a client control, which stands for its alignment in its parent.
enum class TClientAlign : uint8_t { None, Top, Bottom, Left, Right, Client };
struct TClientControlProps {
    TFont font;
    bool visible = true;
    std::string name;  // UTF-8
    TColor color = clNone;
    TClientAlign align = TClientAlign::None;
    bool enabled = true;
};
// The web items of a client control: 6 font, 8 hidden, 20 name, 7 colour, 4/5 alignment, 17.
void StoreClientControlBasicPropertiesAsWeb(TClientControlProps* control, TTaggedWriter* writer);

}  // namespace kiv
