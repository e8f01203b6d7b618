#include "modules/pagora/HelpModule.h"

#include <QEventLoop>
#include <QPointer>
#include <span>

#include "modules/pagora/adapters/sl_documents.h"
#include "modules/pagora/editor/dd_editor.h"
#include "modules/pagora/model/dd_presentation.h"
#include "modules/pagora/model/document_constructor.h"
#include "modules/pagora/model/xtd_document.h"
#include "modules/pagora/spell/ModuleSpellChecker.h"
#include "modules/pagora/windows/dd_doc_style.h"
#include "modules/pagora/windows/dd_form.h"
#include "modules/pagora/windows/dd_viewer.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora {

namespace {

// What a component, command or type id answers until its code is built.
[[noreturn]] void NotBuiltYet(const std::string& what) { throw kiv::Exception(what + " is not built yet"); }

// The text with the number in place of its "%d".
std::string WithNumber(std::string text, int32_t number) {
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

}  // namespace

THelpModule::THelpModule()
    : fDocumentDesignerForms(std::make_unique<kiv::TNodeDesigners<TDocumentDesignerForm>>(nullptr, "pagora")),
      fDocumentStyleForms(std::make_unique<kiv::TNodeDesigners<TDocumentStyleForm>>(nullptr, "pagora")),
      fDocumentViewerForms(std::make_unique<kiv::TNodeDesigners<TDocumentViewerForm>>(nullptr, "pagora")) {}

THelpModule::~THelpModule() = default;

kiv::TVersionInformation THelpModule::GetVersion() noexcept {
    kiv::TVersionInformation version;
    version.rtl_ver = kiv::kKivoraRtlVersion;
    version.rtl_cooke = kiv::KivoraRtlCooke();
    return version;
}

kiv::ComPtr<kiv::IScriptLibrary> THelpModule::CreateLibrary(const std::string& name) noexcept {
    if (name != "Documents") return nullptr;
    try {
        return CreateDocumentsLibrary(fKernel.Get());
    } catch (const std::exception& e) {
        kiv::PutException(e);
        return nullptr;
    }
}

kiv::ComPtr<kiv::IComponentFactory> THelpModule::GetComponentFactory(int32_t type_id) {
    if (type_id == kDocumentComponentId) NotBuiltYet("the document component's factory");
    throw kiv::Exception(WithNumber("Попытка создать неизвестный компонент в модуле документов. id = %d", type_id));
}

kiv::ComPtr<kiv::IControlFactory> THelpModule::GetControlFactory(int32_t type_id) {
    if (type_id == kDocumentControlId) NotBuiltYet("the document form control's factory");
    throw kiv::Exception(WithNumber("Попытка создать неизвестный контрол в модуле документов. id = %d", type_id));
}

kiv::ComPtr<kiv::IReportControlFactory> THelpModule::GetReportControlFactory(int32_t type_id) {
    if (type_id == kDocumentReportControlId) NotBuiltYet("the document report control's factory");
    throw kiv::Exception(
        WithNumber("Попытка создать неизвестный элемент отчета в модуле документов. id = %d", type_id));
}

bool THelpModule::IsDocument(const std::vector<uint8_t>& data) noexcept { return IsStoredDocument(data); }

std::string THelpModule::SimplePresentation(const std::vector<uint8_t>& data, int32_t maxLength) noexcept {
    try {
        return StoredDocumentText(data, maxLength);
    } catch (const std::exception& e) {
        // Only memory can fail here: the bytes' own faults end the walk.
        kiv::PutException(e);
        return {};
    }
}

void THelpModule::EnumAnchors(const kiv::TAnchorVisitor& visitor, const std::vector<uint8_t>& data) {
    EnumStoredAnchors(data, visitor);
}

void THelpModule::DefineTags(int32_t TypeID, kiv::TXtd& XTagDefs) {
    if (TypeID == kDocumentNodeType)
        DefineDocumentTags(XTagDefs);
    else if (TypeID == kStyleLibraryNodeType)
        DefineDocumentStyleTags(XTagDefs);
}

kiv::ComPtr<kiv::IError> THelpModule::Invoke(int32_t CommandID, const kiv::TNodeDescriptor& Descriptor,
                                             const std::string&, int32_t) noexcept {
    try {
        RunCommand(CommandID, Descriptor);
        return nullptr;
    } catch (const std::exception& e) {
        return kiv::ErrorOfException(e);
    }
}

void THelpModule::RunCommand(int32_t command, const kiv::TNodeDescriptor& descriptor) {
    const int32_t type = descriptor.NodeType;
    const bool known = type == kDocumentNodeType || type == kStyleLibraryNodeType;
    switch (command) {
        case kViewCommand:
            if (!known) throw kiv::Exception(WithNumber("Неизвестный тип (%d) узла", type));
            // A style library has nothing to view.
            if (type == kDocumentNodeType) ViewDocument(descriptor.NodeID, false, {})->GotoPosition(-1, descriptor.NodeID);
            return;
        case kEditCommand:
            if (!known) throw kiv::Exception(WithNumber("Неизвестный тип (%d) узла", type));
            if (type == kStyleLibraryNodeType)
                fDocumentStyleForms->OpenNode(descriptor.NodeID, 0, 0);
            else
                EditNode(descriptor.NodeID);
            return;
        default: throw kiv::Exception(WithNumber("Неизвестная команда (%d) над узлом", command));
    }
}

QWidget* THelpModule::EditNode(double nodeId) { return fDocumentDesignerForms->OpenNode(nodeId, 0, 0); }

kiv::ComPtr<kiv::IDocumentView> THelpModule::ViewDocument(double id, bool help, const std::string& title) {
    const bool existed = fDocumentViewerForms->FindDesigner(id, 0, 0) != nullptr;
    TDocumentViewerForm* viewer = fDocumentViewerForms->OpenNodeForView(id, 0, 0);
    // A viewer of that id still being made has no frame to give yet.
    if (!viewer) throw kiv::Exception("Просмотр документа ещё открывается");
    if (!existed) {
        viewer->SetHelp(help);
        viewer->Init(fKernel.Get(), id, title);
    }
    return kiv::ComPtr<kiv::IDocumentView>(static_cast<kiv::IDocumentView*>(viewer->Viewer()));
}

bool THelpModule::EditRawData(std::vector<uint8_t>& data, const std::string& title) {
    const std::vector<uint8_t> original = data;
    std::vector<uint8_t> edited = original;
    // The frame window frees itself and its designer when it closes.
    auto* frame = new kiv::TTopLevelFormWindow;
    QPointer<kiv::TTopLevelFormWindow> alive(frame);
    try {
        auto* designer = new TDocumentDesignerForm(nullptr, {});
        frame->Init(designer);
        // The bytes have no node whose lock the server could keep: the designer stores them
        // through its saver, which takes every saved version, and only the last one comes back.
        designer->SetSaver([&edited](const std::vector<uint8_t>& bytes) { edited = bytes; });
        designer->PrepareEditRawData(data, title);
        frame->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
        frame->showMaximized();
        loop.exec();
    } catch (...) {
        delete alive.data();
        throw;
    }
    data = edited;
    return data != original;
}

void THelpModule::RestoreForm(const std::vector<uint8_t>& keydata, const std::vector<uint8_t>& advdata) noexcept {
    try {
        const int32_t type = kiv::TTopLevelNodeDesignerForm::TryGetNodeTypeFromSavedData(keydata);
        if (type == kDocumentNodeType) {
            fDocumentDesignerForms->OpenFromSavedData(keydata, advdata);
        } else if (type == kStyleLibraryNodeType) {
            fDocumentStyleForms->OpenFromSavedData(keydata, advdata);
        }
    } catch (const std::exception& e) {
        kiv::PutException(e);
    }
}

void THelpModule::Init(kiv::IKivoraKernel* kernel) noexcept { fKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel); }

kiv::ComPtr<kiv::IUnknown> THelpModule::GetComponent(const std::string& name) noexcept {
    if (name == "helpbrowser" || name == "documentbrowser" || name == "document_editor")
        return kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IModule*>(this));
    // A component that cannot be made is nil, its reason logged: nothing raises across the module's face.
    try {
        // A new panel on every request; those still alive go with the module object.
        if (name == "document_editor_embedded") return fEmbeddedEditors.Create(fKernel.Get());
        if (name == "document_constructor") return CreateDocumentConstructor(fKernel.Get());
        if (name == "spell_checker") {
            // One checker for the module's life: the user's words it keeps are written when it goes.
            if (!fSpellChecker) fSpellChecker = CreateModuleSpellChecker(fKernel.Get());
            return fSpellChecker;
        }
    } catch (const std::exception& e) {
        kiv::PutException(e);
    }
    return nullptr;
}

void THelpModule::Done() noexcept {
    // The last release of the checker writes the user's pending words; the kernel calls Done on the
    // GUI thread before it lets go of the module.
    fSpellChecker.Reset();
}

}  // namespace pagora
