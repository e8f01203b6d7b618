// The tree of a style library: the node every style node derives from (its id, description,
// children, stored record, clipboard actions, menu and inspector names), the link node, and the
// interfaces through which a node fills the rich-text model's text and paragraph styles. A node
// is a Qt object whose published properties the object inspector reads and writes; a tree grid
// shows the tree through its adapter (dd_doc_style_grid).
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "modules/pagora/rt/RVStyle.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::platform {
class TImageList;
}  // namespace kiv::platform

namespace pagora::style {
Q_NAMESPACE

// A three-state flag; bDefault takes the value of the style above.
enum class TBoolean : int32_t { bDefault, bTrue, bFalse };
Q_ENUM_NS(TBoolean)
// Paragraph alignment; haDefault takes the value of the style above.
enum class THAlign : int32_t { haDefault, haLeft, haCenter, haRight, haWidth };
Q_ENUM_NS(THAlign)

// One stored property value; monostate is unset. Colours and alignment codes are integers.
using TPropValue = std::variant<std::monostate, int32_t, bool, std::string>;
struct TProp {
    int32_t id = 0;
    TPropValue val;
};

// Property ids, which are also their tags in a node's stored properties.
namespace prop {
inline constexpr int32_t FontName = 1, FontSize = 2, Bold = 3, Italic = 4, Underline = 5, Color = 6, BgColor = 7,
                         Font = 8, Jump = 9, Align = 32, First = 33, Left = 34, Right = 35, Top = 36, Bottom = 37;
}  // namespace prop

// Node types as stored.
inline constexpr int32_t kRootNodeType = -1, kSymLinkType = 0, kFontStyleType = 1, kParaStyleType = 2;
// Image indexes of the kernel's 16×16 list.
inline constexpr int32_t kSymLinkImage = 5, kFontStyleImage = 27, kParaStyleImage = 2260;

// The clipboard format of a copied node: a 32-bit little-endian node type, then its record
// without its own id.
inline constexpr const char* kStyleNodeClipboardFormat = "kiv:DocumentSNode";

// Clipboard actions of a node.
inline constexpr int32_t kActionCopy = 2, kActionPaste = 3, kActionDelete = 4, kActionRename = 10;
// Menu images of those commands.
inline constexpr int32_t kImageCopy = 102, kImagePaste = 103, kImageDelete = 107;

// Inspector option flags.
inline constexpr uint32_t kOptionHidden = 1, kOptionReadOnly = 8;

// A library deeper than this, or with more nodes, is refused by the reader.
inline constexpr int kMaxStyleDepth = 64;
inline constexpr size_t kMaxStyleNodes = 100000;

class IStyleProvider {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{A916F87E-9129-44E1-9A80-681BD4174CA2}");

protected:
    ~IStyleProvider() = default;
};
// A node that makes a text style.
class IFontStyleProvider : public IStyleProvider {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{C08A430A-7F66-420F-B3C5-005EF7049349}");
    virtual void FillFontStyle(rt::TFontInfo& style) = 0;

protected:
    ~IFontStyleProvider() = default;
};
// A node that makes a paragraph style.
class IParaStyleProvider : public IStyleProvider {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{07107298-11B4-499B-A93D-C9B60D07BEA5}");
    virtual void FillParaStyle(rt::TParaInfo& style) = 0;

protected:
    ~IParaStyleProvider() = default;
};

class TAbstractNode;

// Where a library's tree is shown (the tree grid's adapter); without one the operations change
// the tree alone.
class IStyleTreeView {
public:
    // The children of the node changed; its row is expanded.
    virtual void StructureChanged(TAbstractNode& node) = 0;
    virtual void Select(TAbstractNode& node) = 0;
    // Opens the cell editor on the node's row.
    virtual void EditText(TAbstractNode& node) = 0;
    virtual void Repaint(TAbstractNode& node) = 0;

protected:
    ~IStyleTreeView() = default;
};

// Owned by its parent (the root by its owner); references handed out through the interfaces
// are counted, never owning.
class TAbstractNode : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IClipboardAction, kiv::IMenuCustomizer,
                                              kiv::IInspectable> {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID)
public:
    TAbstractNode();
    TAbstractNode(const TAbstractNode&) = delete;
    TAbstractNode& operator=(const TAbstractNode&) = delete;
    ~TAbstractNode() override;

    int32_t ID() const { return f_Id; }
    int32_t ImageIndex() const { return f_ImageIndex; }
    // The kernel's 16×16 images the indexes refer to (nil without a kernel).
    const kiv::platform::TImageList* Images() const { return f_Images; }
    // The description, or the type name followed by the id when it is empty.
    virtual std::string Text() const;
    const std::string& Description() const { return f_Descript; }
    // SetModified when the text changed.
    void SetDescription(const std::string& text);
    bool Loading() const { return f_Loading; }

    TAbstractNode* Parent() const { return parent_; }
    size_t Count() const { return children_.size(); }
    TAbstractNode& Child(size_t index) const { return *children_[index]; }
    int IndexOf(const TAbstractNode* child) const;
    // The node at the top of this one's tree.
    TAbstractNode& Top();
    // Levels below the top (the top's children are at 1).
    int Level() const;

    // --- Overridable operations, in slot order.
    virtual int32_t NodeType() const = 0;
    virtual std::string TypeName() const = 0;
    // Reads the node's record; a copy skips the stored ids of it and its descendants, which take
    // new ones, and prefixes their descriptions with "Копия ".
    virtual void ReadItem(kiv::TTaggedReader& reader, bool copy);
    // Reads one item of the node's properties (the reader stands on its tag).
    virtual void ReadProperty(kiv::TTaggedReader& reader);
    // Writes the node's record (a copy without its own id) and answers its type.
    virtual int32_t Write(kiv::TTaggedWriter& writer, bool copy);
    virtual void WriteProperties(kiv::TTaggedWriter& writer);
    // The node types this node admits as children besides links.
    virtual std::vector<int32_t> AvailableChildTypes() const;
    virtual bool ReadOnly() const;
    // The inspector's answers: the displayed text, the property names, the options, and the
    // sub-object (a property group) that stands for a property, nil for none.
    std::string GetObjectName() override { return Text(); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string& propName) override;
    void ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) override;
    bool CanPerformAction(int32_t action) override;
    void PerformAction(int32_t action) override;
    virtual void SetModified();
    virtual bool DragAccept(const TAbstractNode& node) const;
    // The nearest node, this one first, that implements the interface; a link asks its target
    // first. nil when none does.
    virtual TAbstractNode* FindStyleProvider(const kiv::GUID& iid);
    // Makes a node of the type; the library's root knows every class. nil for unknown types.
    virtual std::unique_ptr<TAbstractNode> NewNode(int32_t type) const;

    template <class I>
    I* FindProvider() {
        return dynamic_cast<I*>(FindStyleProvider(I::IID));
    }

    // Adds a child of an admitted type (nil when read-only); an unadmitted type is a fault of
    // the caller.
    TAbstractNode* AddNode(int32_t type);
    // Adds a link to the target (nil when read-only).
    TAbstractNode* AddSymLink(TAbstractNode& target);
    // Removes and frees the child; selects its previous sibling, else its next, else this node.
    void DelNode(TAbstractNode* child);
    // Depth-first in tree order below this node; nil when none has the id.
    TAbstractNode* FindNode(int32_t id);

    // Reads the record and, with its descendants, finishes its loading (links find their
    // targets); a record deeper than kMaxStyleDepth or of more than kMaxStyleNodes nodes, or a
    // child of a type this node does not admit, raises.
    void ReadTree(kiv::TTaggedReader& reader, bool copy);
    // The node's record written as a copy, after its 32-bit little-endian type: the clipboard's data.
    std::vector<uint8_t> ClipboardBytes();
    // Adds a child read from clipboard data, as a copy; raises for data this node does not admit.
    TAbstractNode* PasteBytes(const std::vector<uint8_t>& bytes);

    // The view of the tree (held by the top node).
    void SetView(IStyleTreeView* view) { view_ = view; }
    IStyleTreeView* View();
    // The confirmation of a delete (AppUi.ConfirmDelete unless replaced), held by the top node.
    std::function<bool(const std::string& text)> ConfirmDelete;

protected:
    // A record item other than the id, text, children and properties (the reader stands on it).
    virtual void ReadRecordItem(kiv::TBinTag tag, kiv::TTaggedReader& reader);
    // Links find their targets once the whole tree is read.
    virtual void ResolveLinks(TAbstractNode& top);
    void EndLoading();
    // Takes every child of the other node, after freeing this node's own.
    void ReplaceChildren(TAbstractNode& other);
    // A type among AvailableChildTypes, or a link.
    bool Admits(int32_t type) const;
    void SetId(int32_t id);
    // The id of a node made or copied here.
    static int32_t TakeNewId();
    TAbstractNode& Append(std::unique_ptr<TAbstractNode> child);
    // After AddNode and AddSymLink: finish loading, expand, select, SetModified.
    void Added(TAbstractNode& child);
    bool Implements(const kiv::GUID& iid);

    int32_t f_Id = 0;
    const kiv::platform::TImageList* f_Images = nullptr;
    int32_t f_ImageIndex = -1;
    bool f_Loading = true;
    std::string f_Descript;

private:
    void ReadChild(kiv::TTaggedReader& reader, int32_t type, bool copy);
    TAbstractNode* ClipboardNodeOf(const std::vector<uint8_t>& bytes, bool testOnly);

    TAbstractNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TAbstractNode>> children_;
    IStyleTreeView* view_ = nullptr;
};

// A link to another style node of the same library.
class TSymLinkNode : public kiv::TImplements<TAbstractNode, kiv::IDescribable> {
    Q_OBJECT
    Q_PROPERTY(QObject* Refer READ Refer)
public:
    TSymLinkNode();

    std::string GetDescription() override { return Description(); }
    void SetDescription(const std::string& text) override { TAbstractNode::SetDescription(text); }

    TAbstractNode* Refer() const { return f_Refer; }
    void SetRefer(TAbstractNode* node);
    int32_t RefId() const { return f_RefId; }

    int32_t NodeType() const override { return kSymLinkType; }
    std::string TypeName() const override { return "ссылка"; }
    int32_t Write(kiv::TTaggedWriter& writer, bool copy) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    TAbstractNode* FindStyleProvider(const kiv::GUID& iid) override;

protected:
    void ReadRecordItem(kiv::TBinTag tag, kiv::TTaggedReader& reader) override;
    void ResolveLinks(TAbstractNode& top) override;

private:
    int32_t f_RefId = 0;
    TAbstractNode* f_Refer = nullptr;
};

}  // namespace pagora::style
