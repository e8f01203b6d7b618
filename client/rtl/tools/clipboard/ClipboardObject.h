// Composite data on the clipboard: a clipboard object names its formats and writes each at once or,
// when it leaves a format empty, only when another program pastes it. One engine per process holds
// the current object and renders its formats on demand; when the program ends while the object's
// formats are still on the clipboard, every one not yet rendered is rendered then, so that a
// clipboard manager can keep them. GUI thread only.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/net/Streams_intf.h"

namespace kiv {

using TClipboardFormatArray = std::vector<uint32_t>;

// The stream a clipboard object writes a format into. Its life is its creator's: the reference
// count does nothing.
class TSmartClipboardStream : public IOutputStream {
public:
    bool Write(const void* Data, int32_t Size) noexcept override;
    bool Close() noexcept override { return true; }
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ~0u; }
    uint32_t Release() noexcept override { return ~0u; }

    const QByteArray& Bytes() const { return bytes_; }
    bool IsEmpty() const { return bytes_.isEmpty(); }

private:
    QByteArray bytes_;
};

// Implemented by the modules that put composite data on the clipboard.
class IClipboardObject : public IUnknown {
public:
    // The formats offered, in the order they are placed.
    virtual void GetFormats(TClipboardFormatArray& formats) = 0;
    // Writes a format now; an empty stream asks for rendering when the format is pasted.
    virtual void GetData(uint32_t format, TSmartClipboardStream& stream) = 0;
    // Writes a format when it is pasted.
    virtual void RenderData(uint32_t format, TSmartClipboardStream& stream) = 0;

protected:
    ~IClipboardObject() = default;
};

// Nil only drops the engine's reference and leaves the clipboard alone; otherwise the clipboard
// is emptied and the object's formats placed in its order. Raises Exception "Невозможно открыть
// буффер обмена" when there is no clipboard.
void SetClipboardObject(IClipboardObject* obj);
// True when the engine holds this very object.
bool IsClipboardObjectActive(IClipboardObject* obj);
// An object calls this from its destruction, so that the engine holds no dead reference.
void ClipboardObjectDestroyed(IClipboardObject* obj);

// Offered to modules outside this program, which give its four operations their meaning; nothing
// here implements or calls it.
class ITreeHtmlGetter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{1890E3A6-7E9A-4E84-B50E-D2DB1933C952}");
    virtual void Operation1() = 0;
    virtual void Operation2() = 0;
    virtual void Operation3() = 0;
    virtual void Operation4() = 0;

protected:
    ~ITreeHtmlGetter() = default;
};

}  // namespace kiv
