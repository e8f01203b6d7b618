/*
 * Holds a window's toolbar metrics and the names of the toolbars it offered, and lends out its
 * interface under the configuration's reference count. SetToolbarsMetrics stores the bytes that
 * GetToolbarsMetrics returns, while the window style is one process-wide value apart from any
 * manager.
 */
#include "kiv/mainwindow/UIManager.h"

#include <QMenu>

namespace kiv {

namespace {

TWindowStyle gWindowStyle = TWindowStyle::Default;

}  // namespace

TWindowStyle GetWindowStyle() { return gWindowStyle; }
void SetWindowStyle(TWindowStyle style) { gWindowStyle = style; }

std::unique_ptr<TUIManager> TUIManager::NewManager(IConfiguration* configuration, IKivoraKernel*, QWidget* form) {
    return std::unique_ptr<TUIManager>(new TUIManager(configuration, form));
}

TUIManager::TUIManager(IConfiguration* configuration, QWidget* form) : fConfiguration(configuration), fForm(form) {}

TUIManager::~TUIManager() = default;

void TUIManager::SetToolbarsMetrics(std::string_view windowName, const std::vector<QAction*>*,
                                    std::vector<uint8_t> metrics) {
    fWindowName = windowName;
    fMetrics = std::move(metrics);
}

HRESULT TUIManager::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IToolbarManager::IID) {
        *out = static_cast<IToolbarManager*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Counting on fConfiguration ties a held interface to the configuration's lifetime; the manager
// itself is freed through the unique_ptr from NewManager, not by Release.
uint32_t TUIManager::AddRef() noexcept { return fConfiguration->AddRef(); }
uint32_t TUIManager::Release() noexcept { return fConfiguration->Release(); }

void TUIManager::RegisterToolbar(const std::string& name, QWidget*, bool) { fOffered.push_back(name); }

void TUIManager::RegisterSubMenu(int32_t kind, QMenu* item) {
    // Kinds other than 0 and 1 are ignored.
    if (kind == 0)
        fSMWindow = item;
    else if (kind == 1)
        fSMToolbars = item;
}

}  // namespace kiv
