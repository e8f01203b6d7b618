// The working bases of report controls: the leaf control, the bag that passes design, run-time
// and print events down to its children, and the line, a bag across the report's width with top
// and bottom margins. The modules' concrete controls derive from them.
#pragma once

#include "rtl/core/report/ReportControls.h"

namespace kiv {

// Base for controls without children. The three interfaces are answered by the control itself, so
// a derived class overrides only the events it handles and inherits the rest as empty defaults.
class TSingleReportControl : public TReportControl,
                             public IDragController,
                             public IDesignReportControl,
                             public IRuntimeReportControl {
    Q_OBJECT
public:
    using TReportControl::TReportControl;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    // Several bases declare AddRef and Release. Sending them all to TReportControl keeps one
    // count, whichever interface a reference was taken through.
    uint32_t AddRef() noexcept override { return TReportControl::AddRef(); }
    uint32_t Release() noexcept override { return TReportControl::Release(); }

    void DesignLoaded(IDesignReportLoader* loader) override;
    void MapLoaded(bool flag, IDesignReportLoader* loader) override;
    void RuntimeLoaded(IRuntimeReportLoader* loader) override;
    void Print(IReportDocument* doc) override;
    void DoPrintScript(IReportDocument* doc) override;
    void DoGetDataScript(IReportDocument* doc) override;
    void Regenerate(IReportDocument* doc) override;
    void FinalizeGenerated() override;
    TRCDragger* CreateDragger(TCanvas2D* canvas, const TPoint2D& pt, TRcDraggerKinds kinds) override;
    TRCDraggerType DraggerTypeAt(TCanvas2D* canvas, const TPoint2D& pt, TRcDraggerKinds kinds) override;

    void Store(TStoreEnv& env) override;
    void StoreProps(TTaggedWriter& writer, bool storeHandlers) override;
    void LoadTag(uint8_t tag, const TCreatingEnv& env) override;
};

// Children must answer IDesignReportControl and IRuntimeReportControl, since events reach them
// through these. A bag answers both itself, so bags can be nested.
class TBagReportControl : public TReportControlContainer,
                          public IDragController,
                          public IDesignReportControl,
                          public IRuntimeReportControl {
    Q_OBJECT
public:
    using TReportControlContainer::TReportControlContainer;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    // As in the leaf, one count serves all interfaces; here it is the container's.
    uint32_t AddRef() noexcept override { return TReportControlContainer::AddRef(); }
    uint32_t Release() noexcept override { return TReportControlContainer::Release(); }

    // Print of every visible child, in list order.
    virtual void PrintItems(IReportDocument* doc);
    void DesignLoaded(IDesignReportLoader* loader) override;
    void MapLoaded(bool flag, IDesignReportLoader* loader) override;
    void RuntimeLoaded(IRuntimeReportLoader* loader) override;
    // Goes through the virtual PrintItems, so a derived bag can change how its children print
    // without replacing Print.
    void Print(IReportDocument* doc) override;
    void DoPrintScript(IReportDocument* doc) override;
    void DoGetDataScript(IReportDocument* doc) override;
    void Regenerate(IReportDocument* doc) override;
    void FinalizeGenerated() override;
    TRCDragger* CreateDragger(TCanvas2D* canvas, const TPoint2D& pt, TRcDraggerKinds kinds) override;
    TRCDraggerType DraggerTypeAt(TCanvas2D* canvas, const TPoint2D& pt, TRcDraggerKinds kinds) override;

    // Writes the children as well, while StoreProps writes the bag's own properties only.
    void Store(TStoreEnv& env) override;
    void StoreProps(TTaggedWriter& writer, bool storeHandlers) override;
    void LoadTag(uint8_t tag, const TCreatingEnv& env) override;
};

// A bag whose margins take space from its own bounds. Its kind is rckLine, which makes the move
// dragger reorder it among the band's items instead of dropping it into another control.
class TReportLine : public TBagReportControl {
    Q_OBJECT
public:
    explicit TReportLine(QObject* owner);

    // 1 and 1; the stored form leaves out margins equal to these.
    virtual void GetDefaultMargins(double& top, double& bottom);

    bool FullSize() override { return true; }
    // The bounds less the top and bottom margins, at full width.
    TRect2D GetClientRect() const override;
    void Store(TStoreEnv& env) override;
    void StoreProps(TTaggedWriter& writer, bool storeHandlers) override;
    void LoadTag(uint8_t tag, const TCreatingEnv& env) override;
    // Writes both margins each time, where the stored form leaves out default ones.
    void StoreAsWebReport(IDatasourceClientToServerConderter* ssConverter, TWebStoreEnv& env) override;
    // Puts the margins back to GetDefaultMargins, after the base has reset its own state.
    void ResetStoredState() override;

private:
    // Shared by Store and StoreProps, so both carry the same line tags; each calls it after the
    // bag's part.
    void StoreLineItems(TTaggedWriter& writer);
};

}  // namespace kiv
