// The pick list of the events table's fields: a row per field, its name beside the icon of its
// data type. Kept apart from the settings model so that the model stays free of painting.
#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/gui/grids/PickLists.h"
#include "rtl/intf/kernel/core_intf.h"

namespace buildup {

class TFieldsPickListViewer : public kiv::TStringsPickListViewer {
    Q_OBJECT

public:
    explicit TFieldsPickListViewer(kiv::IImageManager* imageTypePainter, QObject* owner = nullptr);

    kiv::ComPtr<kiv::IImageManager> FImageTypePainter;

    // The rows: the fields' names, each with its data type for the icon.
    void SetFields(const std::vector<TBpFieldItem>& fields);
    int32_t RowDataType(int row) const;
    // The text 19 pixels right of the row's left edge and 1 below its top, the icon of the data
    // type (image 200 plus the type) 1 pixel right of the edge, a focus frame on the chosen row.
    void DrawRow(QPainter& Canvas, int Row, bool Selected, const QRect& Rect) override;

private:
    QStringList names_;
    std::vector<int32_t> types_;
};

}  // namespace buildup
