/*
 * Keeps a list of tabs and an index into it, and sends each switch of page through
 * TabControlChange, which hides the old page, shows the new one, rebuilds the caption and then
 * notifies the window. ShowPage reaches it through OpenNodePage and AddNodePage, and
 * CloseCurrentPage uses it to bring up a neighbour. Closing the window takes two passes: the
 * answers are first kept as marks on the pages, then the marked pages are saved.
 */
#include "modules/buildup/design/Bp_ParametersFormModel.h"

#include <algorithm>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/SysLog.h"

namespace buildup {

namespace {

constexpr const char* kCaptionTail = " - Настройка";

}  // namespace

TBpParametersFormModel::TBpParametersFormModel(TBpDesignerServices services) : services_(std::move(services)) {}

TBpParametersFormModel::~TBpParametersFormModel() = default;

// Gives null for -1 as well, so CurrentPage() is null while no tab is open and callers test the
// pointer, not the index.
TBpDesignerPage* TBpParametersFormModel::Page(int index) const {
    return index >= 0 && index < TabCount() ? tabs_[static_cast<size_t>(index)].page.get() : nullptr;
}

std::string TBpParametersFormModel::TabCaption(int index) const {
    return Page(index) ? tabs_[static_cast<size_t>(index)].caption : std::string();
}

bool TBpParametersFormModel::SaveEnabled() const {
    const TBpDesignerPage* page = CurrentPage();
    return page && page->Modified();
}

void TBpParametersFormModel::Notify() {
    if (Changed) Changed();
}

void TBpParametersFormModel::ShowPage(const kiv::TNodeDescriptor& node) {
    // AddNodePage builds its page from params_, so the descriptor must be stored before the tab is
    // looked for.
    params_ = node;
    OpenNodePage(node.Name, node.NodeID);
}

void TBpParametersFormModel::OpenNodePage(const std::string& name, double nodeID) {
    UpdateCaption(nodeID);
    const auto found = std::find_if(tabs_.begin(), tabs_.end(),
                                    [nodeID](const TTab& tab) { return tab.page->NodeID() == nodeID; });
    if (found != tabs_.end()) {
        TabControlChange(static_cast<int>(found - tabs_.begin()));
        return;
    }
    AddNodePage(name);
}

void TBpParametersFormModel::AddNodePage(const std::string& name) {
    // The page is made before the list is touched: if NewPage raises, the tabs and the current
    // index stay as they were.
    std::unique_ptr<TBpDesignerPage> page = services_.NewPage(params_);
    tabs_.push_back({std::move(page), name});
    TabControlChange(TabCount() - 1);
}

void TBpParametersFormModel::TabControlChange(int index) {
    TBpDesignerPage* next = Page(index);
    if (!next) return;
    // Choosing the current tab again must not hide it, hence the comparison with next.
    if (TBpDesignerPage* left = CurrentPage(); left && left != next) {
        left->SetShown(false);
        left->SetTimerActive(false);
    }
    current_ = index;
    UpdateCaption(next->NodeID());
    next->SetShown(true);
    next->SetTimerActive(true);
    Notify();
}

void TBpParametersFormModel::UpdateCaption(double nodeID) {
    kiv::TKivNodeInfo info;
    try {
        // A node the service does not know leaves the record empty: the caption is then only the
        // slash and the tail.
        if (!services_.NodeInfo(nodeID, info)) info = {};
    } catch (const std::exception& e) {
        // A caption is no reason to refuse opening a page: the failure goes to the log.
        kiv::Put(kiv::TLogLevel::WARN, std::string("[BUILDUP] the designer's caption: ") + e.what());
        info = {};
    }
    // Path "A/B" and text "C" give "A/B/C - Настройка".
    caption_ = info.NodePath + "/" + info.Text + kCaptionTail;
}

void TBpParametersFormModel::SaveCurrentPage() {
    if (TBpDesignerPage* page = CurrentPage()) page->Save();
    Notify();
}

int TBpParametersFormModel::AskSave(const TBpDesignerPage& page) {
    kiv::TKivNodeInfo info;
    if (!services_.NodeInfo(page.NodeID(), info)) info = {};
    return services_.AskSave(info.Text);
}

bool TBpParametersFormModel::CloseCurrentPage() {
    TBpDesignerPage* page = CurrentPage();
    if (!page) return false;
    // The save question is left to FormClose, which the closing window runs; asking here too would
    // put it twice.
    if (current_ == 0 && TabCount() == 1) {
        services_.CloseWindow();
        return false;
    }
    if (page->Modified()) {
        switch (AskSave(*page)) {
            case kiv::AppUi::IDCANCEL: return false;
            case kiv::AppUi::IDYES: page->Save(); break;
            default: break;
        }
    }
    page->SetShown(false);
    page->SetTimerActive(false);
    const int removed = current_;
    tabs_.erase(tabs_.begin() + removed);
    // The erased index may now belong to another page, which TabControlChange would take for the
    // page being left and hide. With -1 there is no page to leave. Of three tabs, closing index 1
    // shows the former third tab, now at 1; closing index 2 gives min(2, 1) = 1, the new last tab.
    current_ = -1;
    TabControlChange(std::min(removed, TabCount() - 1));
    return true;
}

bool TBpParametersFormModel::FormClose() {
    // Nothing is saved in this pass, so a Cancel on a later page leaves the earlier ones unsaved.
    // A No clears the mark that a cancelled close may have left.
    for (TTab& tab : tabs_) {
        if (!tab.page->Modified()) continue;
        switch (AskSave(*tab.page)) {
            case kiv::AppUi::IDCANCEL: return false;
            case kiv::AppUi::IDYES: tab.page->SetSaved(true); break;
            default: tab.page->SetSaved(false); break;
        }
    }
    for (TTab& tab : tabs_)
        if (tab.page->Saved()) tab.page->Save();
    // Both steps share one try: if StoreConfig raises, StoreWindowConfig is skipped too.
    try {
        if (!tabs_.empty()) tabs_.front().page->StoreConfig();
        services_.StoreWindowConfig();
    } catch (const std::exception& e) {
        kiv::Put(kiv::TLogLevel::INFO, e.what());
    }
    return true;
}

void TBpParametersFormModel::RunTablesWizard() {
    if (TBpDesignerPage* page = CurrentPage()) page->RunTablesWizard();
    Notify();
}

kiv::designer::TTabInfoArray TBpParametersFormModel::GetTabsInfo() const {
    kiv::designer::TTabInfoArray tabs;
    tabs.reserve(tabs_.size());
    // The name comes from the page itself, not from the caption the tab was opened with.
    for (const TTab& tab : tabs_) tabs.push_back({tab.page->NodeName(), tab.page->NodeID()});
    return tabs;
}

void TBpParametersFormModel::ActivateTab(double id) {
    const auto found =
        std::find_if(tabs_.begin(), tabs_.end(), [id](const TTab& tab) { return tab.page->NodeID() == id; });
    if (found == tabs_.end()) return;
    TabControlChange(static_cast<int>(found - tabs_.begin()));
    CloseCurrentPage();
}

}  // namespace buildup
