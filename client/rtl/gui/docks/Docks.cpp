/*
 * Implements docks that line panels up in a box layout, a splitter that folds its aligned side to
 * zero and back, and a panel with a title bar of its own. A panel's dock is not recorded anywhere:
 * it is read from the parent widget, which docking changes. The splitter likewise derives its
 * minimised state from the current sizes, so a side dragged shut by hand counts too.
 */
#include "rtl/gui/docks/Docks.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "platform/ui/ImageList.h"

namespace kiv {

TMultiDock::TMultiDock(TDockPosition position, QWidget* parent)
    : QWidget(parent),
      position_(position),
      layout_(new QBoxLayout(
          position == dpxTop || position == dpxBottom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
}

void TMultiDock::Dock(QDockWidget* panel) {
    panel->setFloating(false);
    // Adding to the layout makes the dock the panel's direct parent, which is what CurrentDock
    // checks.
    layout_->addWidget(panel);
}

TMultiDock* TMultiDock::CurrentDock(const QDockWidget* panel) {
    if (panel->isFloating()) return nullptr;
    return qobject_cast<TMultiDock*>(panel->parentWidget());
}

TDkSplitter::TDkSplitter(Qt::Orientation orientation, TAlign align, QWidget* parent)
    : QSplitter(orientation, parent), align_(align) {}

int TDkSplitter::SideIndex() const {
    if (count() == 0) return -1;
    switch (align_) {
        case alLeft:
        case alTop: return 0;
        case alRight:
        case alBottom: return count() - 1;
        default: return -1;
    }
}

bool TDkSplitter::IsMinimized() const {
    const int side = SideIndex();
    return side >= 0 && sizes().at(side) == 0;
}

// Example for a left side with sizes 200 and 600: both are remembered, then the neighbour takes
// the space and the sizes become 0 and 800. A second call returns early, since it would overwrite
// the remembered sizes with the minimised ones.
void TDkSplitter::Minimize() {
    const int side = SideIndex();
    if (side < 0 || IsMinimized()) return;
    lastSizes_ = sizes();
    QList<int> s = lastSizes_;
    // The neighbour towards the middle; with a single widget it is the side itself, and no space
    // is handed over.
    const int other = side == 0 ? std::min<int>(1, count() - 1) : side - 1;
    if (other != side) s[other] += s[side];
    s[side] = 0;
    setSizes(s);
}

void TDkSplitter::Restore() {
    const int side = SideIndex();
    if (side < 0 || !IsMinimized()) return;
    // Remembered sizes fit only while the splitter has as many widgets as when they were taken.
    if (lastSizes_.size() == count() && lastSizes_.at(side) > 0) {
        setSizes(lastSizes_);
        return;
    }
    // Minimised by hand or before it had a size: the side's own wish.
    QList<int> s = sizes();
    // Example: sizes 0 and 800 with a hint of 150 become 150 and 650; the neighbour gives up the
    // space but does not go below zero.
    const QSize hint = widget(side)->sizeHint();
    const int size = orientation() == Qt::Horizontal ? hint.width() : hint.height();
    const int other = side == 0 ? std::min<int>(1, count() - 1) : side - 1;
    if (other != side) s[other] = std::max(0, s[other] - size);
    s[side] = size;
    setSizes(s);
}

TDockablePanel::TDockablePanel(const QString& caption, QWidget* parent) : QDockWidget(caption, parent) {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 1, 1, 1);
    row->setSpacing(1);
    caption_ = new QLabel(caption, bar);
    row->addWidget(caption_, 1);
    minimize_ = MakeButton();
    maximize_ = MakeButton();
    close_ = MakeButton();
    for (QToolButton* b : {minimize_, maximize_, close_}) {
        b->setParent(bar);
        row->addWidget(b);
    }
    // Keeps the label in step with the title, since a custom title bar replaces the one Qt draws.
    connect(this, &QDockWidget::windowTitleChanged, caption_, &QLabel::setText);
    connect(minimize_, &QToolButton::clicked, this, &TDockablePanel::ToggleFold);
    connect(maximize_, &QToolButton::clicked, this, &TDockablePanel::MaximizeClicked);
    connect(close_, &QToolButton::clicked, this, &QDockWidget::close);
    setTitleBarWidget(bar);
    // Must come last: it uses all three buttons, which have to exist by then.
    UpdateButtons();
}

QToolButton* TDockablePanel::MakeButton() {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The pointer is kept and read again at each fold, so the list must outlive its use here; pass
// null before destroying it.
void TDockablePanel::SetImages(const platform::TImageList* images) {
    images_ = images;
    UpdateButtons();
}

// An index outside the list, such as the default -1, clears the icon, which makes UpdateButtons
// fall back to a text symbol.
void TDockablePanel::SetButtonImage(QToolButton* button, int index) {
    if (images_ && index >= 0 && index < images_->Count()) {
        button->setIcon(QIcon(images_->Image(index)));
        button->setIconSize(QSize(images_->Width(), images_->Height()));
    } else {
        button->setIcon({});
    }
}

void TDockablePanel::UpdateButtons() {
    minimize_->setVisible(options_.Minimize);
    maximize_->setVisible(options_.Maximize);
    close_->setVisible(options_.Close);
    SetButtonImage(minimize_, folded_ ? options_.RestoreImageIndex : options_.MinimizeImageIndex);
    SetButtonImage(maximize_, options_.MaximizeImageIndex);
    SetButtonImage(close_, options_.CloseImageIndex);
    if (minimize_->icon().isNull()) minimize_->setText(folded_ ? QStringLiteral("+") : QStringLiteral("_"));
    if (maximize_->icon().isNull()) maximize_->setText(QStringLiteral("□"));
    if (close_->icon().isNull()) close_->setText(QStringLiteral("×"));
}

// Hides only the content widget, so the title bar with its restore button stays. The flag flips
// before UpdateButtons, which picks the minimise or restore image by it.
void TDockablePanel::ToggleFold() {
    folded_ = !folded_;
    if (widget()) widget()->setVisible(!folded_);
    UpdateButtons();
}

}  // namespace kiv
