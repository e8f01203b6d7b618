// The contracts between report designers, report controls, document writers and export filters,
// and the helpers every report uses: the standard page formats, the border settings shared by
// several selected controls, the cell format of report tables and safe file names. Declarations of
// interfaces carry their identity; the code that implements one declares its operations in slot
// order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"

namespace kiv {

enum TPageOrientation : int32_t { poPortrait, poLandscape };
enum TDuplexMode : int32_t { dpSimplex, dpHorizontal, dpVertical };

struct TPageSize {
    double width = 0;
    double height = 0;
};
struct TPageMargins {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// A page in millimetres.
struct TPageMetrics {
    TPageSize size;
    TPageMargins margins;
    TPageOrientation orientation = poPortrait;
    TDuplexMode duplex = dpSimplex;
    double header_margin = 0;
    double footer_margin = 0;
};
using PPageMetrics = TPageMetrics*;

enum TPageFormat : int32_t { pfCustom, pfA5, pfA4, pfA4Landscape, pfA3, pfA3Landscape };
inline constexpr int kPageFormatCount = 6;
struct TPageType {
    const char* Name;
    double Width;
    double Height;
    int32_t Tag;  // the printer's paper code, negative for landscape
    TPageOrientation Orientation;
};
extern const TPageType PageTypes[kPageFormatCount];

// The first standard format with exactly the metrics' width, height and orientation; pfCustom
// when none has them.
TPageFormat GetPageFormat(const TPageMetrics& metrics);
// Any format but pfCustom sets the metrics' size and orientation; pfCustom changes nothing.
void SetPageFormat(TPageFormat format, TPageMetrics& metrics);

// A set of border lines, bit n for the 2D canvas's line n.
using TBorderLines = uint32_t;

// The border settings of one or several report controls: which parts apply and their values.
struct TReportControlBorderInfo {
    bool enable_outer = false;
    bool enable_inner_horz = false;
    bool enable_inner_vert = false;
    TBorderLines outer = 0;
    bool inner_horz = false;
    bool inner_vert = false;
};
// Keeps in info only what both agree on.
void MixBorderInfo(TReportControlBorderInfo& info, const TReportControlBorderInfo& other);
// Applies an edit (lines added and removed) to the common settings.
void ResultBorderInfo(TReportControlBorderInfo& info, const TReportControlBorderInfo& added,
                      const TReportControlBorderInfo& removed);

enum TFilterType : int32_t {
    ftDefault,
    ftWordHtml,
    ftExcelHtml,
    ftHtml,
    ftRTF,
    ftExcelBif,
    ftPDF,
    ftKivDoc,
    ftText,
    ftWordDocx,
    ftXLSX,
    ftODT,
    ftODS,
    ftServerPDF,
};
inline constexpr int kFilterTypeCount = 14;
// Where documents of an export format are kept in the cache folder and their extension (with the
// dot; empty for none).
struct TReportExportDesc {
    const char* folder;
    const char* fileExt;
};
extern const TReportExportDesc ReportExportDescs[kFilterTypeCount];

// The name without trailing blanks and with each of " * / : < > ? \ | replaced by "_".
std::string GetValidFileName(const std::string& name);

enum TTextOrientation : int32_t { toLeftRight, toBottomTop, toTopBottom };

struct TFormatParam {
    int32_t id = 0;
    int32_t scale = 0;
    bool keep_tail_zero = false;
    bool separate_thousand = false;
    bool fractional_part = false;
};
struct TCellMargins {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// A font of a report cell as the 2D canvas takes it.
struct TCellFont {
    std::string name;
    double size = 0;
    uint32_t style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    uint32_t color = 0;
};
struct TCellParams {
    int32_t colspan = 1;
    int32_t rowspan = 1;
    TBorderLines borders = 0;
    uint32_t borders_styles = 0;
    int32_t align = 0;
    int32_t vert_align = 0;
    TTextOrientation orientation = toLeftRight;
    double left = 0;
    double width = 0;
    TCellFont font;
    TCellFont default_font;
    TCellMargins margins;
    bool suppresszero = false;
    bool suppressblank = false;
    bool grouped = false;
    uint32_t color = 0;
    int32_t data_type = 0;
    TFormatParam format;
    std::string expr;
    bool word_wrap = false;
    int32_t col_index = 0;
};

// The format of a report table's cell: its params, the format object made on demand by the
// format manager, and that manager.
class TCellFormat {
public:
    explicit TCellFormat(ComPtr<IFormatManager> formatManager);

    TCellParams& Params() { return params_; }
    const TCellParams& Params() const { return params_; }

    int32_t GetColSpan() const { return params_.colspan; }
    // Below 1 stores 1.
    void SetColSpan(int32_t value);
    int32_t GetRowSpan() const { return params_.rowspan; }
    void SetRowSpan(int32_t value);
    double GetLeftMargin() const { return params_.margins.left; }
    void SetLeftMargin(double value) { params_.margins.left = value; }
    double GetTopMargin() const { return params_.margins.top; }
    void SetTopMargin(double value) { params_.margins.top = value; }
    double GetRightMargin() const { return params_.margins.right; }
    void SetRightMargin(double value) { params_.margins.right = value; }
    double GetBottomMargin() const { return params_.margins.bottom; }
    void SetBottomMargin(double value) { params_.margins.bottom = value; }

    // The cell's format: made by the manager for the params' id and data type when there is none
    // yet, a number format then taking the params' scale, keep-tail-zero and thousands settings.
    ComPtr<IFormat> GetFormat();
    // Nil clears the format params. A format becomes the cell's: its id, data type 3; a number
    // format's settings with data type 2; a date format data type 4. Other objects change nothing.
    void SetFormat(IUnknown* value);

private:
    TCellParams params_;
    ComPtr<IFormat> format_;
    ComPtr<IFormatManager> formatManager_;
};

enum TSummaryFunction : int32_t {
    sfNone,
    sfSum,
    sfCount,
    sfMin,
    sfMax,
    sfCalcWith,
    sfTotal,
    sfAverage,
    sfCountDistinct,
    sfIncSum,
};
enum TRowHiddenKind : int32_t { rhkNone, rhkExpanded, rhkCollapse };
enum TRowKind : int32_t { rkData, rkSummaryFooter, rkSummaryHeader, rkGroupData, rkHeader, rkSubData, rkTotalSummary };
enum TTextFormatOption : int32_t { tfoSup, tfoSub };
enum TBandType : int32_t { btBody, btHeader, btFooter };
enum TEnumLocation : int32_t { elTop, elBottom };
enum TEnumAlign : int32_t { eaLeft, eaCenter, eaRight };
enum TLineAlign : int32_t { laPageWidth, laTableWidth };
enum TPrintDocument : int32_t { pdDefault, pdPrint, pdOpen };
enum TTxtCodePages : int32_t { tcpANSI, tcpOEM };
enum TReportShowMode : int32_t { shDefault, shHide, shShow };
enum TReportStoreMode : int32_t { stDefault, stLose, stStore };
enum TPageBreakKind : int32_t { pbPossiblySheet, pbExactlyPage };
enum TDocumentWriterFieldKind : int32_t { dwfkNone, dwfkPage, dwfkNumPages };
enum TReportDocumentOption : int32_t { rdoBlackAndWhite };

KIV_INTERFACE(IDesignReportLoader, IUnknown, "{01198FCE-411E-45EB-9414-223F69ED29B4}");     // 7
KIV_INTERFACE(IRuntimeReportLoader, IUnknown, "{96C5B1B5-B9D7-4FBE-9CA0-D7005A992115}");    // 6
KIV_INTERFACE(IMoveController, IUnknown, "{B3B1B16B-77D3-4B0B-9780-6C81A65B18D1}");         // 2
KIV_INTERFACE(ISelectionController, IUnknown, "{BCB62AC1-1294-4433-AD81-83815171A4DF}");    // 2
KIV_INTERFACE(IProvideDatasource, IUnknown, "{4D0ED3C4-CB7A-45DB-8D08-D4F1A3FF0FA0}");      // 1
KIV_INTERFACE(IReportReplaceNotifier, IUnknown, "{C0D1C15C-259A-47E3-ADE4-89FA6A7B206B}");  // 1
KIV_INTERFACE(IReportRemoveNotifier, IUnknown, "{91B01BC7-310E-4BB5-B738-F166F6DD125F}");   // 1
KIV_INTERFACE(IReportBorderManager, IUnknown, "{6458BB92-6CC4-4852-9089-097635CD7F75}");    // 2
KIV_INTERFACE(IDatasourceAcceptor, IUnknown, "{19CBE3C4-793F-409B-B9F9-DA0CA976F09D}");     // 2
// The draggers of report controls: their types and the kinds a designer asks for (bit = ordinal).
enum TRCDraggerType : int32_t {
    RCDT_NONE,
    RCDT_SELECTION,
    RCDT_SEL_LINE,
    RCDT_RIGHT_SEL_LINE,
    RCDT_CEL_COLUMN,
    RCDT_BOTTOM_CEL_COLUMN,
    RCDT_MOVE,
    RCDT_RESIZE,
    RCDT_MOVE_HLINE,
    RCDT_MOVE_VLINE,
};
enum TRcDraggerKind : int32_t {
    RCDK_MOVE,
    RCDK_SELECTION,
    RCDK_LEFT_MARGIN,
    RCDK_TOP_MARGIN,
    RCDK_RIGHT_MARGIN,
    RCDK_BOTTOM_MARGIN,
    RCDK_WIDTH,
    RCDK_HEIGHT,
    RCDK_CHILD,
};
using TRcDraggerKinds = uint32_t;
class TCanvas2D;
struct TPoint2D;
class TRCDragger;
class IDragController : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{93A091F5-966F-454F-B725-E440878A74D2}");
    // A new dragger the caller owns, or nil.
    virtual TRCDragger* CreateDragger(TCanvas2D* canvas, const TPoint2D& pt, TRcDraggerKinds kinds) = 0;
    virtual TRCDraggerType DraggerTypeAt(TCanvas2D* canvas, const TPoint2D& pt, TRcDraggerKinds kinds) = 0;

protected:
    ~IDragController() = default;
};
KIV_INTERFACE(IReportFilterHost, IUnknown, "{209F939F-B8B2-4541-B00F-0F3224C40A70}");          // 1
KIV_INTERFACE(IReportFilter, IUnknown, "{E4A56D4B-A764-4440-A3A4-F1EFBDAE0715}");              // 15
KIV_INTERFACE(IReportFilterEx, IReportFilter, "{4635F407-A5FF-49EC-83EE-31DAC1760167}");       // 1
// A plain text printed as a document of one section: its title, the page, one column of that width
// (millimetres) and the text output's characters per line and lines per page.
struct TPlainTextPrint {
    std::string title;
    std::string text;
    TPageMetrics page;
    double columnWidth = 0;
    int32_t charsPerLine = 0;
    int32_t linesPerPage = 0;
    uint32_t fontColor = 0;  // 0x00BBGGRR
};
// The "filter_manager" component of a report module.
class IFilterManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B716E4B3-8BA4-4318-A7BD-C726CACD1573}");
    virtual void PrintPlainText(const TPlainTextPrint& job) = 0;

protected:
    ~IFilterManager() = default;
};
KIV_INTERFACE(IReportExpressionHolder, IUnknown, "{B85F5FBC-917B-43B9-AA4A-414E0E5868B0}");    // 1
KIV_INTERFACE(IColumnBasedFilter, IUnknown, "{C3396E25-F59D-4E50-A1C3-9F912028F2ED}");         // 1
KIV_INTERFACE(IDynamicColumnWidths, IUnknown, "{255D1C54-F6F4-4F99-8385-48DBA8972023}");       // 1
KIV_INTERFACE(IContentBasedFilter, IUnknown, "{8CA0EE89-D0F1-4F5F-92C6-AE93BF75E508}");        // 1
KIV_INTERFACE(IDocumentWriter, IUnknown, "{AE73CE8B-4AA2-4E79-84E2-39F09A6F9343}");            // 24
KIV_INTERFACE(IDocumentWriterEx, IDocumentWriter, "{7A51D364-F087-45EB-A72F-44D73E0C7484}");   // 1
KIV_INTERFACE(IDocumentWriterWithFields, IUnknown, "{9753A2F8-1E98-453B-A4DC-88E220D63B27}");  // 1
KIV_INTERFACE(IReportJSControlFinder, IUnknown, "{265ADF1E-78E5-4BD0-A181-3B18B5E62BB6}");     // 1
KIV_INTERFACE(ISelfDocumented, IUnknown, "{CFD1C906-3A15-497D-945A-94EFB4F484C5}");            // 1
struct TScriptEvent;
class TFont2D;
// The report generator's document. Reached by slot position: the operations the report controls
// call are named, the others reserved until the generator declares them.
class IReportDocument : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2FE42215-A241-49DC-862E-6816AC02C19F}");
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual void Reserved5() {}
    virtual void Reserved6() {}
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual void Reserved9() {}
    virtual void Reserved10() {}
    virtual void Reserved11() {}
    virtual void Reserved12() {}
    virtual void Reserved13() {}
    virtual void Reserved14() {}
    virtual void Reserved15() {}
    virtual void Reserved16() {}
    virtual void Reserved17() {}
    // Runs a control's script event; the result goes to result.
    virtual void RunScriptEvent(TScriptEvent& event, TScriptEvent& result, int32_t index) = 0;
    virtual void Reserved19() {}
    // The font object the document prints with; the caller assigns to it.
    virtual TFont2D* GetCurrentFont() = 0;
    virtual void Reserved21() {}
    virtual void Reserved22() {}
    virtual void Reserved23() {}
    virtual void Reserved24() {}
    virtual void Reserved25() {}
    virtual void Reserved26() {}

protected:
    ~IReportDocument() = default;
};
KIV_INTERFACE(IColumnBasedReportDocument, IUnknown, "{54962C15-133B-4805-A9ED-9AE0D283FE70}");  // 4
class IDesignReportControl : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{0CEC5C39-74FF-4D1A-BC1D-16695C39CC03}");
    virtual void DesignLoaded(IDesignReportLoader* loader) = 0;
    virtual void MapLoaded(bool flag, IDesignReportLoader* loader) = 0;

protected:
    ~IDesignReportControl() = default;
};
class IRuntimeReportControl : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{98683607-F195-4CFF-AF53-CE83E6F07465}");
    virtual void RuntimeLoaded(IRuntimeReportLoader* loader) = 0;
    virtual void Print(IReportDocument* doc) = 0;
    virtual void DoPrintScript(IReportDocument* doc) = 0;
    virtual void DoGetDataScript(IReportDocument* doc) = 0;
    virtual void Regenerate(IReportDocument* doc) = 0;
    virtual void FinalizeGenerated() = 0;

protected:
    ~IRuntimeReportControl() = default;
};
KIV_INTERFACE(IRuntimeIntraReportControl, IRuntimeReportControl, "{25ED73F9-D800-49FB-A456-A05EBD2D60EF}");  // 1
KIV_INTERFACE_NO_IID(IReportEnumerator, IUnknown);                                                           // 1
KIV_INTERFACE(IReportEnumerable, IUnknown, "{858395FD-2E27-4AB6-83A9-D1EE165FD1AC}");       // 2: EnumRows, CloneForRow
KIV_INTERFACE(IReportControlFactory, IUnknown, "{42CF633B-A634-46C4-8004-D16F811B5B3A}");   // 2
// A module's factories of report controls.
class IReportControlProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A310BF36-9ECD-48F7-B956-D090268F8C8A}");
    // The factory of a report-control type; a type the module does not make raises.
    virtual ComPtr<IReportControlFactory> GetReportControlFactory(int32_t type_id) = 0;
    virtual void RegisterPropertyEditors() = 0;

protected:
    ~IReportControlProvider() = default;
};
KIV_INTERFACE(IReportContent, IUnknown, "{F0A2FB13-3CB3-403A-A323-32A223D3EB1D}");          // 4
KIV_INTERFACE(IReportDesigner, IUnknown, "{6112D9E2-946A-4465-AC2C-F8043ACAB90B}");         // 3
KIV_INTERFACE(IReportContentTarget, IUnknown, "{62C4806D-A86A-4F98-A07B-3C0C01741F20}");    // 1
KIV_INTERFACE(IDesignReportContentTarget, IDesignComponent, "{CBD51F88-560A-4B49-8A88-E764CECFD082}");  // 0
// 2: BeforeGenerate, GetColumnWidths
KIV_INTERFACE(IColumnWidthsProvider, IUnknown, "{302A641D-7B13-4A5F-B848-590073F19651}");

}  // namespace kiv
