// The in-memory model of a report layout as the report designer and the report generator see it:
// a tree of report controls (single controls, containers, lines) placed in logical units, with
// fonts that follow the parent, fill colours, four styled borders, alignment, scripts and numbers
// unique within the process; beside it the designer's selection list and the shared font cache.
// The concrete controls (text cells, pictures, the report root) live in the modules that use it.
// Drawing goes through the 2D canvas, whose fonts and pens the model keeps.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/gui/drawing/canvas2d.h"
#include "rtl/intf/documents/report_intf.h"
#include "rtl/intf/tags/web_tags.h"
#include "rtl/tools/undo/UndoSupport.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TTaggedReader;
class TTaggedWriter;
class IDatasourceClientToServerConderter;
class TReportControl;
class TReportControlContainer;
class TSelectedList;

enum TReportControlKind : uint8_t { rckSingle, rckContainer, rckLine, rckLineSingle };
enum TBorderLine : uint8_t { blLeft, blRight, blTop, blBottom };
constexpr TBorderLines BorderLineBit(TBorderLine line) { return 1u << line; }
enum TReportOutputArea : uint8_t { roaBody, roaTitleTop, roaTitleBottom };
enum TReportTitleFPage : uint8_t { rtfpAll, rtfpFirstOnly, rtfpNextOnly };
using TReportTitleFPages = uint8_t;  // bit = ordinal

// Sets of control kinds (bit = ordinal).
inline constexpr uint8_t LIKE_LINE = 0x0C;
inline constexpr uint8_t CELL_ACCEPTABLE = 0x09;
constexpr bool KindIn(uint8_t kinds, TReportControlKind kind) { return (kinds >> kind) & 1u; }
inline constexpr TRect2D ZERO_RECT2D{};

// The tag under which every control of this model is stored in its parent.
inline constexpr uint8_t kReportControlStoreTag = 6;
// Children read from one stream nest at most this deep.
inline constexpr int kMaxReportNesting = 256;

struct TReportTranslation {
    const char* name;
    const char* caption;
};
extern const std::array<TReportTranslation, 4> OutputAreaTranslations;
extern const std::array<TReportTranslation, 4> TitleFirstPageTranslations;

// Stored as its twelve bytes.
struct TReportControlHeader {
    int32_t type_id = 0;
    int32_t id = 0;
    uint32_t options = 0;
};
static_assert(sizeof(TReportControlHeader) == 12);

// Defined by the report root; carried in the creating context only.
KIV_INTERFACE_NO_IID(IReportControlManager, IUnknown);

struct TCreatingEnv {
    TReportControlHeader header;
    TTaggedReader* stream = nullptr;  // positioned on the control's own items
    IReportControlManager* manager = nullptr;
    uint32_t access_mask = 0;
    int depth = 0;  // how deep below the stream's first control this one is
};

struct TStoreEnv {
    TReportControlHeader header;
    TTaggedWriter* stream = nullptr;
    uint8_t store_tag = 0;
};

struct TBordersStyles {
    TBorderStyle2D LeftBorderStyle = rbsNone, RightBorderStyle = rbsNone, TopBorderStyle = rbsNone,
                   BottomBorderStyle = rbsNone;
    TColor LeftBorderColor = 0, RightBorderColor = 0, TopBorderColor = 0, BottomBorderColor = 0;
    bool IsEquals(const TBordersStyles& other) const;
};

struct TReportControlDesc {
    int m_type_id = 0;
    int m_image_index = -1;
    std::string m_name;
    std::string m_hint;
    bool m_in_palette = false;
};

class IReportChangeNotifier : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F27137C2-88B3-48CB-BAD6-B5C20C14B411}");
    virtual void SizeChanged() = 0;
    virtual void ContentChanged() = 0;

protected:
    ~IReportChangeNotifier() = default;
};
KIV_INTERFACE(IReportDesignerHost, IUnknown, "{B0479B7D-27AA-4DE4-86D7-B53D764A7543}");  // 5
class IReportUndoSupport : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{DB340253-C454-4B41-8F1C-FF76E016D351}");
    virtual void SetUndoPoint() = 0;

protected:
    ~IReportUndoSupport() = default;
};
// A report band (the designer's page part that holds lines and cells): where a moved control goes.
class IReportBand : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F69E9FD8-9284-4B00-9A74-EE9CAD603800}");
    // 1. The index among the band's children before which a control dropped at pt goes.
    virtual int GetInsertIndex(const TPoint2D& pt) = 0;
    // 2. The index of the child at pt, -1 when none.
    virtual int GetItemIndexAt(const TPoint2D& pt) = 0;
    // 3. The container that takes a control (not a line) dropped at pt.
    virtual TReportControl* GetDropTarget(const TPoint2D& pt) = 0;

protected:
    ~IReportBand() = default;
};

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// A report font: "Times New Roman" 10 unless told otherwise. Its setters tell its owner of every
// change, unless the owner has silenced them for a copy of its parent's font.
class TReportFont : public TFont2D {
public:
    TReportFont() : TFont2D("Times New Roman", 10) {}
    std::unique_ptr<TReportFont> CloneReport() const;

    void SetName(const QString& name);
    void SetSize(int size);
    void SetColor(TColor color);
    void SetStyle(uint8_t style);
    uint8_t Charset() const { return charset_; }
    void SetCharset(uint8_t charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);
    // Every value of source (its charset and pitch too when it is a report font).
    void Assign(const TFont2D& source);
    // Assign without telling the owner.
    void AssignSilently(const TFont2D& source);

    std::function<void()> OnChange;

    // The web form: an item of tag whose data holds face (1), colour (3), size (4), style bits (2).
    void StoreAsWeb(uint8_t tag, TTaggedWriter& stream) const;

private:
    void Changed();
    uint8_t charset_ = 1;  // DEFAULT_CHARSET
    TFontPitch pitch_ = fpDefault;
    bool silent_ = false;
};

// The next number of the process-wide control counter (the first is 1).
int32_t CreateNextReportControlID();
// The counter stays at least at id, so new controls never take a loaded number.
void RaiseReportControlID(int32_t id);

// The children of a container, which it owns: a child still tied to its parent is untied and
// freed when its entry goes; one already untied is only dropped.
class TReportControlList {
public:
    TReportControlList() = default;
    TReportControlList(const TReportControlList&) = delete;
    TReportControlList& operator=(const TReportControlList&) = delete;
    ~TReportControlList() { Clear(); }

    int Count() const { return static_cast<int>(items_.size()); }
    TReportControl* operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    int IndexOf(const TReportControl* control) const;
    void Add(TReportControl* control) { items_.push_back(control); }
    void Move(int from, int to);
    // Drops the entry at index, freeing its control when it is still tied and owned is set.
    void Delete(int index, bool owned = true);
    void Clear();
    void Sort(const std::function<int(TReportControl*, TReportControl*)>& comparator);
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TReportControl*> items_;
};

class TReportControl : public TImplements<TComponentWithInterface, ICustomUndo> {
    Q_OBJECT
    Q_PROPERTY(int UID READ UID)

public:
    explicit TReportControl(QObject* owner);
    ~TReportControl() override;

    int UID() const { return m_id; }
    TReportControlKind ControlKind() const { return m_control_kind; }
    int32_t ID() const { return m_id; }
    int32_t OrgID() const { return m_org_id; }
    TReportControlContainer* Parent() const { return m_parent; }
    bool ParentFont() const { return m_parent_font; }
    bool HasOwnFont() const { return m_font != nullptr; }
    bool Visible() const { return m_visible; }
    const TRect2D& BoundsRect() const { return bounds_rect; }
    TColor FillColor() const { return m_color; }
    TBorderLines Borders() const { return m_borders; }
    TVertAlign VertAlign() const { return vert_align; }
    THorzAlign HorzAlign() const { return horz_align; }
    const std::string& Description() const { return m_description; }
    void SetDescription(const std::string& text) { m_description = text; }
    const std::string& PrintScript() const { return m_print_script; }
    void SetPrintScript(const std::string& script) { m_print_script = script; }
    const std::string& GetDataScript() const { return m_getdata_script; }
    void SetGetDataScript(const std::string& script) { m_getdata_script = script; }
    int32_t Tag() const { return m_tag; }
    void SetTag(int32_t tag) { m_tag = tag; }
    bool AssignLoad() const { return assign_load; }
    void SetAssignLoad(bool on) { assign_load = on; }
    bool ClipboardSameParent() const { return clpbrd_same_parent; }
    void SetClipboardSameParent(bool on) { clpbrd_same_parent = on; }
    TReportOutputArea OutputArea() const { return FOutputArea; }
    void SetOutputArea(TReportOutputArea area) { FOutputArea = area; }
    TReportTitleFPage TitleFPage() const { return FTitleFPage; }
    void SetTitleFPage(TReportTitleFPage pages) { FTitleFPage = pages; }
    TBordersStyles BordersStyles() const;
    const TPen2D& BorderPen() const { return m_border_pen; }
    // Takes the pen's values (BorderPenChanged follows).
    void SetBorderPen(const TPen2D& pen);
    double BorderMargin() const { return m_border_margin; }

    // In slot order.
    virtual void SetLeftBorderStyle(TBorderStyle2D value);
    virtual void SetRightBorderStyle(TBorderStyle2D value);
    virtual void SetTopBorderStyle(TBorderStyle2D value);
    virtual void SetBottomBorderStyle(TBorderStyle2D value);
    virtual void SetLeftBorderColor(TColor value);
    virtual void SetRightBorderColor(TColor value);
    virtual void SetTopBorderColor(TColor value);
    virtual void SetBottomBorderColor(TColor value);
    virtual void CreateFont();
    virtual void SetFont(const TFont2D& font);
    virtual void SetParentFont(bool value);
    virtual TReportFont* GetOwnedFont();
    virtual void SetBorderMargin(double value);
    virtual void BorderPenChanged();
    virtual void SetFillColor(TColor value);
    virtual void SetVisible(bool value);
    virtual void SetVertAlign(TVertAlign value);
    virtual void SetHorzAlign(THorzAlign value);
    virtual bool IsBordersStored() const;
    virtual void SetBorders(TBorderLines value);
    virtual TRect2D GetClientRect() const;
    virtual TReportFont* GetFont();
    virtual TReportFont* GetPrintFont();
    virtual void FontChanged();
    virtual void ParentFontChanged();
    virtual void NotifySizeChanged();
    virtual void NotifyContentChanged();
    virtual TRect2D GetExtentRect() const;
    // Sets an undo point for "Height" and "Width"; always lets the change proceed.
    bool BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept override;
    virtual void Cleanup();
    virtual void StoreAsWebReport(IDatasourceClientToServerConderter* ssConverter, TWebStoreEnv& env);
    virtual bool DesignCreated();
    virtual void CalcSize(TControlSize& size, TCanvas2D& canvas) = 0;
    virtual void CalcBottomRight(TPoint2D& point);
    virtual void SetBounds(const TRect2D& rect);
    virtual THitTestCode HitTest(const TPoint2D& pt);
    virtual void Paint(TCanvas2D& canvas, bool selected) = 0;
    virtual void PaintSelection(TCanvas2D& canvas);
    virtual void PaintSelectionEx(TCanvas2D& canvas);
    virtual QObject* GetInspectedObject();
    virtual bool CanDelete();
    virtual TReportControl* ControlAt(const TPoint2D& pt);
    virtual void Store(TStoreEnv& env);
    virtual void StoreProps(TTaggedWriter& writer, bool storeHandlers);
    virtual void LoadTag(uint8_t tag, const TCreatingEnv& env);
    virtual void Load(const TCreatingEnv& env);
    virtual TVertAlign EffectiveVertAlign() const;
    virtual bool CanDropControl(TReportControl* control, const TPoint2D& pt);
    virtual void DropControl(TReportControl* control, const TPoint2D& pt);
    virtual void PrepareReload();
    virtual bool CanCopyToClipboard(TSelectedList& selection);
    virtual TReportControl* GetPasteAcceptor(const TReportControlHeader& header, TReportControl* target);
    virtual TReportControl* PasteAt(const TCreatingEnv& env, TReportControl* target);
    virtual void AfterPaste();
    virtual bool ExtendedCanCopy(TSelectedList& selection);
    virtual bool ExtendedCopy(TSelectedList& selection, TTaggedWriter& writer);
    virtual bool ExtendedCanPaste(TTaggedReader& reader);
    virtual void ExtendedPaste(TTaggedReader& reader);
    virtual TColor GetActualColor() const;
    virtual std::string GetExprPresentation() const;

    // Back to what a new control of the class holds, before a failed load is undone by loading
    // what was stored before it. The concrete controls reset their own stored values too.
    virtual void ResetStoredState();

    // Two-point lines of m_borders (or of lines) with m_border_pen (or pen).
    void DrawBorders(TCanvas2D& canvas);
    void DrawBorders(TCanvas2D& canvas, TBorderLines lines, const TPen2D* pen);
    // Each side whose style is not rbsNone, in device pixels with a geometric pen.
    void DrawBorders(TCanvas2D& canvas, const TBordersStyles& styles);

    ComPtr<IReportDesignerHost> FindReportDesignerHost();
    ComPtr<IReportUndoSupport> FindUndoSupport();

protected:
    // The items every single and bag control writes (the stored form, or with props set the
    // property form, which keeps the scripts only with storeHandlers).
    void StoreStandardItems(TTaggedWriter& writer, bool props, bool storeHandlers);
    // Reads one of those items; false for a tag it does not know.
    bool LoadStandardTag(uint8_t tag, TTaggedReader& reader);
    // The web form's borders item.
    void StoreBordersAsWeb(TTaggedWriter& writer);

    TReportControlKind m_control_kind = rckSingle;
    int32_t m_id = 0;
    int32_t m_org_id = 0;
    TReportControlContainer* m_parent = nullptr;
    std::unique_ptr<TReportFont> m_font;
    bool m_font_created = false;
    bool m_parent_font = true;
    TPen2D m_border_pen;
    double m_border_margin = 0;
    bool m_visible = true;
    TRect2D bounds_rect;
    std::string m_print_script;
    std::string m_getdata_script;
    TColor m_color = clNone;
    std::string m_description;
    TBorderLines m_borders = 0;
    TVertAlign vert_align = vaDefault;
    THorzAlign horz_align = haLeft;
    bool assign_load = false;
    bool clpbrd_same_parent = true;
    TBorderStyle2D FLeftBorderStyle = rbsNone, FRightBorderStyle = rbsNone, FTopBorderStyle = rbsNone,
                   FBottomBorderStyle = rbsNone;
    TColor FLeftBorderColor = 0, FRightBorderColor = 0, FTopBorderColor = 0, FBottomBorderColor = 0;
    TReportOutputArea FOutputArea = roaBody;
    TReportTitleFPage FTitleFPage = rtfpAll;
    int32_t m_tag = 0;

    friend class TReportControlContainer;
    friend class TReportControlList;
};

class TReportControlContainer : public TReportControl {
    Q_OBJECT
public:
    explicit TReportControlContainer(QObject* owner);
    ~TReportControlContainer() override;

    const TReportControlList& Items() const { return m_items; }
    int Count() const { return m_items.Count(); }
    TReportControl* Item(int index) const { return m_items[index]; }
    double TopMargin() const { return top_margin; }
    double BottomMargin() const { return bottom_margin; }
    void SetTopMargin(double value);
    void SetBottomMargin(double value);

    // In slot order.
    virtual void AddItem(TReportControl* control);
    virtual void RemoveItem(TReportControl* control);
    // The control of env.header.type_id, owned by owner; the container asks its owner, which must
    // be a container; the report root makes it. Nil when the kind is unknown.
    virtual TReportControl* CreateControl(QObject* owner, const TCreatingEnv& env);
    virtual bool CanMoveControl(TReportControl* control, TMoveAction action);
    virtual void MoveControl(TReportControl* control, TMoveAction action);
    virtual TMoveActions EnabledMoveActions();
    virtual void AttachItem(TReportControl* item);
    virtual void DetachItem(TReportControl* item);
    virtual bool FullSize();

    void InsertItem(int index, TReportControl* control);
    bool IsEmpty() const { return m_items.Count() == 0; }
    TReportControl* FindControlByID(int32_t id) const;
    // Creates the stored control, inserts it before before (appends it when before is not a
    // child) and loads it as a paste.
    TReportControl* PasteItem(const TCreatingEnv& env, TReportControl* before);

    void ParentFontChanged() override;
    void Cleanup() override;
    void AfterPaste() override;
    void CalcBottomRight(TPoint2D& point) override;
    void Paint(TCanvas2D& canvas, bool selected) override;
    void PaintSelectionEx(TCanvas2D& canvas) override;
    TReportControl* ControlAt(const TPoint2D& pt) override;
    void LoadTag(uint8_t tag, const TCreatingEnv& env) override;
    void StoreAsWebReport(IDatasourceClientToServerConderter* ssConverter, TWebStoreEnv& env) override;
    void ResetStoredState() override;

protected:
    // Each child as tag 6 (its header) and tag 202 (its items).
    void StoreItems(TTaggedWriter& writer);
    // Each child's web form that sets a web type.
    void StoreItemsAsWeb(IDatasourceClientToServerConderter* ssConverter, TTaggedWriter& writer);

    TReportControlList m_items;
    QObject* items_owner;
    double top_margin = 0;
    double bottom_margin = 0;
};

// The error a damaged stored report raises.
class EReportFormatError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EReportFormatError"; }
};

// Loads control (usually the report root) from its stored bytes. A damaged stream raises and
// leaves the control and its children as they were; afterwards, names that repeat within the
// tree are made unique ("<name>_<n>") with a warning in the log.
void LoadReportControl(TReportControl& control, const TReportControlHeader& header, std::span<const uint8_t> bytes,
                       IReportControlManager* manager = nullptr, uint32_t access_mask = 0);
// The stored bytes of control's own items (what Store writes), with its header.
std::vector<uint8_t> StoreReportControl(TReportControl& control, TReportControlHeader& header);

// The designer's selection: objects in selection order, a membership test that looks at one of
// 53 buckets only, and a number that every change raises.
class TSelectedList {
public:
    static constexpr int kBuckets = 53;
    // Clearing fewer items than this empties only their buckets.
    static constexpr int kSmallClear = 18;

    TSelectedList() = default;
    TSelectedList(const TSelectedList&) = delete;
    TSelectedList& operator=(const TSelectedList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    int32_t ChangeNo() const { return change_no; }
    void Add(QObject* item);
    void AddOne(QObject* item);
    void Remove(QObject* item);
    void Clear();
    bool Contains(QObject* item) const;
    QObject* FirstItem() const { return items_.empty() ? nullptr : items_.front(); }
    QObject* LastItem() const { return items_.empty() ? nullptr : items_.back(); }
    QObject* GetItem(int index) const;
    std::vector<QObject*> GetItems() const { return items_; }
    int ControlCount() const;
    int NextControl(int index) const;
    TReportControl* FirstControl() const;
    bool CheckSameParent(QObject* control) const;
    void SortByTopLeft();

    static int BucketOf(const QObject* item);

private:
    std::vector<QObject*> items_;
    int32_t change_no = 0;
    std::array<std::unique_ptr<std::vector<QObject*>>, kBuckets> hash;
};

// Copies of fonts, made once for each distinct font and kept until the cache goes.
class TFontCache {
public:
    TFontCache() = default;
    TFontCache(const TFontCache&) = delete;
    TFontCache& operator=(const TFontCache&) = delete;

    int Count() const { return static_cast<int>(fonts_.size()); }
    // The cached copy equal to font, clNone read as black; nil for nil.
    TReportFont* GetFont(const TFont2D* font);
    // The same for the font in black.
    TReportFont* GetBWFont(const TFont2D* font);

private:
    std::vector<std::unique_ptr<TReportFont>> fonts_;
};

}  // namespace kiv
