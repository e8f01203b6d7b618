// What the expression editors ask of their items, and what an editor's owner may give it: the
// item contract through which an editor writes, reads and inspects its items, and the host that
// tells the field path an item stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/core/expr/UniExpr.h"
#include "rtl/intf/ComBase.h"

class QMenu;

namespace kiv {

class TTaggedReader;
class TTaggedWriter;

// An item of an expression editor that shows one element of the expression (or, for a group,
// stands for several). Its reference count never governs its life: the editor's document owns it.
class IExpEditorItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7F9D9E7E-A2A8-4DAE-9B67-C38F94232FA7}");
    // The id of the item's element, 0 when it has none.
    virtual int32_t GetID() = 0;
    virtual TExprElementKind GetType() = 0;
    // Writes the element's stream; nothing without an element.
    virtual void Store(TTaggedWriter& writer) = 0;
    virtual void Load(TTaggedReader& reader, bool isPaste) = 0;
    // Binds the item to an element of the editor's expression and refreshes its text.
    virtual void SetElement(TBaseExprElement* element) = 0;
    // Adds the item's own entries to the editor's popup menu.
    virtual void CustomizePopupMenu(QMenu* menu) = 0;
    virtual std::string GetHint() = 0;

protected:
    ~IExpEditorItem() = default;
};

// The owner of an editor, asked for the field path an item is associated with (the value lists of
// constants offer the values of that field).
class IExprEditorHost {
public:
    virtual TTableFieldPath GetItemFieldPath(IExpEditorItem* item) = 0;

protected:
    ~IExprEditorHost() = default;
};

// Whether an argument refers to what the other side (the argument tree) has selected. The letter
// before the final d of the three names is the Cyrillic е, as the interface was declared.
class IExprHighlighter {
public:
    virtual bool IsFieldHighlightеd(int32_t datasourceId, const std::vector<int32_t>& fieldPath) = 0;
    virtual bool IsParamHighlightеd(int32_t paramId) = 0;
    virtual bool IsGlobalConstHighlightеd(int32_t constId) = 0;

protected:
    ~IExprHighlighter() = default;
};

}  // namespace kiv
