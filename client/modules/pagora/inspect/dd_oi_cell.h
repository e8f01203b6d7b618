// The inspector's proxy of the table cell an item lies in ("Ячейка"): the cell's best width and
// height in millimetres. The designer window gives it the list the item lies in and the editor;
// the sizes are shown, read and written only while that list is a cell of the table at the
// editor's caret, so a cell that left the document (its table deleted or replaced) is never read.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora {

namespace rt {
class RtEditView;
class TCustomRVData;
class TRVTableItemInfo;
}  // namespace rt

class TOICell : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectable> {
    Q_OBJECT
    Q_PROPERTY(double MMWidth READ GetMMWidth WRITE SetMMWidth)
    Q_PROPERTY(double MMHeight READ GetMMHeight WRITE SetMMHeight)
public:
    explicit TOICell(QObject* owner = nullptr);

    // The list the item lies in (a cell's, or the document's own) and the editor (not owned; nil
    // lets go of it).
    void InitRVData(rt::TCustomRVData* data, rt::RtEditView* editor);

    // The cell's best width or height in millimetres (PixelsToMillimetres); 0 when the list is no cell of the
    // table at the caret.
    double GetMMWidth() const;
    double GetMMHeight() const;
    // The best width or height := the millimetres in pixels (MillimetresToPixels) as an edit of the table
    // at the caret; nothing when the list is no cell of it.
    void SetMMWidth(double mm);
    void SetMMHeight(double mm);

    // IInspectable: "Ячейка"; MMWidth "Ширина (мм)", MMHeight "Высота (мм)", shown only while the
    // list is a cell of the table at the caret; every other property hidden.
    std::string GetObjectName() override { return "Ячейка"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

private:
    // Where the list stands in the table at the caret; false when it is none of its cells.
    bool Locate(rt::TRVTableItemInfo*& table, size_t& row, size_t& col) const;
    void SetBest(double mm, bool width);

    rt::TCustomRVData* f_RVData = nullptr;  // compared only, read once located
    QPointer<rt::RtEditView> fEditor;
};

}  // namespace pagora
