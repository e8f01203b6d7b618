/*
 * Draws a pick list in which each field name stands beside an icon for its data type. SetFields
 * fills two parallel lists, and DrawRow uses one row number for both.
 */
#include "modules/buildup/design/Bp_FieldsPickListViewer.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace buildup {

namespace {

constexpr int32_t kFieldTypeImages = 200;

}  // namespace

TFieldsPickListViewer::TFieldsPickListViewer(kiv::IImageManager* imageTypePainter, QObject* owner)
    : TStringsPickListViewer(owner), FImageTypePainter(imageTypePainter) {
    // The base gets a pointer to the member list, so SetFields changes the rows in place without
    // setting Items again.
    Items = &names_;
}

void TFieldsPickListViewer::SetFields(const std::vector<TBpFieldItem>& fields) {
    names_.clear();
    types_.clear();
    for (const TBpFieldItem& f : fields) {
        names_.push_back(QString::fromStdString(f.name));
        types_.push_back(f.dataType);
    }
}

int32_t TFieldsPickListViewer::RowDataType(int row) const {
    // A row outside the list gives type 0, so DrawRow then uses image 200; type 3 gives 203.
    return row >= 0 && row < static_cast<int>(types_.size()) ? types_[static_cast<size_t>(row)] : 0;
}

void TFieldsPickListViewer::DrawRow(QPainter& Canvas, int Row, bool Selected, const QRect& Rect) {
    Canvas.save();
    Canvas.setClipRect(Rect);
    Canvas.drawText(Rect.left() + 19, Rect.top() + 1 + Canvas.fontMetrics().ascent(), GetRowText(Row));
    if (Selected) {
        QStyleOptionFocusRect focus;
        focus.rect = Rect;
        QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &Canvas);
    }
    // The clip is lifted before the icon is drawn.
    Canvas.restore();
    if (FImageTypePainter)
        FImageTypePainter->Draw(kFieldTypeImages + RowDataType(Row), &Canvas, Rect.left() + 1, Rect.top(),
                                kiv::size16x16, true, true);
}

}  // namespace buildup
