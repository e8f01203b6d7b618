// The embeddable editor: a panel with the document editor and its toolbar that other modules get
// through the kernel component "document_editor_embedded" and place in their own windows (the
// agreement module's comment dialogs). The panel answers IDocumentEditorEmbedded for as long as it
// lives; its owner frees it (a release does not).
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/kernel/core_intf.h"

class QToolBar;

namespace pagora {

class TDocumentCoreActioned;
class TDocumentToolbarProps;

class TDocumentEditor : public QWidget, public kiv::IDocumentEditorEmbedded {
    Q_OBJECT
public:
    // The panel with its editor (initialised with the kernel, filling the panel below the
    // toolbar), the toolbar properties' default set and the toolbar made from them; every
    // toolbar item is the first to go into the toolbar's overflow.
    static TDocumentEditor* CreateEditor(QWidget* owner, kiv::IKivoraKernel* kernel);
    ~TDocumentEditor() override;

    TDocumentCoreActioned& Editor() const { return *fEditor; }
    QToolBar& Toolbar() const { return *fToolbar; }

    // IUnknown: IDocumentEditorEmbedded; the count never frees the panel.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    // IDocumentEditorEmbedded, in its order.
    QWidget* GetControl() override { return this; }
    void LoadFromBytes(const std::vector<uint8_t>& data, const std::string& title) override;
    void SaveToBytes(std::vector<uint8_t>& data) override;
    // Through the presenter of the kernel's module "pagora"; empty without one.
    std::string GetSimplePresentation(int32_t maxLength) override;
    std::string GetTitle() override;
    void SetReadOnly(bool readOnly) override;
    void SetCommentSchemeCtrl(QObject* control) override;

private:
    TDocumentEditor(QWidget* owner, kiv::IKivoraKernel* kernel);

    kiv::ComPtr<kiv::IKivoraKernel> fKernel;
    TDocumentCoreActioned* fEditor = nullptr;
    TDocumentToolbarProps* fToolbarProps = nullptr;
    QToolBar* fToolbar = nullptr;
};

// The embedded editors the module object made: those still alive go with it.
class TDocumentEditors {
public:
    TDocumentEditors() = default;
    TDocumentEditors(const TDocumentEditors&) = delete;
    TDocumentEditors& operator=(const TDocumentEditors&) = delete;
    ~TDocumentEditors();

    // A new editor (parentless until the caller places it) as its IDocumentEditorEmbedded.
    kiv::ComPtr<kiv::IUnknown> Create(kiv::IKivoraKernel* kernel);

private:
    std::vector<QPointer<TDocumentEditor>> fMade;
};

}  // namespace pagora
