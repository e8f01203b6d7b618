/*
 * Keeps one current clipboard object for the process and publishes its formats to the system
 * clipboard. A format whose data the object writes at once is placed as bytes; one left empty is
 * rendered later, when a paste asks the held object for it. The engine is made on the first
 * SetClipboardObject and is a child of the application object.
 */
#include "rtl/tools/clipboard/ClipboardObject.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include "platform/clip/Clipboard.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace clip = platform::clip;

bool TSmartClipboardStream::Write(const void* Data, int32_t Size) noexcept {
    // Zero bytes are accepted even with null Data and append nothing.
    if (Size < 0 || (Size > 0 && !Data)) return false;
    bytes_.append(static_cast<const char*>(Data), Size);
    return true;
}

HRESULT TSmartClipboardStream::QueryInterface(const GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

namespace {

// Holds the current clipboard object for the process; owned by the application object.
class TClipboardEngine : public QObject {
public:
    explicit TClipboardEngine(QObject* owner) : QObject(owner) {
        // Formats still waiting to be rendered would be lost with the process, so they are
        // rendered while the engine and its object still exist.
        if (owner) connect(qApp, &QCoreApplication::aboutToQuit, this, [] { clip::RenderDelayedFormats(); });
    }

    void Take(IClipboardObject* obj) {
        // Replaced before the clipboard is opened, so a renderer placed below finds the new
        // object; null only drops the old one and leaves the clipboard untouched.
        object_ = ComPtr<IClipboardObject>(obj);
        if (!obj) return;
        TClipboardFormatArray formats;
        obj->GetFormats(formats);
        clip::TClipSession session;
        std::string error;
        if (!session.Open(false, error)) throw Exception("Невозможно открыть буффер обмена");
        std::exception_ptr failure;
        try {
            for (uint32_t format : formats) {
                TSmartClipboardStream stream;
                obj->GetData(format, stream);
                Place(session, format, stream);
            }
        } catch (...) {
            // Kept until the session is closed, so that a failing GetData or Place does not leave
            // the clipboard open.
            failure = std::current_exception();
        }
        session.Close(error);
        if (failure) std::rethrow_exception(failure);
    }

    bool Holds(IClipboardObject* obj) const { return obj && object_.Get() == obj; }

private:
    // An empty stream offers the format for rendering when it is pasted.
    void Place(clip::TClipSession& session, uint32_t format, const TSmartClipboardStream& stream) {
        AppendClipboardBuffer(session, format, stream.Bytes().constData(), size_t(stream.Bytes().size()), Renderer());
    }

    // Renders for the object held when the format is asked for, not the one that placed it.
    clip::TRenderFormat Renderer() {
        // The clipboard may keep this function longer than the engine lives; the weak pointer then
        // makes it answer false.
        return [engine = QPointer<TClipboardEngine>(this)](uint32_t format, QByteArray& data) {
            if (!engine || !engine->object_) return false;
            TSmartClipboardStream stream;
            try {
                engine->object_->RenderData(format, stream);
            } catch (const std::exception& e) {
                PutException(e);
                return false;
            }
            data = stream.Bytes();
            return true;
        };
    }

    ComPtr<IClipboardObject> object_;
};

// Turns null when the application object deletes the engine, so a later SetClipboardObject makes a
// new one.
QPointer<TClipboardEngine> engine;

}  // namespace

void SetClipboardObject(IClipboardObject* obj) {
    if (!engine) engine = new TClipboardEngine(QCoreApplication::instance());
    engine->Take(obj);
}

bool IsClipboardObjectActive(IClipboardObject* obj) { return engine && engine->Holds(obj); }

void ClipboardObjectDestroyed(IClipboardObject* obj) {
    // The end of an object that is no longer current leaves the current one in place.
    if (IsClipboardObjectActive(obj)) SetClipboardObject(nullptr);
}

}  // namespace kiv
