// The undo actions of a web form's code editors. Kept apart from the buffer's unit: the editor
// layer and the model's tagged streams each name their own font styles.
#pragma once

#include <QPointer>
#include <optional>

#include "platform/codeedit/UndoList.h"
#include "rtl/core/web/WebUndoBuffer.h"

namespace kiv {

class TCustomSynEdit;

// A step of a code editor of the form: the editor's own history holds the text changes, the
// action sends the editor its undo (601) and redo (602) commands. An editor destroyed meanwhile
// is left alone.
class TGenericScriptUndoAction : public TUndoAction {
public:
    TGenericScriptUndoAction(int32_t context, IWebBand* web, TCustomSynEdit* edit);
    void Undo() override;
    void Redo() override;
    // Whether a new editor change needs a new action: false only for the same band and editor
    // when the editor's newest undo item has this action's change reason and another number.
    bool NextUndo(IWebBand* web, TCustomSynEdit* edit) const;

private:
    void Send(int command);

    ComPtr<IWebBand> m_web;
    TCustomSynEdit* m_edit;
    QPointer<QObject> m_editAlive;
    std::optional<TSynEditUndoItem> m_item;  // none when the editor's undo list was empty
};

// The client-script editor of a form.
class TWebScriptUndoAction : public TGenericScriptUndoAction {
public:
    using TGenericScriptUndoAction::TGenericScriptUndoAction;
};

// The server-script editor of a form.
class TWebServerScriptUndoAction : public TGenericScriptUndoAction {
public:
    using TGenericScriptUndoAction::TGenericScriptUndoAction;
};

}  // namespace kiv
