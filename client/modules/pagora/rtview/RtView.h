// The read-only view of a document: a scroll area over the layout of an item list, painting only
// the lines in its window. It scrolls to items and checkpoints (GotoAnchor), shows the hand over
// hyperlink texts and emits the jump of the one clicked with its id, scrolls by keys, selects text
// by mouse and keys for copying, underlines the word ranges it is given as misspelled and asks
// its owner where the right margin stands. The caret of a read-only document is never drawn.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "modules/pagora/rtview/RtLayout.h"
#include "modules/pagora/rtview/RtPaint.h"
#include "rtl/gui/text/DocumentScrollArea.h"

namespace pagora::rt {

class RtView : public kiv::DocumentScrollArea {
    Q_OBJECT

public:
    // The space between the window's edges and the document.
    static constexpr int kMargin = 5;

    explicit RtView(QWidget* parent = nullptr);
    ~RtView() override;

    // Shows the list (not owned; it outlives the view or is replaced first) and lays it out.
    void SetDocument(TCustomRVData* data, const TRtImageLists* images = nullptr);
    const TRtLayout* Layout() const { return layout_.get(); }

    // Lays the whole document out again at the window's width.
    void Format();
    // Lays out again the paragraph of the item of the document's own list and what it moves; a
    // selection or misspelled word inside a table cell is dropped (the caller marks words again).
    void FormatTail(size_t item);

    // rvoShowCheckpoints and rvoShowSpecialCharacters.
    // Both are the view's own: they hold while no document is shown and for the next one.
    bool ShowCheckpoints() const { return options_.showCheckpoints; }
    void SetShowCheckpoints(bool value);
    bool ShowSpecialCharacters() const { return options_.showSpecialCharacters; }
    void SetShowSpecialCharacters(bool value);

    // Scrolls the document so the item stands in the window; false for an item not laid out.
    bool ScrollToItem(const TRtLayout& layout, size_t item);
    // Scrolls to the checkpoint whose tag is the decimal text of id; false (and no scrolling) when
    // the document has none.
    bool GotoAnchor(int id);

    // The selection, in one item list; selecting all takes the document's.
    const TRtRange& Selection() const;
    void SelectAll();
    void Deselect();
    // The selected text: paragraphs end with a line feed, table cells with a tab and rows with a
    // line feed.
    QString SelectedText() const;
    // Puts the selected text on the clipboard; false without a selection.
    bool CopySelection();

    // The word ranges drawn with a red wavy line.
    void SetMisspellings(std::vector<TRtRange> ranges);
    // Where the right margin stands (pixels from the document's left); drawn as a line when set.
    void SetRightMarginCallback(std::function<int()> callback);
    int RightMargin() const { return rightMargin_ ? rightMargin_() : -1; }

    // The document point under a window point.
    QPoint ToDocument(const QPoint& viewPoint) const;
    // The lines drawn by the last paint.
    size_t LinesPainted() const { return painter_ ? painter_->LinesPainted() : 0; }

signals:
    // A hyperlink text was clicked: its jump id and its item.
    void jump(int id, pagora::rt::TCustomRVItemInfo* item);

protected:
    // The painter of the laid-out document (nullptr without one): the editing view draws its own
    // selection and marks through it.
    TRtPainter* Painter() const { return painter_.get(); }
    TCustomRVData* Data() const { return data_; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The jump item under the window point, or false.
    bool JumpAt(const QPoint& viewPoint, TRtItemRef& ref) const;
    void Changed();

    TCustomRVData* data_ = nullptr;
    std::unique_ptr<TRtLayout> layout_;
    std::unique_ptr<TRtPainter> painter_;
    TRtPaintOptions options_;
    std::function<int()> rightMargin_;
    bool selecting_ = false;
    bool pressedOnJump_ = false;
    TRtItemRef pressedJump_;
};

}  // namespace pagora::rt
