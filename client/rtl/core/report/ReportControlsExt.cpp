/*
 * Gives leaf controls, bags and report lines their shared behaviour: interface queries, event
 * forwarding, scripts and tagged storage. A leaf's load and print events do nothing here, while a
 * bag hands them to its children through an interface it asks each child for. Both classes run
 * their scripts through the same helpers, which do nothing for an empty script. Storing runs from
 * the base class to the derived one, whereas a line looks at a loaded tag first and passes on what
 * it does not know.
 */
#include "rtl/core/report/ReportControlsExt.h"

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// These numbers are written by StoreLineItems and matched in TReportLine::LoadTag, so changing one
// makes reports already stored unreadable in that property.
constexpr uint8_t kTagHorzAlign = 18, kTagTopMargin = 19, kTagBottomMargin = 31;
// The web form numbers its properties separately: the alignment is tag 18 in the stored form and 4
// here.
constexpr uint8_t kWebHorzAlign = 4, kWebTopMargin = 9, kWebBottomMargin = 10;

// The interfaces both bases answer beside those of a report control.
template <class Self>
HRESULT AnswerReportInterfaces(Self* self, const GUID& iid, void** out) {
    // E_POINTER differs from E_NOINTERFACE, so the callers return it at once and do not ask their
    // base class.
    if (!out) return E_POINTER;
    // Each interface is a separate base of the object, so the cast to the exact type is needed to
    // give the caller the right address.
    if (iid == IDragController::IID)
        *out = static_cast<IDragController*>(self);
    else if (iid == IDesignReportControl::IID)
        *out = static_cast<IDesignReportControl*>(self);
    else if (iid == IRuntimeReportControl::IID)
        *out = static_cast<IRuntimeReportControl*>(self);
    else
        return E_NOINTERFACE;
    // The reference belongs to the caller. An unknown interface has already returned above, so no
    // count is taken for it.
    self->AddRef();
    return S_OK;
}

void RunScript(TReportControl* sender, const std::string& source, const char* name, IReportDocument* doc) {
    TScriptEvent event;
    event.sender = sender;
    event.source = source;
    event.name = name;
    doc->RunScriptEvent(event, event, -1);
}

void RunPrintScript(TReportControl* control, IReportDocument* doc) {
    // Leaving here also keeps the document's current font as it was when the control has no print
    // script.
    if (control->PrintScript().empty()) return;
    // The script starts with the control's own font. This must come before RunScript, and is
    // skipped when the document has no current font.
    if (TFont2D* current = doc->GetCurrentFont()) current->Assign(*control->GetFont());
    RunScript(control, control->PrintScript(), "Print", doc);
}

void RunGetDataScript(TReportControl* control, IReportDocument* doc) {
    if (control->GetDataScript().empty()) return;
    RunScript(control, control->GetDataScript(), "GetData", doc);
}

template <class I>
ComPtr<I> ChildInterface(TReportControl* child) {
    // Every child of a bag must answer the interface asked for. The returned pointer holds a
    // reference until the caller's statement ends, so the child stays referenced during the call.
    ComPtr<I> i = QueryObject<I>(child);
    KIV_ASSERT_MSG(i, "a child of a report bag lacks the interface it is called through");
    return i;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSingleReportControl

HRESULT TSingleReportControl::QueryInterface(const GUID& iid, void** out) noexcept {
    // Only E_NOINTERFACE sends the query on to the base class; success and E_POINTER are final.
    const HRESULT hr = AnswerReportInterfaces(this, iid, out);
    return hr == E_NOINTERFACE ? TReportControl::QueryInterface(iid, out) : hr;
}

// A leaf has no children to tell, so these defaults are empty and a concrete control overrides the
// events it needs.
void TSingleReportControl::DesignLoaded(IDesignReportLoader*) {}
void TSingleReportControl::MapLoaded(bool, IDesignReportLoader*) {}
void TSingleReportControl::RuntimeLoaded(IRuntimeReportLoader*) {}
void TSingleReportControl::Print(IReportDocument*) {}
void TSingleReportControl::DoPrintScript(IReportDocument* doc) { RunPrintScript(this, doc); }
void TSingleReportControl::DoGetDataScript(IReportDocument* doc) { RunGetDataScript(this, doc); }
void TSingleReportControl::Regenerate(IReportDocument*) {}
void TSingleReportControl::FinalizeGenerated() {}
TRCDragger* TSingleReportControl::CreateDragger(TCanvas2D*, const TPoint2D&, TRcDraggerKinds) { return nullptr; }
TRCDraggerType TSingleReportControl::DraggerTypeAt(TCanvas2D*, const TPoint2D&, TRcDraggerKinds) { return RCDT_NONE; }

void TSingleReportControl::Store(TStoreEnv& env) {
    TReportControl::Store(env);
    StoreStandardItems(*env.stream, false, false);
}

void TSingleReportControl::StoreProps(TTaggedWriter& writer, bool storeHandlers) {
    StoreStandardItems(writer, true, storeHandlers);
}

void TSingleReportControl::LoadTag(uint8_t tag, const TCreatingEnv& env) { LoadStandardTag(tag, *env.stream); }

// ---------------------------------------------------------------------------------------------
// TBagReportControl

HRESULT TBagReportControl::QueryInterface(const GUID& iid, void** out) noexcept {
    const HRESULT hr = AnswerReportInterfaces(this, iid, out);
    return hr == E_NOINTERFACE ? TReportControlContainer::QueryInterface(iid, out) : hr;
}

void TBagReportControl::PrintItems(IReportDocument* doc) {
    // A hidden child is skipped before its interface is asked for, and with it everything it
    // contains.
    for (TReportControl* child : m_items)
        if (child->Visible()) ChildInterface<IRuntimeReportControl>(child)->Print(doc);
}

void TBagReportControl::DesignLoaded(IDesignReportLoader* loader) {
    // Load events reach hidden children too, unlike Print and Regenerate. A child that is itself a
    // bag passes them further down.
    for (TReportControl* child : m_items) ChildInterface<IDesignReportControl>(child)->DesignLoaded(loader);
}

void TBagReportControl::MapLoaded(bool flag, IDesignReportLoader* loader) {
    for (TReportControl* child : m_items) ChildInterface<IDesignReportControl>(child)->MapLoaded(flag, loader);
}

void TBagReportControl::RuntimeLoaded(IRuntimeReportLoader* loader) {
    for (TReportControl* child : m_items) ChildInterface<IRuntimeReportControl>(child)->RuntimeLoaded(loader);
}

void TBagReportControl::Print(IReportDocument* doc) { PrintItems(doc); }
// Runs the bag's own script only; the children's scripts are not started from here.
void TBagReportControl::DoPrintScript(IReportDocument* doc) { RunPrintScript(this, doc); }
void TBagReportControl::DoGetDataScript(IReportDocument* doc) { RunGetDataScript(this, doc); }

void TBagReportControl::Regenerate(IReportDocument* doc) {
    for (TReportControl* child : m_items)
        if (child->Visible()) ChildInterface<IRuntimeReportControl>(child)->Regenerate(doc);
}

void TBagReportControl::FinalizeGenerated() {}
TRCDragger* TBagReportControl::CreateDragger(TCanvas2D*, const TPoint2D&, TRcDraggerKinds) { return nullptr; }
TRCDraggerType TBagReportControl::DraggerTypeAt(TCanvas2D*, const TPoint2D&, TRcDraggerKinds) { return RCDT_NONE; }

void TBagReportControl::Store(TStoreEnv& env) {
    // This names TReportControl's Store, not the container's. The bag writes its children itself,
    // after its own standard items.
    TReportControl::Store(env);
    StoreStandardItems(*env.stream, false, false);
    StoreItems(*env.stream);
}

void TBagReportControl::StoreProps(TTaggedWriter& writer, bool storeHandlers) {
    // Writes the bag's own properties only; unlike Store, it does not write the children.
    StoreStandardItems(writer, true, storeHandlers);
}

void TBagReportControl::LoadTag(uint8_t tag, const TCreatingEnv& env) {
    // The standard tags are tried first; a tag they do not claim goes to the container.
    if (!LoadStandardTag(tag, *env.stream)) TReportControlContainer::LoadTag(tag, env);
}

// ---------------------------------------------------------------------------------------------
// TReportLine

TReportLine::TReportLine(QObject* owner) : TBagReportControl(owner) {
    m_control_kind = rckLine;
    // During construction a virtual call would not reach a derived class. A derived line with
    // other defaults has to set them in its own constructor.
    TReportLine::GetDefaultMargins(top_margin, bottom_margin);
}

void TReportLine::GetDefaultMargins(double& top, double& bottom) {
    top = 1;
    bottom = 1;
}

TRect2D TReportLine::GetClientRect() const {
    TRect2D r = bounds_rect;
    // Margins lie inside the bounds: with a top of 10, a bottom of 20 and margins of 1 and 1, the
    // client area runs from 11 to 19. Left and right stay as they are.
    r.top += top_margin;
    r.bottom -= bottom_margin;
    return r;
}

void TReportLine::StoreLineItems(TTaggedWriter& writer) {
    double top = 0, bottom = 0;
    // The virtual call compares against the defaults of the actual class. A margin left out is
    // restored only if the reading object already holds the same default. With defaults 1 and 1,
    // margins of 1 and 2.5 write tag 31 alone.
    GetDefaultMargins(top, bottom);
    writer.PutInt(kTagHorzAlign, horz_align);
    if (top_margin != top) writer.PutDouble(kTagTopMargin, top_margin);
    if (bottom_margin != bottom) writer.PutDouble(kTagBottomMargin, bottom_margin);
}

void TReportLine::Store(TStoreEnv& env) {
    TBagReportControl::Store(env);
    // The line's tags follow the children, which the bag's Store has already written.
    StoreLineItems(*env.stream);
}

void TReportLine::StoreProps(TTaggedWriter& writer, bool storeHandlers) {
    TBagReportControl::StoreProps(writer, storeHandlers);
    StoreLineItems(writer);
}

void TReportLine::LoadTag(uint8_t tag, const TCreatingEnv& env) {
    TTaggedReader& r = *env.stream;
    switch (tag) {
        case kTagHorzAlign: {
            const int32_t v = r.GetInt();
            // The value is read before it is checked, so a number outside 0 to 3, such as 7, is
            // consumed and the present alignment stays.
            if (v >= 0 && v < 4) horz_align = static_cast<THorzAlign>(v);
            break;
        }
        case kTagTopMargin: top_margin = r.GetDouble(); break;
        case kTagBottomMargin: bottom_margin = r.GetDouble(); break;
        default: TBagReportControl::LoadTag(tag, env);
    }
}

void TReportLine::StoreAsWebReport(IDatasourceClientToServerConderter* ssConverter, TWebStoreEnv& env) {
    TBagReportControl::StoreAsWebReport(ssConverter, env);
    // Alignment counts from 1 in the web form, so 0 to 3 become 1 to 4. The margins are written
    // even when they equal the defaults.
    env.stream->PutInt(kWebHorzAlign, horz_align + 1);
    env.stream->PutDouble(kWebTopMargin, top_margin);
    env.stream->PutDouble(kWebBottomMargin, bottom_margin);
}

void TReportLine::ResetStoredState() {
    TBagReportControl::ResetStoredState();
    // Called virtually, so a derived line gets its own defaults back. Loading relies on these
    // values for margins missing from the stored form.
    GetDefaultMargins(top_margin, bottom_margin);
}

}  // namespace kiv

#include "moc_ReportControlsExt.cpp"
