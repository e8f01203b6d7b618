#include "rtl/core/web/WebScriptUndo.h"

#include "platform/codeedit/CodeEditor.h"

namespace kiv {

TGenericScriptUndoAction::TGenericScriptUndoAction(int32_t context, IWebBand* web, TCustomSynEdit* edit)
    : m_web(web), m_edit(edit), m_editAlive(edit) {
    SetWebActionContext(*this, context);
    if (const TSynEditUndoItem* item = edit ? edit->PeekUndoItem() : nullptr) m_item = *item;
}

void TGenericScriptUndoAction::Send(int command) {
    if (m_editAlive) m_edit->ExecuteCommand(command);
}

void TGenericScriptUndoAction::Undo() { Send(ecUndo); }
void TGenericScriptUndoAction::Redo() { Send(ecRedo); }

bool TGenericScriptUndoAction::NextUndo(IWebBand* web, TCustomSynEdit* edit) const {
    if (web != m_web.Get() || edit != m_edit || !m_editAlive || !m_item) return true;
    const TSynEditUndoItem* newest = edit->PeekUndoItem();
    if (!newest) return true;
    return !(newest->ChangeReason == m_item->ChangeReason && newest->ChangeNumber != m_item->ChangeNumber);
}

}  // namespace kiv
