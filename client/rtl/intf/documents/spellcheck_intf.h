// Spell checking in designers. Declarations only: the code that implements an interface declares
// its operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/document_intf.h"

class QObject;
class QWidget;

namespace kiv {

class ISpellCheckableDesigner;
class IDesignerSpellCheckerProvider;

enum TGetType : int32_t { gIfExists, gCreateIfNotExists };
// What the designer's spell check asks of the parts of a design. The designers hand them out
// through ISpellCheckableDesigner.
// The form designer of the design.
class ISpellCheckFormDesigner : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F292547F-5998-4D1C-9A90-6585487AA6FB}");
    // The designed root component.
    virtual QObject* GetRoot() = 0;
    // Selects a component of the design.
    virtual void SelectComponent(QObject* component) = 0;
    // The window of the designer's object inspector; nil when it has none.
    virtual QWidget* GetInspectorWindow() = 0;

protected:
    ~ISpellCheckFormDesigner() = default;
};
// The design's script editor.
class ISpellCheckScriptEditor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9D8D0D2D-B1C0-4B4A-A205-5200D5500771}");
    // The editor's control of the kind (1: the text), which takes the focus.
    virtual QWidget* GetControl(int32_t kind) = 0;
    // Places the caret (column and line counted from 1).
    virtual void SetCaretPos(int32_t column, int32_t line) = 0;
    // Calls callback for every text of the script; the locate function's ref is the line and the
    // column of the text (from 0) separated by a full stop.
    virtual void EnumTexts(const TEnumTextCallback& callback) = 0;

protected:
    ~ISpellCheckScriptEditor() = default;
};
// One object of a datamodel walk with the two numbers that find it again.
using TEnumDatamodelObjectCallback = std::function<void(QObject* object, int32_t a, int32_t b)>;
// The design's datamodel.
class ISpellCheckDatamodel : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FA1D221C-8A14-41E8-B698-8C361FFEE4E1}");
    // The object of the two numbers a walk gave; nil when there is none.
    virtual QObject* GetObject(int32_t a, int32_t b) = 0;
    // Calls callback for each object of the datamodel that walked does not hold yet.
    virtual void EnumObjects(ZvIntegerSet& walked, const TEnumDatamodelObjectCallback& callback) = 0;

protected:
    ~ISpellCheckDatamodel() = default;
};
// A designer whose design can be spell-checked; each getter gives nil when the designer has no
// such part (activate: make it when it is not made yet).
class ISpellCheckableDesigner : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A91D4749-89DE-40F6-9B75-AAA13D309171}");
    virtual void GetFormDesigner(ComPtr<ISpellCheckFormDesigner>& designer) = 0;
    virtual void GetObjectInspector(bool activate, ComPtr<IObjectInspector>& inspector) = 0;
    virtual void GetScriptEditor(bool activate, ComPtr<ISpellCheckScriptEditor>& editor) = 0;
    virtual void ShowScriptEditor() = 0;
    virtual void GetDatamodel(bool activate, ComPtr<ISpellCheckDatamodel>& datamodel) = 0;

protected:
    ~ISpellCheckableDesigner() = default;
};
KIV_INTERFACE(IDesignerSpellCheckerProvider, IUnknown, "{68B7E5F3-0E2B-415D-81FA-59BF7738BCB1}");  // 1
// Answers whether a word (UTF-8) is spelled correctly; it is also asked with the empty text of
// words that are not checked and must accept it.
using TCheckWordProc = std::function<bool(const std::string& word)>;

}  // namespace kiv
