/*
 * Hosts one document editor in a page and moves its bytes between the tree, a caller's buffer and
 * the editor. Init has to come before loading from a node, since that load asserts the kernel.
 * Loading through either path ends in LoadIntoEditor, and the node id it leaves behind decides
 * where Save writes: nonzero means the node on the server, zero means f_DocData. Typing settings
 * travel separately, through the configuration topic.
 */
#include "modules/pagora/windows/dd_workspace.h"

#include <QGridLayout>

#include "modules/pagora/windows/DocumentBrowserFrm.h"
#include "rtl/gui/drawing/Rulers.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

// The grid leaves cell (0, 0) empty: the top ruler sits over the editor's column and the left
// ruler beside its row, so both stay aligned with the editor when the page is resized. Zero
// margins and spacing keep the ruler edges on the editor's edges.
TDesignDocumentWorkspace::TDesignDocumentWorkspace(QWidget* owner) : kiv::TTabCompat(owner) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    top_ruler = new kiv::TTopRuler(this);
    left_ruler = new kiv::TLeftRuler(this);
    top_ruler->SetColor(Qt::white);
    left_ruler->SetColor(Qt::white);
    f_Editor = new TDocumentCoreActioned(this);
    f_Editor->setObjectName(QStringLiteral("f_Editor"));
    f_Editor->SetFFEditMode(true);
    // Both callbacks read the members when they are called, so a later load or a new indicator
    // value reaches the editor without setting them again.
    f_Editor->OnGetId = [this] { return f_NodeId; };
    f_Editor->SetRightMarginCallback([this] { return MillimetresToPixels(f_RightMarginIndicator); });
    grid->addWidget(top_ruler, 0, 1);
    grid->addWidget(left_ruler, 1, 0);
    grid->addWidget(f_Editor, 1, 1);
}

void TDesignDocumentWorkspace::Init(kiv::IKivoraKernel* kernel, kiv::IConfiguration* config) {
    KIV_ASSERT_MSG(kernel, "dd_workspace");
    f_Kernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    f_Config = kiv::ComPtr<kiv::IConfiguration>(config);
    f_Editor->Init(kernel);
    ReadUserSettings();
    // "Запустить на просмотр ..." stays disabled while no module gives the browser.
    if (kiv::GetKernelComponent<kiv::IDocumentBrowser>(kernel, "documentbrowser"))
        f_Editor->Services.showBrowser = [this](const std::string& title, double id) {
            // Looked up again at each call rather than kept from Init, so a browser that has gone
            // since then gives a message instead of a stale pointer.
            auto browser = kiv::GetKernelComponent<kiv::IDocumentBrowser>(f_Kernel.Get(), "documentbrowser");
            if (!browser) throw kiv::Exception("Просмотр документа недоступен");
            ShowInBrowser(*browser, *f_Editor, title, id);
        };
    // The settings dialog changes the open editor; a confirmed change is kept for the next window.
    auto showOptions = f_Editor->Services.showOptions;
    // The lambda holds a copy of the earlier callback and calls that copy; calling through
    // Services.showOptions here would call itself without end.
    if (showOptions)
        f_Editor->Services.showOptions = [this, showOptions](int32_t page) {
            const bool confirmed = showOptions(page);
            if (confirmed) StoreUserSettings();
            return confirmed;
        };
}

void TDesignDocumentWorkspace::ReadUserSettings() {
    if (!f_Config) return;
    const std::vector<uint8_t> bytes = f_Config->GetTopic(kUserSettingsTopic);
    kiv::WithTaggedReader(bytes, [&](kiv::TTaggedReader& reader) { f_Editor->LoadConfig(reader); });
}

void TDesignDocumentWorkspace::StoreUserSettings() {
    if (!f_Config) return;
    kiv::TMemoryTaggedWriter writer;
    f_Editor->SaveConfig(writer);
    f_Config->SetTopic(kUserSettingsTopic, writer.ToByteArray());
    f_Config->Store();
}

void TDesignDocumentWorkspace::SetRightMarginIndicator(double millimetres) {
    f_RightMarginIndicator = millimetres;
    f_Editor->update();
}

// The datamodel is handed over at this moment. SetDatamodel just stores the pointer, so it has to
// be called before a load for that load to use it.
void TDesignDocumentWorkspace::LoadIntoEditor(const std::vector<uint8_t>& data) {
    f_Editor->LoadRawData(data, TDocumentCodePage::CP1251, true, m_datamodel.Get());
}

void TDesignDocumentWorkspace::LoadFromNode(double nodeId) {
    KIV_ASSERT_MSG(f_Kernel, "dd_workspace");
    f_NodeId = nodeId;
    kiv::ComPtr<kiv::ITreeManipulator> tree = kiv::DesignerNodeService();
    kiv::TKivNodeInfo info;
    tree->GetNodeInfo(nodeId, info, 0);
    KIV_ASSERT_MSG(info.NodeTypeID == kDocumentNodeType, "dd_workspace");
    f_Editor->SetTitle(info.Text);
    std::vector<uint8_t> content;
    int64_t stamp = 0;
    tree->OpenNode(nodeId, stamp, content);
    // Kept for Save, which passes it back to the server along with the new content.
    _contentStamp = stamp;
    LoadIntoEditor(content);
}

void TDesignDocumentWorkspace::LoadRawData(const std::vector<uint8_t>& data, const std::string& title) {
    f_Editor->SetTitle(title);
    // Zero marks the document as belonging to no node, which sends Save to f_DocData.
    f_NodeId = 0;
    f_DocData = data;
    LoadIntoEditor(data);
}

void TDesignDocumentWorkspace::Save() {
    if (!f_Editor->Modified()) return;
    kiv::TMemoryTaggedWriter writer;
    f_Editor->SaveDocument(writer, false);
    std::vector<uint8_t> bytes = writer.ToByteArray();
    if (f_NodeId != 0) {
        kiv::ComPtr<kiv::IKivoraSession> session = f_Kernel->GetKivoraSession();
        KIV_ASSERT_MSG(session, "dd_workspace");
        kiv::ComPtr<kiv::INodesStorage> storage;
        session->GetNodesStorage(storage.Put());
        KIV_ASSERT_MSG(storage, "dd_workspace");
        kiv::IError* error = nullptr;
        const bool stored =
            storage->SetContent(f_NodeId, _contentStamp, bytes.data(), static_cast<uint32_t>(bytes.size()), &error);
        // Attach takes over the reference SetContent returned, so the error is released even when
        // CheckError throws.
        kiv::ComPtr<kiv::IError> held = kiv::ComPtr<kiv::IError>::Attach(error);
        // Checked before the plain result, so the server's own error is raised when there is one;
        // the general message covers a refusal that came without an error object.
        kiv::CheckError(held);
        if (!stored) throw kiv::DetailedException("Документ \"" + Title() + "\" не сохранён");
    } else {
        f_DocData = std::move(bytes);
    }
    // Reached after both branches have succeeded; each throw above leaves before it.
    f_Editor->SetModified(false);
}

}  // namespace pagora
