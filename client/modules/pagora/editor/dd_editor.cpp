/*
 * Joins the editor core and a toolbar into one panel and keeps track of the panels made for other
 * modules. The panel's calls mostly pass straight to the core, and bytes go in and out through its
 * load and save. Lifetime follows Qt ownership rather than reference counts: a parent widget or an
 * explicit delete frees a panel, and TDocumentEditors deletes whatever is still alive when it
 * goes.
 */
#include "modules/pagora/editor/dd_editor.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>
#include <span>

#include "modules/pagora/editor/document_core_act.h"
#include "modules/pagora/editor/document_toolbar.h"
#include "modules/pagora/inspect/dd_tlb_props.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

TDocumentEditor* TDocumentEditor::CreateEditor(QWidget* owner, kiv::IKivoraKernel* kernel) {
    return new TDocumentEditor(owner, kernel);
}

TDocumentEditor::TDocumentEditor(QWidget* owner, kiv::IKivoraKernel* kernel)
    : QWidget(owner), fKernel(kernel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fEditor = new TDocumentCoreActioned(this);
    fEditor->Init(kernel);
    fToolbarProps = new TDocumentToolbarProps(this);
    fToolbar = new QToolBar(this);
    fToolbar->setObjectName("EmbeddedEditorToolbar");
    layout->addWidget(fToolbar);
    layout->addWidget(fEditor, 1);
    // The commands carry the kernel's images; the items are the first the overflow takes.
    GenerateItems(
        *fToolbarProps, *fEditor,
        [this](QAction* item, void*) {
            item->setPriority(QAction::LowPriority);
            fToolbar->addAction(item);
        },
        nullptr);
}

TDocumentEditor::~TDocumentEditor() = default;

// No AddRef is needed on success because the count is constant. A pointer obtained here does not
// keep the panel alive and dangles once its owner frees it.
kiv::HRESULT TDocumentEditor::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IDocumentEditorEmbedded::IID || iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::IDocumentEditorEmbedded*>(this);
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

void TDocumentEditor::LoadFromBytes(const std::vector<uint8_t>& data, const std::string& title) {
    fEditor->LoadRawData(std::span<const uint8_t>(data), TDocumentCodePage::CP1251, true);
    fEditor->SetTitle(title);
}

void TDocumentEditor::SaveToBytes(std::vector<uint8_t>& data) {
    kiv::TMemoryTaggedWriter writer;
    fEditor->SaveDocument(writer, false);
    // The caller's buffer is replaced only after saving has finished, so an exception while saving
    // leaves its old content.
    data = writer.ToByteArray();
}

std::string TDocumentEditor::GetSimplePresentation(int32_t maxLength) {
    kiv::ComPtr<kiv::IDocumentPresenter> presenter = kiv::GetKernelModule<kiv::IDocumentPresenter>(fKernel.Get(), "pagora");
    if (!presenter) return {};
    std::vector<uint8_t> data;
    // The text comes from the current content, saved afresh on each call, so unsaved edits are
    // included.
    SaveToBytes(data);
    return presenter->SimplePresentation(data, maxLength);
}

std::string TDocumentEditor::GetTitle() { return fEditor->Title(); }

void TDocumentEditor::SetReadOnly(bool readOnly) {
    fEditor->SetReadOnly(readOnly);
    fToolbar->setHidden(readOnly);
}

// A control brings the toolbar back even if SetReadOnly(true) has hidden it, so the later of the
// two calls decides. A null control leaves the toolbar as it is.
void TDocumentEditor::SetCommentSchemeCtrl(QObject* control) {
    fEditor->FCommentSchemeCtrl = control;
    if (control) fToolbar->show();
}

TDocumentEditors::~TDocumentEditors() {
    // A panel already freed by its parent reads as null here, and deleting null does nothing, so
    // none is freed twice.
    for (const QPointer<TDocumentEditor>& editor : fMade) delete editor.data();
}

kiv::ComPtr<kiv::IUnknown> TDocumentEditors::Create(kiv::IKivoraKernel* kernel) {
    // Editors the callers freed leave no entry behind.
    std::erase_if(fMade, [](const QPointer<TDocumentEditor>& editor) { return editor.isNull(); });
    TDocumentEditor* editor = TDocumentEditor::CreateEditor(nullptr, kernel);
    // Tracking holds no ownership against the caller: once the panel is placed in a window, that
    // window may free it and the entry turns null.
    fMade.emplace_back(editor);
    return kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDocumentEditorEmbedded*>(editor));
}

}  // namespace pagora
