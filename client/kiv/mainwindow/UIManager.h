// The user-interface manager of one window, which will own its toolbars and panels. Until the
// toolbars are built from the ini environment it places nothing: it keeps the window's stored
// toolbar metrics byte for byte, so that storing them again loses nothing, and notes which
// toolbars the window offered without taking them.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/core_intf.h"

namespace kiv {

// How documents open (the process-wide choice of the interface customisation).
enum class TWindowStyle : uint8_t { Default = 0, OwnWindows = 1, OneWindow = 2 };
TWindowStyle GetWindowStyle();
void SetWindowStyle(TWindowStyle style);

class TUIManager final : public IToolbarManager {
public:
    // The manager of a window of the configuration; its interface counts on the configuration.
    static std::unique_ptr<TUIManager> NewManager(IConfiguration* configuration, IKivoraKernel* kernel, QWidget* form);
    TUIManager(const TUIManager&) = delete;
    TUIManager& operator=(const TUIManager&) = delete;
    ~TUIManager();

    QWidget* Form() const { return fForm.data(); }
    // The window's stored toolbar metrics, kept as they are.
    void SetToolbarsMetrics(std::string_view windowName, const std::vector<QAction*>* actions,
                            std::vector<uint8_t> metrics);
    std::vector<uint8_t> GetToolbarsMetrics() const { return fMetrics; }
    // The names the window offered through RegisterToolbar, in order.
    const std::vector<std::string>& OfferedToolbars() const { return fOffered; }

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    void SetVisible(bool visible) override { fVisible = visible; }
    bool IsVisible() override { return fVisible; }
    void RegisterToolbar(const std::string& name, QWidget* toolbar, bool manage) override;
    void UnRegisterToolbar(QWidget*) override {}
    void RegisterSubMenu(int32_t kind, QMenu* item) override;
    QWidget* GetToolbarByName(const std::string&) override { return nullptr; }

private:
    TUIManager(IConfiguration* configuration, QWidget* form);

    IConfiguration* fConfiguration;  // the owner, whose count the interface uses
    QPointer<QWidget> fForm;
    std::string fWindowName;
    std::vector<uint8_t> fMetrics;
    std::vector<std::string> fOffered;
    QPointer<QMenu> fSMWindow;
    QPointer<QMenu> fSMToolbars;
    bool fVisible = true;
};

}  // namespace kiv
