// Children placed by their alignment, as the classic forms place them: the top-aligned ones one under
// the other from the top, each with its own height; the bottom-aligned ones from the bottom up; then,
// in what is left between them, the left- and right-aligned ones with their own widths; the
// client-aligned one takes the rest. Unaligned children keep their geometry. Within one alignment
// the order of addition holds. A child's own size is its present height or width, kept within its
// minimum and maximum, so resizing a child and placing again moves its neighbours.
#pragma once

#include <QLayout>
#include <QList>

namespace kiv {

// Where a control is aligned inside its parent.
enum TAlign : int { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout : public QLayout {
public:
    explicit TAlignLayout(QWidget* parent);
    ~TAlignLayout() override;

    // The layout of the parent when it places its children by alignment; nil otherwise.
    static TAlignLayout* Of(const QWidget* parent);

    void AddWidget(QWidget* widget, TAlign align);
    // Placed right after `after` in the order of placing (at the end when `after` is not held).
    void InsertWidget(QWidget* widget, TAlign align, const QWidget* after);
    // alNone for a widget the layout does not hold.
    TAlign AlignOf(const QWidget* widget) const;
    void SetAlign(QWidget* widget, TAlign align);
    // The held widgets in the order of placing.
    QList<QWidget*> Widgets() const;

    // Placing waits while more DisableAlign calls were made than EnableAlign ones; the last
    // EnableAlign places the children at once.
    void DisableAlign();
    void EnableAlign();
    bool AlignDisabled() const { return disabled_ > 0; }
    // Places the children in the parent's present client area now.
    void Realign();

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct TEntry {
        QLayoutItem* item;
        TAlign align;
    };
    int IndexOf(const QWidget* widget) const;
    void Place(const QRect& rect);
    QList<TEntry> entries_;
    int disabled_ = 0;
};

}  // namespace kiv
