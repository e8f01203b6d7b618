/*
 * Builds captioned side panels, hosts the object inspector in one of them and saves its state with
 * the window's. PutInPanel relies on the layout that MakeCaptionedPanel installs, and
 * TPanelInspector places its control through it. The inspector's state makes a round trip through
 * one configuration topic: Create reads it, StoreWindowState writes it back. StoreWindowState
 * therefore needs the inspector before Release drops it.
 */
#include "modules/pagora/windows/dd_panels.h"

#include <QLabel>
#include <QVBoxLayout>
#include <string>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

using kiv::ComPtr;

QWidget* MakeCaptionedPanel(QWidget* parent, const char* name, const QString& caption) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new QLabel(caption, panel));
    return panel;
}

// The panel must already have a layout, since it is used unchecked. Reparenting makes the panel
// own the content, so deleting the panel deletes the content too unless it is detached first.
void PutInPanel(QWidget* panel, QWidget* content) {
    content->setParent(panel);
    panel->layout()->addWidget(content);
}

void AddPanelToggles(QMenu& panels, const std::vector<QWidget*>& shown,
                     const std::function<void(QWidget* panel, bool on)>& toggle) {
    for (QWidget* panel : shown) {
        QAction* item = panels.addAction(panel->windowTitle());
        item->setCheckable(true);
        // A panel can be shown or hidden by other means, so the mark is refreshed at each opening.
        // setChecked does not emit triggered, so this refresh never calls toggle.
        QObject::connect(&panels, &QMenu::aboutToShow, item, [item, panel] { item->setChecked(panel->isVisible()); });
        QObject::connect(item, &QAction::triggered, panel, [toggle, panel](bool on) { toggle(panel, on); });
    }
}

void LogWindowFailure(const char* window, const char* what, const std::exception& e) {
    kiv::Put(kiv::TLogLevel::INFO, std::string(window) + ": " + what + ": " + kiv::exception2string(e));
}

void TPanelInspector::Create(kiv::IKivoraKernel* kernel, QWidget* panel, kiv::IObjectInspectorHost* host,
                             kiv::ICommonDesigner* designer, QObject* images, kiv::IConfiguration* config,
                             const std::function<void(kiv::IPropertyEditorRegistrator&)>& editors) {
    try {
        ComPtr<kiv::IObjectInspectorFactory> factory =
            kiv::GetKernelComponent<kiv::IObjectInspectorFactory>(kernel, "object_inspector");
        if (!factory) throw kiv::Exception("Компонент \"object_inspector\" не найден");
        factory->CreateObjectInspector(panel, inspector_);
        if (!inspector_) throw kiv::Exception("Компонент \"object_inspector\" не создал инспектор");
        // An inspector without this interface is still accepted; it just gets no editors
        // registered here.
        registrator_ = inspector_.As<kiv::IPropertyEditorRegistrator>();
        if (registrator_) {
            factory->RegisterStandardEditors(registrator_.Get());
            if (editors) editors(*registrator_);
        }
        inspector_->SetHost(host);
        inspector_->SetDesigner(designer);
        inspector_->SetImages(images);
        control_ = inspector_->GetControl();
        if (control_) PutInPanel(panel, control_);
        if (config) {
            const std::vector<uint8_t> state = config->GetTopic("ObjectInspector");
            kiv::WithTaggedReader(state, [&](kiv::TTaggedReader& reader) { inspector_->LoadConfiguration(reader); });
        }
    } catch (...) {
        // A failure halfway must not leave an inspector holding the host and designer pointers, so
        // the cleanup runs before the same exception goes on to the caller.
        Release();
        throw;
    }
}

void TPanelInspector::Release() {
    // The control is a QPointer, so it reads as null if the panel has already destroyed it.
    // Otherwise it is detached here, and the panel's later destruction cannot delete it. On an
    // empty object the whole method changes nothing, so repeated calls are harmless.
    if (control_) {
        control_->hide();
        control_->setParent(nullptr);
    }
    control_ = nullptr;
    if (inspector_) {
        inspector_->ClearInspectedObjects();
        inspector_->SetDesigner(nullptr);
        inspector_->SetHost(nullptr);
    }
    inspector_ = nullptr;
    registrator_ = nullptr;
}

void StoreWindowState(kiv::IConfiguration& config, QWidget& window, kiv::IObjectInspector* inspector) {
    config.SetUIMetrics(&window, 0, 0);
    if (inspector) {
        kiv::TMemoryTaggedWriter writer;
        inspector->StoreConfiguration(writer);
        config.SetTopic("ObjectInspector", writer.ToByteArray());
    }
    config.Store();
}

}  // namespace pagora
