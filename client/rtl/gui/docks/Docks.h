// The docking pieces the classic toolbar library gave and Qt lacks as such: a side of a window that
// holds dockable panels (a multi-dock with its position), a splitter that can minimise the side it
// borders and give it back its last size, and a dockable panel whose title bar carries caption
// buttons drawn from an image list.
#pragma once

#include <QDockWidget>
#include <QSplitter>
#include <QWidget>

#include "rtl/gui/docks/AlignLayout.h"

class QBoxLayout;
class QLabel;
class QToolButton;

namespace kiv {

namespace platform {
class TImageList;
}

// The five positions of a multi-dock, in their classic order.
enum TDockPosition : int { dpxLeft, dpxTop, dpxRight, dpxBottom, dpxClient };

// A side of a window that holds docked panels, one under the other (left, right, client) or side
// by side (top, bottom).
class TMultiDock : public QWidget {
    Q_OBJECT

public:
    TMultiDock(TDockPosition position, QWidget* parent = nullptr);
    TDockPosition Position() const { return position_; }
    // The panel leaves its floating window, if any, and is docked at the end of this side.
    void Dock(QDockWidget* panel);
    // The multi-dock a panel is docked in now; nil when it floats or lies elsewhere.
    static TMultiDock* CurrentDock(const QDockWidget* panel);

private:
    TDockPosition position_;
    QBoxLayout* layout_;
};

// A splitter whose aligned side (the first widget for left and top, the last for right and
// bottom) can be minimised to nothing and restored to the size it had.
class TDkSplitter : public QSplitter {
    Q_OBJECT

public:
    TDkSplitter(Qt::Orientation orientation, TAlign align, QWidget* parent = nullptr);
    TAlign Align() const { return align_; }
    bool IsMinimized() const;
    void Minimize();
    void Restore();

private:
    // The index of the aligned side; -1 for an alignment that names no side or an empty splitter.
    int SideIndex() const;
    TAlign align_;
    QList<int> lastSizes_;
};

// The caption buttons of a dockable panel and the images of its list they show.
struct TPanelButtonOptions {
    bool Minimize = false;
    int MinimizeImageIndex = -1;
    int RestoreImageIndex = -1;
    bool Maximize = false;
    int MaximizeImageIndex = -1;
    bool Close = true;
    int CloseImageIndex = -1;
};

// A dockable panel with its own title bar: the caption and the buttons of its options. Minimise
// folds the panel to its title bar (restore unfolds it), maximise asks the owner through
// MaximizeClicked, close hides the panel.
class TDockablePanel : public QDockWidget {
    Q_OBJECT

public:
    explicit TDockablePanel(const QString& caption, QWidget* parent = nullptr);
    TPanelButtonOptions& Options() { return options_; }
    const TPanelButtonOptions& Options() const { return options_; }
    // The list the buttons draw from (not owned); nil draws the buttons' own symbols.
    void SetImages(const platform::TImageList* images);
    const platform::TImageList* Images() const { return images_; }
    // Shows the buttons and images the options name now.
    void UpdateButtons();
    bool IsFolded() const { return folded_; }
    QToolButton* MinimizeButton() const { return minimize_; }
    QToolButton* MaximizeButton() const { return maximize_; }
    QToolButton* CloseButton() const { return close_; }

signals:
    void MaximizeClicked();

private:
    void ToggleFold();
    QToolButton* MakeButton();
    void SetButtonImage(QToolButton* button, int index);
    TPanelButtonOptions options_;
    const platform::TImageList* images_ = nullptr;
    QLabel* caption_;
    QToolButton* minimize_;
    QToolButton* maximize_;
    QToolButton* close_;
    bool folded_ = false;
};

}  // namespace kiv
