// The Ctrl+Tab switcher of a main window: while Ctrl is held, a borderless list of the window's
// tabs, most recently used first, centred over the window; Tab and Shift+Tab move the selection,
// releasing Ctrl activates the selected tab.
#pragma once

#include <QPointer>
#include <cstdint>
#include <vector>

#include "rtl/gui/dropdowns/DropDownForm.h"

class QListWidget;

namespace kiv {

class TMainTabBar;

// The tabs' order in the list: by activation number × 256 + (15 − index mod 16), descending.
std::vector<int> SwitcherOrder(const std::vector<uint32_t>& activationNumbers);

class TTabSwitcherForm final : public TfmDropDown {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40, kVisibleRows = 10, kWidth = 500;

    explicit TTabSwitcherForm(TMainTabBar* tabs);
    ~TTabSwitcherForm() override;

    // Opens over the window with the selection moved by direction (+1, -1) and returns when it has
    // closed; while open, moves the selection. Nothing with fewer than two tabs.
    void Show(QWidget* window, int direction);
    // The selection moves by delta, wrapping around.
    void MoveSelection(int delta);
    // The tab index of each row; the selected row.
    const std::vector<int>& TabsOrder() const { return tabsOrder_; }
    int Row() const { return row_; }
    QListWidget* Grid() const { return grdTabs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The row's tab becomes the active one and the switcher closes.
    void Choose(int row);

    QPointer<TMainTabBar> tabs_;
    QListWidget* grdTabs_ = nullptr;
    std::vector<int> tabsOrder_;
    int row_ = 0;
};

}  // namespace kiv
