// Concrete report controls for the model's tests: a cell, a bag and a line with type ids of their
// own, a root that makes them by type id, and recorders of what reaches them.
#pragma once

#include <string>
#include <vector>

#include "rtl/core/report/ReportControlsExt.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

// The first three ids are the ones TTestRoot::CreateControl has a case for. kUnknownType has none,
// so asking for it yields null.
enum : int32_t { kCellType = 1, kBagType = 2, kLineType = 3, kUnknownType = 99 };

using TEventLog = std::vector<std::string>;

// What the forwarded operations reach, by control name.
template <class Base, int32_t TypeId>
class TRecordingControl : public Base {
public:
    explicit TRecordingControl(QObject* owner, TEventLog* log = nullptr) : Base(owner), log_(log) {}
    // Starts ten above the native id, so a cell writes 1 through Store and 11 through
    // StoreAsWebReport, which shows which path filled the header. It is a plain field, so a test
    // can change it per object.
    int32_t web_type = TypeId + 10;

    void Store(TStoreEnv& env) override {
        // The base goes first, so the id set below overrides whatever it left in the header.
        Base::Store(env);
        env.header.type_id = TypeId;
    }
    void StoreAsWebReport(IDatasourceClientToServerConderter* c, TWebStoreEnv& env) override {
        Base::StoreAsWebReport(c, env);
        env.header.type_id = web_type;
    }
    // The size is taken from the control's own bounds and the canvas is ignored, so layout results
    // do not depend on fonts or text.
    void CalcSize(TControlSize& size, TCanvas2D&) override {
        size.width = this->BoundsRect().width();
        size.height = this->BoundsRect().height();
    }
    void Paint(TCanvas2D& canvas, bool selected) override {
        // A container base paints first and the borders go over it. For other bases the call is
        // discarded at compile time, and the borders are all that is drawn.
        if constexpr (std::is_base_of_v<TReportControlContainer, Base>) Base::Paint(canvas, selected);
        this->DrawBorders(canvas, this->BordersStyles());
    }
    void DesignLoaded(IDesignReportLoader* l) override {
        Record("DesignLoaded", [&] { Base::DesignLoaded(l); });
    }
    void MapLoaded(bool f, IDesignReportLoader* l) override {
        Record("MapLoaded", [&] { Base::MapLoaded(f, l); });
    }
    void RuntimeLoaded(IRuntimeReportLoader* l) override {
        Record("RuntimeLoaded", [&] { Base::RuntimeLoaded(l); });
    }
    void Print(IReportDocument* d) override {
        Record("Print", [&] { Base::Print(d); });
    }
    void Regenerate(IReportDocument* d) override {
        Record("Regenerate", [&] { Base::Regenerate(d); });
    }
    void SetLog(TEventLog* log) { log_ = log; }

private:
    template <class F>
    void Record(const char* what, F&& forward) {
        // The entry is written before forwarding, so whatever the forwarded call logs in turn
        // comes after it. A null log skips the entry only; the base still gets the call.
        if (log_) log_->push_back(std::string(what) + " " + this->objectName().toStdString());
        forward();
    }
    TEventLog* log_;
};

using TTestCell = TRecordingControl<TSingleReportControl, kCellType>;
using TTestBag = TRecordingControl<TBagReportControl, kBagType>;
using TTestLine = TRecordingControl<TReportLine, kLineType>;

// The report root: the owner of every control below it, which it makes by type id.
class TTestRoot : public TRecordingControl<TBagReportControl, 0> {
public:
    explicit TTestRoot(QObject* owner = nullptr, TEventLog* log = nullptr) : TRecordingControl(owner, log) {
        items_owner = this;
    }
    // Handed to the controls made below, apart from the root's own log. While it is null, they
    // record nothing.
    TEventLog* created_log = nullptr;
    TReportControl* CreateControl(QObject* owner, const TCreatingEnv& env) override {
        switch (env.header.type_id) {
            case kCellType: return new TTestCell(owner, created_log);
            case kBagType: return new TTestBag(owner, created_log);
            case kLineType: return new TTestLine(owner, created_log);
            // An id without a case gives null, so callers must be ready for no control.
            default: return nullptr;
        }
    }
};

// The report document's double: the script events it is asked to run and its current font.
class TRecordingDocument : public IReportDocument {
public:
    // Both ids get the same pointer, and no reference is counted.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID || iid == IReportDocument::IID) {
            *out = static_cast<IReportDocument*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant and Release deletes nothing, so whoever created the document decides
    // how long it lives.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    struct Run {
        QObject* sender;
        std::string source, name;
        bool sameRecord;
        int32_t index;
    };
    void RunScriptEvent(TScriptEvent& event, TScriptEvent& result, int32_t index) override {
        // The strings are copied, so a run stays readable after the event has changed. Comparing
        // the addresses tells whether the caller passed one record as both event and result.
        runs.push_back({event.sender, event.source, event.name, &event == &result, index});
    }
    TFont2D* GetCurrentFont() override { return &font; }
    std::vector<Run> runs;
    TReportFont font;
};

inline std::vector<uint8_t> Bytes(TMemoryTaggedWriter& w) { return w.ToByteArray(); }

// The items of a stream as (tag, data) in order.
inline std::vector<std::pair<int, std::vector<uint8_t>>> Items(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    // A zero tag ends the loop. The bytes are read right after their tag, while the reader still
    // stands on that item.
    TMemoryTaggedReader r(bytes);
    while (TBinTag tag = r.NextTag()) out.emplace_back(tag, r.GetBytes());
    return out;
}

inline std::vector<int> Tags(const std::vector<uint8_t>& bytes) {
    std::vector<int> tags;
    for (auto& item : Items(bytes)) tags.push_back(item.first);
    return tags;
}

inline std::vector<uint8_t> Int32(int32_t v) {
    std::vector<uint8_t> b(4);
    // Copies the host's byte order: on a little-endian machine 1 becomes 01 00 00 00.
    std::memcpy(b.data(), &v, 4);
    return b;
}

}  // namespace kiv::test
