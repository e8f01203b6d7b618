// The document module's one object, made by the library's CreateModule: the kernel's module and
// node-command contracts, the factories of the module's form components, form controls and report
// controls, the script library "Documents", the tag definitions of the module's node contents and
// the presenter of stored documents. Nothing raises across IModule, INodeAction, the library
// provider or the presenter; the factory providers raise their texts, as their contracts say.
//
// The document designer windows, the style-library designer windows and the viewers open through
// the module's registries, one per node (a viewer per id), and "document_editor_embedded" gives a
// new embedded editor on every request. The three factories come with their own code; until then
// their type ids raise, each saying what is not built yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/editor/dd_editor.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/documents/report_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora {

class TDocumentDesignerForm;
class TDocumentStyleForm;
class TDocumentViewerForm;

// The node types of the module, compared as their character codes: a document (kDocumentNodeType)
// and a style library.
inline constexpr int32_t kStyleLibraryNodeType = '2';
// The node commands of the module's types.
inline constexpr int32_t kViewCommand = 1;
inline constexpr int32_t kEditCommand = 5;
// The type ids of the module's form component, form control and report control.
inline constexpr int32_t kDocumentComponentId = 1301;
inline constexpr int32_t kDocumentControlId = 27;
inline constexpr int32_t kDocumentReportControlId = 51;

// The object lives by its references: the kernel's, and those of whoever holds a shared component
// ("helpbrowser", "documentbrowser", "document_editor" are the object itself); the last release
// frees it, and its base asserts then that none is left.
class THelpModule final
    : public kiv::TImplements<kiv::TInterfacedObject, kiv::IScriptLibraryProvider, kiv::IDesignComponentProvider,
                              kiv::IReportControlProvider, kiv::IFormControlProvider, kiv::IDocumentPresenter,
                              kiv::ITagDefinitor, kiv::INodeAction, kiv::IModule, kiv::IDocumentEditor,
                              kiv::ITopLevelFormRestorer, kiv::IDocumentBrowser> {
public:
    THelpModule();
    ~THelpModule() override;

    // The version record of this build: the runtime library's version and build stamp.
    static kiv::TVersionInformation GetVersion() noexcept;

    // IScriptLibraryProvider: "Documents" (exact), nil for any other name.
    kiv::ComPtr<kiv::IScriptLibrary> CreateLibrary(const std::string& name) noexcept override;

    // IDesignComponentProvider, IFormControlProvider, IReportControlProvider: the one type id of
    // each; any other raises the module's text with the id.
    kiv::ComPtr<kiv::IComponentFactory> GetComponentFactory(int32_t type_id) override;
    kiv::ComPtr<kiv::IControlFactory> GetControlFactory(int32_t type_id) override;
    kiv::ComPtr<kiv::IReportControlFactory> GetReportControlFactory(int32_t type_id) override;
    // The module has no property editors of its own, for any of its providers.
    void RegisterPropertyEditors() override {}
    void RegisterPropertyEditors(kiv::IPropertyEditorRegistrator*) override {}

    // IDocumentPresenter, over the stored bytes.
    bool IsDocument(const std::vector<uint8_t>& data) noexcept override;
    std::string SimplePresentation(const std::vector<uint8_t>& data, int32_t maxLength) noexcept override;
    void EnumAnchors(const kiv::TAnchorVisitor& visitor, const std::vector<uint8_t>& data) override;

    // ITagDefinitor: a document's content for '*', a style library's for '2'; other types are
    // left untouched.
    void DefineTags(int32_t TypeID, kiv::TXtd& XTagDefs) override;

    // INodeAction: commands 1 (view) and 5 (edit) on the module's two types.
    kiv::ComPtr<kiv::IError> Invoke(int32_t CommandID, const kiv::TNodeDescriptor& Descriptor, const std::string& Param,
                                    int32_t Options) noexcept override;

    // IDocumentEditor: the node's designer through the registry (under the node's lock, or
    // read-only as the user chooses); the bytes in a modal window of their own, true when they
    // came back changed.
    QWidget* EditNode(double nodeId) override;
    bool EditRawData(std::vector<uint8_t>& data, const std::string& title) override;

    // IDocumentBrowser: the viewer of the id, made and initialised (help or not, the title) only
    // when there was none; its browser.
    kiv::ComPtr<kiv::IDocumentView> ViewDocument(double id, bool help, const std::string& title) override;

    // ITopLevelFormRestorer: a saved document designer or style-library designer opens again, with
    // the lock when it was saved with it; any other is ignored.
    void RestoreForm(const std::vector<uint8_t>& keydata, const std::vector<uint8_t>& advdata) noexcept override;

    // IModule.
    void Init(kiv::IKivoraKernel* kernel) noexcept override;
    void Done() noexcept override;
    std::string InternalName() noexcept override { return "Kivora Help Module"; }
    kiv::TVersionInformation GetVersionInformation() noexcept override { return GetVersion(); }
    // By exact name (case-sensitive, unlike the kernel's own look-up); nil for any other.
    kiv::ComPtr<kiv::IUnknown> GetComponent(const std::string& name) noexcept override;

private:
    // Raises for a command the module does not know on a type it does not know.
    void RunCommand(int32_t command, const kiv::TNodeDescriptor& descriptor);

    kiv::ComPtr<kiv::IKivoraKernel> fKernel;
    std::unique_ptr<kiv::TNodeDesigners<TDocumentDesignerForm>> fDocumentDesignerForms;
    std::unique_ptr<kiv::TNodeDesigners<TDocumentStyleForm>> fDocumentStyleForms;
    std::unique_ptr<kiv::TNodeDesigners<TDocumentViewerForm>> fDocumentViewerForms;
    kiv::ComPtr<kiv::ISpellChecker> fSpellChecker;
    TDocumentEditors fEmbeddedEditors;
};

}  // namespace pagora
