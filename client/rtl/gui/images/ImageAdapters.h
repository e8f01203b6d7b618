// The one interface through which controls draw an icon by id without knowing where it comes
// from, with two painters over image lists.
#pragma once

#include <QPoint>

#include "platform/ui/ImageList.h"
#include "rtl/intf/ComBase.h"
#include "rtl/tools/objects/ZvSystem.h"

class QPainter;

namespace kiv {

class IIconPainter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F22DB01D-CAD3-4433-86FA-7096BE77D6CA}");
    virtual void Draw(QPainter& Canvas, int X, int Y, int image_id, bool Enabled) = 0;
    // The icons' width and height.
    virtual QPoint IconSize() = 0;

protected:
    ~IIconPainter() = default;
};

// Paints the images of a list it does not own.
class TIconPainter final : public TImplements<TInterfacedObject, IIconPainter> {
public:
    explicit TIconPainter(const platform::TImageList* image_list);
    void Draw(QPainter& Canvas, int X, int Y, int image_id, bool Enabled) override;
    QPoint IconSize() override;

private:
    const platform::TImageList* image_list;
};

// An image list that is its own painter. A list is owned by whoever made it: references taken
// through the interface do not free it.
class TImageListIconPainter : public platform::TImageList, public IIconPainter {
public:
    using platform::TImageList::TImageList;
    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    // Both draws stand: the list's own and the painter's.
    using platform::TImageList::Draw;
    void Draw(QPainter& Canvas, int X, int Y, int image_id, bool Enabled) override;
    QPoint IconSize() override { return QPoint(Width(), Height()); }
};

}  // namespace kiv
