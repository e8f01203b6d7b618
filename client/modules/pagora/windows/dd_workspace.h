// The document designer's page: the editor with its two rulers, where the document came from (a
// document node of the tree, or bytes a caller holds) and where it goes when saved. The editor's
// typing settings ("UserSettings": tags 1 special symbols, 2 quotes, 3 brackets, 4 keyboard layout)
// live in the designer window's own configuration (type 52), read when the page is initialised and
// written back when the user confirms the settings dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/pagora/editor/document_core_act.h"
#include "modules/pagora/model/dd_style.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {
class TLeftRuler;
class TTopRuler;
}  // namespace kiv

namespace pagora {

// The configuration type of the document designer (".конструктор документов") and its topics.
inline constexpr int32_t kDocumentDesignerConfiguration = 52;
inline constexpr const char* kUserSettingsTopic = "UserSettings";

class TDesignDocumentWorkspace : public kiv::TTabCompat {
    Q_OBJECT
public:
    explicit TDesignDocumentWorkspace(QWidget* owner);

    // The right-margin indicator is drawn MillimetresToPixels from the page's left.
    // The kernel (assertion "dd_workspace"); config is the window's configuration (may be nil:
    // the settings are then neither read nor stored).
    void Init(kiv::IKivoraKernel* kernel, kiv::IConfiguration* config);
    // Reads the document node (type 42, assertion "dd_workspace") with its content stamp.
    void LoadFromNode(double nodeId);
    void LoadRawData(const std::vector<uint8_t>& data, const std::string& title);
    // Writes a modified document: to the node on the server with the stamp it was read with, or
    // into RawData. Modified is cleared only once the bytes are taken, so a refused write (the
    // server's error is raised) leaves the work modified.
    void Save();
    // Stores the editor's typing settings in the configuration.
    void StoreUserSettings();

    TDocumentCoreActioned& Editor() const { return *f_Editor; }
    double NodeID() const { return f_NodeId; }
    std::string Title() const { return f_Editor->Title(); }
    const std::vector<uint8_t>& RawData() const { return f_DocData; }
    int64_t ContentStamp() const { return _contentStamp; }
    kiv::IDesignDatamodel* Datamodel() const { return m_datamodel.Get(); }
    void SetDatamodel(kiv::IDesignDatamodel* datamodel) { m_datamodel = kiv::ComPtr<kiv::IDesignDatamodel>(datamodel); }
    double RightMarginIndicator() const { return f_RightMarginIndicator; }
    void SetRightMarginIndicator(double millimetres);
    kiv::TTopRuler* TopRuler() const { return top_ruler; }
    kiv::TLeftRuler* LeftRuler() const { return left_ruler; }

private:
    void LoadIntoEditor(const std::vector<uint8_t>& data);
    void ReadUserSettings();

    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    kiv::ComPtr<kiv::IConfiguration> f_Config;
    TDocumentCoreActioned* f_Editor;
    kiv::TLeftRuler* left_ruler;
    kiv::TTopRuler* top_ruler;
    double f_NodeId = 0;
    std::vector<uint8_t> f_DocData;
    kiv::ComPtr<kiv::IDesignDatamodel> m_datamodel;
    double f_RightMarginIndicator = 0;
    int64_t _contentStamp = 0;
};

}  // namespace pagora
