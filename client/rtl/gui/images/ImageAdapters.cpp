#include "rtl/gui/images/ImageAdapters.h"

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

TIconPainter::TIconPainter(const platform::TImageList* image_list_) : image_list(image_list_) {
    KIV_ASSERT(image_list != nullptr);
}

void TIconPainter::Draw(QPainter& Canvas, int X, int Y, int image_id, bool Enabled) {
    image_list->Draw(Canvas, X, Y, image_id, Enabled);
}

QPoint TIconPainter::IconSize() {
    KIV_ASSERT(image_list != nullptr);
    return QPoint(image_list->Width(), image_list->Height());
}

HRESULT TImageListIconPainter::QueryInterface(const GUID& iid, void** obj) noexcept {
    if (iid == IUnknown::IID || iid == IIconPainter::IID) {
        *obj = static_cast<IIconPainter*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

void TImageListIconPainter::Draw(QPainter& Canvas, int X, int Y, int image_id, bool Enabled) {
    platform::TImageList::Draw(Canvas, X, Y, image_id, Enabled);
}

}  // namespace kiv
