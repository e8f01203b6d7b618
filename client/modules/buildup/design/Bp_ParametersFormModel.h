// What the build-up designer window decides, without its widgets: the tabs (one page per open
// node, in tab order), which one is current, the window's caption, whether Save is offered, and
// the questions and steps of closing a page or the whole window. The window shows the model and
// hands it the user's actions; the model reaches the pages, the node service, the save question
// and the window's configuration only through what it is given, so it is tested without a
// display. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"

namespace buildup {

// The window's configuration: kind 20 (".конструктор наработки") under this window name.
inline constexpr int32_t kBpDesignerConfiguration = 20;
inline constexpr const char* kBpDesignerWindowName = "buildup_parameters";

// What the window asks of the page of one node.
class TBpDesignerPage {
public:
    virtual ~TBpDesignerPage() = default;
    // The node the page edits.
    virtual double NodeID() const = 0;
    virtual std::string NodeName() const = 0;
    // The page has unsaved changes.
    virtual bool Modified() const = 0;
    // The window closing marked the page to be saved.
    virtual bool Saved() const = 0;
    virtual void SetSaved(bool saved) = 0;
    // Stores the node's settings; the page is unmodified and unmarked afterwards.
    virtual void Save() = 0;
    // Keeps the layouts of the page's inspectors in the window's configuration.
    virtual void StoreConfig() = 0;
    // Shown while its tab is current, its update timer running only then.
    virtual void SetShown(bool shown) = 0;
    virtual void SetTimerActive(bool active) = 0;
    // The tables-and-forms wizard for the page's node.
    virtual void RunTablesWizard() = 0;
};

// The window's side of the model.
struct TBpDesignerServices {
    // A new page for the node, loaded and placed into the tab strip (hidden, timer off).
    std::function<std::unique_ptr<TBpDesignerPage>(const kiv::TNodeDescriptor& node)> NewPage;
    // The node service's record of a node; false when it does not know the node. May raise.
    std::function<bool(double nodeID, kiv::TKivNodeInfo& info)> NodeInfo;
    // The save question for the named node: kiv::AppUi::IDYES, IDNO or IDCANCEL.
    std::function<int(const std::string& name)> AskSave;
    // Closes the window now (its close runs FormClose).
    std::function<void()> CloseWindow;
    // Keeps the window's placement and toolbars in the configuration and stores it. May raise.
    std::function<void()> StoreWindowConfig;
};

class TBpParametersFormModel {
public:
    // The smallest window.
    static constexpr uint16_t MinWidth = 740;
    static constexpr uint16_t MinHeight = 400;

    explicit TBpParametersFormModel(TBpDesignerServices services);
    ~TBpParametersFormModel();

    // Opens the node's page: the existing tab of the node becomes current, else a new tab is
    // appended and made current. The caption follows the node.
    void ShowPage(const kiv::TNodeDescriptor& node);
    // The user (or the model) makes another tab current: the page left is hidden with its timer
    // stopped, the new one shown with its timer started, the caption and Save follow it. An index
    // outside the tabs does nothing.
    void TabControlChange(int index);
    // Stores the current page.
    void SaveCurrentPage();
    // Closes the current page after the save question; closing the only page closes the window
    // instead (false, as for Cancel). True when a page was closed.
    bool CloseCurrentPage();
    // The window is closing: the save question for each modified page, in tab order (Cancel keeps
    // the window, the answers given stay), the pages answered Yes saved, the inspectors' layouts of
    // the first page and the window's configuration stored. A failure to store the configuration
    // is logged and the close goes on. True when the window may close.
    bool FormClose();
    // The current page's tables-and-forms wizard; nothing without a page.
    void RunTablesWizard();

    // ITabsInfoProvider as the window answers it.
    kiv::designer::TTabInfoArray GetTabsInfo() const;
    void ActivateTab(double id);

    int TabCount() const { return static_cast<int>(tabs_.size()); }
    // -1 without tabs.
    int CurrentIndex() const { return current_; }
    TBpDesignerPage* Page(int index) const;
    TBpDesignerPage* CurrentPage() const { return Page(current_); }
    // The tab's caption: the node name the page was opened with.
    std::string TabCaption(int index) const;
    const std::string& Caption() const { return caption_; }
    // Save is offered exactly while the current page is modified.
    bool SaveEnabled() const;
    // The descriptor of the latest ShowPage.
    const kiv::TNodeDescriptor& Params() const { return params_; }

    // Called after every change of the tabs, the current tab or the caption, so that the window
    // shows them.
    std::function<void()> Changed;

private:
    struct TTab {
        std::unique_ptr<TBpDesignerPage> page;
        std::string caption;
    };

    void OpenNodePage(const std::string& name, double nodeID);
    void AddNodePage(const std::string& name);
    void UpdateCaption(double nodeID);
    // The save question with the node's name as the node service gives it.
    int AskSave(const TBpDesignerPage& page);
    void Notify();

    TBpDesignerServices services_;
    kiv::TNodeDescriptor params_;
    std::vector<TTab> tabs_;
    int current_ = -1;
    std::string caption_;
};

}  // namespace buildup
