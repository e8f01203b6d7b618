// A scroll area that shows a document taller than its window: the vertical range follows the
// document's height and a span of it is scrolled into view; it keeps the read-only flag and the
// popup menu its owner sets, shown by the context menu. The item surface and the rich-text
// document view are both one.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class QMenu;

namespace kiv {

class DocumentScrollArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit DocumentScrollArea(QWidget* parent = nullptr);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    // ---- popup
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const;
    // Shows the popup as the context menu would (for the program and its tests).
    void ShowPopupAt(const QPoint& globalPos);

    // ---- vertical scrolling
    // The scroll range becomes 0 ... height less the window's, a page the window's height.
    void SetDocumentHeight(int height);
    int DocumentHeight() const { return docHeight_; }
    int VScrollPos() const;
    void SetVScrollPos(int position);
    int VScrollMax() const;
    // Scrolls the least that brings [top, bottom) of the document into the window; a span taller
    // than the window shows its top.
    void ScrollToSpan(int top, int bottom);

signals:
    // Right before the popup menu shows.
    void popupAboutToShow();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool readOnly_ = false;
    int docHeight_ = 0;
    QPointer<QMenu> popup_;
};

}  // namespace kiv
