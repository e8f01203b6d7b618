/*
 * Ties the vertical scroll bar to a document height given in pixels. The height is stored because
 * the bar's range also depends on the window, so each resize runs SetDocumentHeight again with the
 * stored value. The position itself lives in the bar, which clamps it to that range.
 */
#include "rtl/gui/text/DocumentScrollArea.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

namespace kiv {

DocumentScrollArea::DocumentScrollArea(QWidget* parent) : QAbstractScrollArea(parent) {}

void DocumentScrollArea::SetPopupMenu(QMenu* menu) {
    popup_ = menu;
    viewport()->update();
}

QMenu* DocumentScrollArea::PopupMenu() const { return popup_; }

void DocumentScrollArea::ShowPopupAt(const QPoint& globalPos) {
    if (!popup_) return;
    emit popupAboutToShow();
    popup_->popup(globalPos);
}

void DocumentScrollArea::contextMenuEvent(QContextMenuEvent* event) { ShowPopupAt(event->globalPos()); }

void DocumentScrollArea::SetDocumentHeight(int height) {
    docHeight_ = std::max(height, 0);
    // A document shorter than the window gets the range 0 to 0 and can't scroll.
    verticalScrollBar()->setRange(0, std::max(0, docHeight_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(16);
}

void DocumentScrollArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SetDocumentHeight(docHeight_);
}

int DocumentScrollArea::VScrollPos() const { return verticalScrollBar()->value(); }

void DocumentScrollArea::SetVScrollPos(int position) { verticalScrollBar()->setValue(position); }

int DocumentScrollArea::VScrollMax() const { return verticalScrollBar()->maximum(); }

void DocumentScrollArea::ScrollToSpan(int top, int bottom) {
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // With a window of 100 at position 50, the span 140 to 170 ends below 150 and moves the
    // position to 70.
    if (top < bar->value() || bottom - top > height)
        bar->setValue(top);
    else if (bottom > bar->value() + height)
        bar->setValue(bottom - height);
}

}  // namespace kiv
