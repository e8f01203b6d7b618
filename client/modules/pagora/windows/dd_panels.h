// What the module's designer windows share: a side panel with its caption, the object inspector
// of the kernel component "object_inspector" put into such a panel, toggles of the panels in a
// menu, and the window's metrics and inspector state written to its configuration.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"

namespace pagora {

// A panel named name: the caption over the content put into it.
QWidget* MakeCaptionedPanel(QWidget* parent, const char* name, const QString& caption);
void PutInPanel(QWidget* panel, QWidget* content);

// A checkable item per panel, captioned with the panel's title and checked while it shows;
// choosing it calls toggle with the panel and the new state.
void AddPanelToggles(QMenu& panels, const std::vector<QWidget*>& shown,
                     const std::function<void(QWidget* panel, bool on)>& toggle);

// The log line of a part of a window that failed: "<window>: <what>: <error>".
void LogWindowFailure(const char* window, const char* what, const std::exception& e);

// The window's inspector: made by the kernel's "object_inspector", the standard editors and those
// of editors registered when it takes editors, the window as its host and designer, the images,
// its control in the panel and its state from the configuration's topic "ObjectInspector".
class TPanelInspector {
public:
    // Raises when the component is missing or makes no inspector; what was made is released then.
    void Create(kiv::IKivoraKernel* kernel, QWidget* panel, kiv::IObjectInspectorHost* host,
                kiv::ICommonDesigner* designer, QObject* images, kiv::IConfiguration* config,
                const std::function<void(kiv::IPropertyEditorRegistrator&)>& editors);
    // The control out of its panel; the inspected objects, designer and host cleared; released.
    void Release();

    kiv::IObjectInspector* Get() const { return inspector_.Get(); }
    explicit operator bool() const { return static_cast<bool>(inspector_); }
    kiv::IObjectInspector* operator->() const { return inspector_.Get(); }
    QWidget* Control() const { return control_.data(); }
    kiv::IPropertyEditorRegistrator* Registrator() const { return registrator_.Get(); }

private:
    kiv::ComPtr<kiv::IObjectInspector> inspector_;
    QPointer<QWidget> control_;
    kiv::ComPtr<kiv::IPropertyEditorRegistrator> registrator_;
};

// A designer without script functions, a model root or rights of its own: those operations of
// ICommonDesigner do nothing and answer nil, false or 0.
class TPlainCommonDesigner : public kiv::ICommonDesigner {
public:
    void GetScriptEditor(kiv::ComPtr<kiv::IScriptEditor>& editor) override { editor = nullptr; }
    void CreateFunction(const std::string&) override {}
    void GetFunctionsName(std::vector<std::string>&) override {}
    bool ShowFunction(const std::string&) override { return false; }
    QObject* GetRoot() override { return nullptr; }
    int32_t GenerateID() override { return 0; }
    void DropSelection() override {}
    void GetRootAcl(kiv::TAclEntryDynArray&) override {}

protected:
    ~TPlainCommonDesigner() = default;
};

// The window's metrics and the inspector's state (topic "ObjectInspector", when there is one)
// written and stored; raises what the configuration raises.
void StoreWindowState(kiv::IConfiguration& config, QWidget& window, kiv::IObjectInspector* inspector);

}  // namespace pagora
