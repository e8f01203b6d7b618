/*
 * Checks the report contracts and the small rules that come with them: interface identities, page
 * formats, border merging and editing, export folders, file names and the format held by a table
 * cell. The free functions are run over tables of cases and work in place on the structure they
 * are given. The cell tests use stand-alone format objects and a manager that records its calls,
 * which shows when TCellFormat creates a format, when it reuses one and what it copies from one it
 * is handed.
 */
#include "rtl/intf/documents/report_intf.h"

#include <gtest/gtest.h>

#include <string>

#include "../InterfaceTable.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

using test::Row;

TEST(ReportIntf, EveryInterfaceHasItsIdentityAndOperationCount) {
    // The count covers only what an interface adds to its parent: IReportFilterEx adds 1 to the 15
    // of IReportFilter, so it offers 16 above IUnknown. IReportEnumerator is listed with a null
    // identity, so its row pins the count and parent but no identity string.
    test::ExpectRows({
        Row<IDesignReportLoader, IUnknown>("IDesignReportLoader", 7, "{01198FCE-411E-45EB-9414-223F69ED29B4}", 0),
        Row<IRuntimeReportLoader, IUnknown>("IRuntimeReportLoader", 6, "{96C5B1B5-B9D7-4FBE-9CA0-D7005A992115}", 0),
        Row<IMoveController, IUnknown>("IMoveController", 2, "{B3B1B16B-77D3-4B0B-9780-6C81A65B18D1}", 0),
        Row<ISelectionController, IUnknown>("ISelectionController", 2, "{BCB62AC1-1294-4433-AD81-83815171A4DF}", 0),
        Row<IProvideDatasource, IUnknown>("IProvideDatasource", 1, "{4D0ED3C4-CB7A-45DB-8D08-D4F1A3FF0FA0}", 0),
        Row<IReportReplaceNotifier, IUnknown>("IReportReplaceNotifier", 1, "{C0D1C15C-259A-47E3-ADE4-89FA6A7B206B}", 0),
        Row<IReportRemoveNotifier, IUnknown>("IReportRemoveNotifier", 1, "{91B01BC7-310E-4BB5-B738-F166F6DD125F}", 0),
        Row<IReportBorderManager, IUnknown>("IReportBorderManager", 2, "{6458BB92-6CC4-4852-9089-097635CD7F75}", 0),
        Row<IDatasourceAcceptor, IUnknown>("IDatasourceAcceptor", 2, "{19CBE3C4-793F-409B-B9F9-DA0CA976F09D}", 0),
        Row<IDragController, IUnknown>("IDragController", 2, "{93A091F5-966F-454F-B725-E440878A74D2}", 2),
        Row<IReportFilterHost, IUnknown>("IReportFilterHost", 1, "{209F939F-B8B2-4541-B00F-0F3224C40A70}", 0),
        Row<IReportFilter, IUnknown>("IReportFilter", 15, "{E4A56D4B-A764-4440-A3A4-F1EFBDAE0715}", 0),
        Row<IReportFilterEx, IReportFilter>("IReportFilterEx", 1, "{4635F407-A5FF-49EC-83EE-31DAC1760167}", 0),
        Row<IFilterManager, IUnknown>("IFilterManager", 1, "{B716E4B3-8BA4-4318-A7BD-C726CACD1573}", 1),
        Row<IReportExpressionHolder, IUnknown>("IReportExpressionHolder", 1, "{B85F5FBC-917B-43B9-AA4A-414E0E5868B0}",
                                               0),
        Row<IColumnBasedFilter, IUnknown>("IColumnBasedFilter", 1, "{C3396E25-F59D-4E50-A1C3-9F912028F2ED}", 0),
        Row<IDynamicColumnWidths, IUnknown>("IDynamicColumnWidths", 1, "{255D1C54-F6F4-4F99-8385-48DBA8972023}", 0),
        Row<IContentBasedFilter, IUnknown>("IContentBasedFilter", 1, "{8CA0EE89-D0F1-4F5F-92C6-AE93BF75E508}", 0),
        Row<IDocumentWriter, IUnknown>("IDocumentWriter", 24, "{AE73CE8B-4AA2-4E79-84E2-39F09A6F9343}", 0),
        Row<IDocumentWriterEx, IDocumentWriter>("IDocumentWriterEx", 1, "{7A51D364-F087-45EB-A72F-44D73E0C7484}", 0),
        Row<IDocumentWriterWithFields, IUnknown>("IDocumentWriterWithFields", 1,
                                                 "{9753A2F8-1E98-453B-A4DC-88E220D63B27}", 0),
        Row<IReportJSControlFinder, IUnknown>("IReportJSControlFinder", 1, "{265ADF1E-78E5-4BD0-A181-3B18B5E62BB6}", 0),
        Row<ISelfDocumented, IUnknown>("ISelfDocumented", 1, "{CFD1C906-3A15-497D-945A-94EFB4F484C5}", 0),
        Row<IReportDocument, IUnknown>("IReportDocument", 26, "{2FE42215-A241-49DC-862E-6816AC02C19F}", 26),
        Row<IColumnBasedReportDocument, IUnknown>("IColumnBasedReportDocument", 4,
                                                  "{54962C15-133B-4805-A9ED-9AE0D283FE70}", 0),
        Row<IDesignReportControl, IUnknown>("IDesignReportControl", 2, "{0CEC5C39-74FF-4D1A-BC1D-16695C39CC03}", 2),
        // Seven operations are named, PrintInWidth the last of them.
        Row<IRuntimeReportControl, IUnknown>("IRuntimeReportControl", 7, "{98683607-F195-4CFF-AF53-CE83E6F07465}", 6),
        Row<IRuntimeIntraReportControl, IRuntimeReportControl>("IRuntimeIntraReportControl", 1,
                                                               "{25ED73F9-D800-49FB-A456-A05EBD2D60EF}", 0),
        Row<IReportEnumerator, IUnknown>("IReportEnumerator", 1, nullptr, 0),
        Row<IReportEnumerable, IUnknown>("IReportEnumerable", 2, "{858395FD-2E27-4AB6-83A9-D1EE165FD1AC}", 0),
        Row<IReportControlFactory, IUnknown>("IReportControlFactory", 2, "{42CF633B-A634-46C4-8004-D16F811B5B3A}", 0),
        Row<IReportControlProvider, IUnknown>("IReportControlProvider", 2, "{A310BF36-9ECD-48F7-B956-D090268F8C8A}", 2),
        Row<IReportContent, IUnknown>("IReportContent", 4, "{F0A2FB13-3CB3-403A-A323-32A223D3EB1D}", 0),
        Row<IReportDesigner, IUnknown>("IReportDesigner", 3, "{6112D9E2-946A-4465-AC2C-F8043ACAB90B}", 0),
        Row<IReportContentTarget, IUnknown>("IReportContentTarget", 1, "{62C4806D-A86A-4F98-A07B-3C0C01741F20}", 0),
        Row<IDesignReportContentTarget, IDesignComponent>("IDesignReportContentTarget", 0,
                                                          "{CBD51F88-560A-4B49-8A88-E764CECFD082}", 0),
        Row<IColumnWidthsProvider, IUnknown>("IColumnWidthsProvider", 2, "{302A641D-7B13-4A5F-B848-590073F19651}", 0),
    });
}

TEST(ReportIntf, PageTypesStandAsTheSystemNamesThem) {
    struct Case {
        TPageFormat format;
        const char* name;
        double width, height;
        int tag;
        TPageOrientation orientation;
    };
    // A landscape entry swaps the two sides and carries the negated tag of its portrait twin, 9
    // and -9 for A4. The custom entry has -1 for both sides and tag 0, so its size must not be
    // used as a real page.
    const Case cases[] = {
        {pfCustom, "Специальный", -1, -1, 0, poPortrait},
        {pfA5, "A5 148x210", 148, 210, 11, poPortrait},
        {pfA4, "A4 210x297", 210, 297, 9, poPortrait},
        {pfA4Landscape, "A4 развернутый 297x210", 297, 210, -9, poLandscape},
        {pfA3, "A3 297x420", 297, 420, 8, poPortrait},
        {pfA3Landscape, "A3 развернутый 420x297", 420, 297, -8, poLandscape},
    };
    for (const Case& c : cases) {
        // The format value is used directly as an index, so the order of PageTypes has to follow
        // the enumeration. Inserting a format into only one of them would shift the entries after
        // it.
        const TPageType& t = PageTypes[c.format];
        EXPECT_STREQ(t.Name, c.name);
        EXPECT_EQ(t.Width, c.width);
        EXPECT_EQ(t.Height, c.height);
        EXPECT_EQ(t.Tag, c.tag);
        EXPECT_EQ(t.Orientation, c.orientation);
    }
}

TEST(ReportIntf, GetPageFormatMatchesSizeAndOrientationExactly) {
    struct Case {
        double width, height;
        TPageOrientation orientation;
        TPageFormat expected;
    };
    // Size and orientation must agree with the same entry: 210x297 marked as landscape is custom
    // even though the size alone is A4. There is no tolerance either, as 210.01 already falls out.
    const Case cases[] = {
        {210, 297, poPortrait, pfA4},        {210, 297, poLandscape, pfCustom}, {297, 210, poLandscape, pfA4Landscape},
        {297, 210, poPortrait, pfCustom},    {148, 210, poPortrait, pfA5},      {420, 297, poLandscape, pfA3Landscape},
        {210.01, 297, poPortrait, pfCustom}, {-1, -1, poPortrait, pfCustom},
    };
    for (const Case& c : cases) {
        TPageMetrics m;
        m.size = {c.width, c.height};
        m.orientation = c.orientation;
        EXPECT_EQ(GetPageFormat(m), c.expected) << c.width << "x" << c.height << " " << c.orientation;
    }
}

TEST(ReportIntf, SetPageFormatSetsSizeAndOrientationButNotForCustom) {
    TPageMetrics m;
    // The margins are given distinct values so that a write to them would show, the fourth being
    // the bottom one.
    m.size = {100, 50};
    m.margins = {1, 2, 3, 4};
    SetPageFormat(pfA3Landscape, m);
    EXPECT_EQ(m.size.width, 420);
    EXPECT_EQ(m.size.height, 297);
    EXPECT_EQ(m.orientation, poLandscape);
    EXPECT_EQ(m.margins.bottom, 4);
    // The table entry for custom holds -1 by -1. Copying it would destroy the page size, so this
    // call has to leave 420x297 and the orientation as they are.
    SetPageFormat(pfCustom, m);
    EXPECT_EQ(m.size.width, 420);
    EXPECT_EQ(m.orientation, poLandscape);
    // Going from landscape to a portrait format has to reset the orientation too. Otherwise
    // 148x210 would still be marked landscape and GetPageFormat would answer custom.
    SetPageFormat(pfA5, m);
    EXPECT_EQ(GetPageFormat(m), pfA5);
}

TEST(ReportIntf, MixBorderInfoKeepsWhatBothAgreeOn) {
    // The values stand in the order of the three enable flags (outer, inner horizontal, inner
    // vertical), then the outer line mask, then the two inner lines.
    TReportControlBorderInfo info{true, true, true, 0b0111, true, false};
    const TReportControlBorderInfo other{true, false, true, 0b1101, true, true};
    // Outer lines survive where both masks have them: 0111 and 1101 give 0101. An enable flag
    // needs both sides as well, so the horizontal one drops to false.
    MixBorderInfo(info, other);
    EXPECT_TRUE(info.enable_outer);
    EXPECT_FALSE(info.enable_inner_horz);
    EXPECT_TRUE(info.enable_inner_vert);
    EXPECT_EQ(info.outer, 0b0101u);
    EXPECT_TRUE(info.inner_horz);  // no longer enabled: its value is left alone
    EXPECT_FALSE(info.inner_vert);

    // With the outer part disabled, its mask stays 0011 although the other side has no lines at
    // all. The inner parts are enabled on both sides and are still combined, so each part is
    // decided on its own.
    TReportControlBorderInfo disabled{false, true, true, 0b0011, true, true};
    MixBorderInfo(disabled, {true, true, true, 0, false, true});
    EXPECT_EQ(disabled.outer, 0b0011u);
    EXPECT_FALSE(disabled.inner_horz);
    EXPECT_TRUE(disabled.inner_vert);
}

TEST(ReportIntf, ResultBorderInfoAppliesAnEdit) {
    struct Case {
        TReportControlBorderInfo info, added, removed;
        TBorderLines outer;
        bool horz, vert;
    };
    // Added lines go in first and removed ones come out after: 0011 with 0100 added is 0111, and
    // taking away 0001 leaves 0110. The order matters when an inner line is named by both, as in
    // the third case, where removal wins. The enable flags of added and removed are false
    // throughout, which shows that only those of the edited border count.
    const Case cases[] = {
        // Lines added and removed on the outer border.
        {{true, true, true, 0b0011, false, false},
         {false, false, false, 0b0100, false, false},
         {false, false, false, 0b0001, false, false},
         0b0110,
         false,
         false},
        // Inner lines set by added, cleared by removed, kept when neither names them.
        {{true, true, true, 0, false, true},
         {false, false, false, 0, true, false},
         {false, false, false, 0, false, false},
         0,
         true,
         true},
        {{true, true, true, 0, true, true},
         {false, false, false, 0, true, false},
         {false, false, false, 0, true, true},
         0,
         false,
         false},
        // Parts not enabled stay as they were.
        {{false, false, false, 0b0001, true, false},
         {false, false, false, 0b1000, false, true},
         {false, false, false, 0b0001, true, false},
         0b0001,
         true,
         false},
    };
    for (const Case& c : cases) {
        // ResultBorderInfo changes its first argument, so it gets a copy and the case stays
        // constant.
        TReportControlBorderInfo info = c.info;
        ResultBorderInfo(info, c.added, c.removed);
        EXPECT_EQ(info.outer, c.outer);
        EXPECT_EQ(info.inner_horz, c.horz);
        EXPECT_EQ(info.inner_vert, c.vert);
    }
}

TEST(ReportIntf, ExportFormatsKeepTheirFoldersAndExtensions) {
    struct Case {
        TFilterType format;
        const char *folder, *ext;
    };
    // Folder and extension do not identify a format: ftPDF and ftServerPDF share both, ftDefault
    // and ftWordHtml do too, and ftRTF is saved as .doc. ftKivDoc has an empty extension, not a
    // null one, so it can be appended like the others.
    const Case cases[] = {
        {ftDefault, "DOC_DOCS", ".doc"},    {ftWordHtml, "DOC_DOCS", ".doc"},  {ftExcelHtml, "XLS_DOCS", ".xls"},
        {ftHtml, "HTML_DOCS", ".htm"},      {ftRTF, "RTF_DOCS", ".doc"},       {ftExcelBif, "XLS_BIF_DOCS", ".xls"},
        {ftPDF, "PDF_DOCS", ".pdf"},        {ftKivDoc, "KIV_DOCS", ""},        {ftText, "TEXT_DOCS", ".txt"},
        {ftWordDocx, "DOCX_DOCS", ".docx"}, {ftXLSX, "XLSX_DOCS", ".xlsx"},    {ftODT, "ODT_DOCS", ".odt"},
        {ftODS, "ODS_DOCS", ".ods"},        {ftServerPDF, "PDF_DOCS", ".pdf"},
    };
    for (const Case& c : cases) {
        // As with the page types, the enumeration value is the index into the table. The texts are
        // compared by content, not by pointer.
        EXPECT_STREQ(ReportExportDescs[c.format].folder, c.folder);
        EXPECT_STREQ(ReportExportDescs[c.format].fileExt, c.ext);
    }
}

TEST(ReportIntf, GetValidFileNameDropsTrailingBlanksAndReplacesForbiddenCharacters) {
    // Nine forbidden characters give nine underscores, one for one, so a name keeps its length
    // apart from the trailing blanks. Leading and inner blanks stay. A name made only of blanks
    // becomes empty, which a caller has to expect.
    const std::pair<std::string, std::string> cases[] = {
        {"Отчет   ", "Отчет"}, {"a:b?c", "a_b_c"}, {" lead", " lead"}, {"\"*/:<>?\\|", "_________"},
        {"x y ", "x y"},       {"   ", ""},        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(GetValidFileName(in), out) << in;
}

// A format object as the format units make them: plain, number or date.
class FormatDouble : public TImplements<TInterfacedObject, IFormat> {
public:
    explicit FormatDouble(int32_t id) : id_(id) {}
    int32_t GetID() override { return id_; }
    // Both derived doubles inherit this 3, yet the cell tests expect type 2 for the number format
    // and 4 for the date format. That difference proves that the cell goes by the interface an
    // object supports before it asks for the data type.
    int32_t GetDataType() override { return 3; }
    void FormatValue(const QVariant&, std::string& text) override { text.clear(); }
    void GetName(std::string& name) override { name.clear(); }
    void ParseValue(const std::string&, QVariant&) override {}
    bool IsValidText(const std::string&) override { return false; }
    void GetEditMask(std::string& mask) override { mask.clear(); }

private:
    int32_t id_;
};
class NumberFormatDouble : public TImplements<FormatDouble, INumberFormat> {
public:
    using TImplements::TImplements;
    // The settings are plain storage with public fields, so a test can prepare them directly and
    // read back what the cell set through the interface.
    int32_t GetScale() override { return scale; }
    void SetScale(int32_t v) override { scale = v; }
    bool GetKeepTailZero() override { return keep; }
    void SetKeepTailZero(bool v) override { keep = v; }
    bool GetSeparateThousand() override { return thousands; }
    void SetSeparateThousand(bool v) override { thousands = v; }
    int32_t scale = 0;
    bool keep = false, thousands = false;
};
class DateFormatDouble : public TImplements<FormatDouble, IDateFormat> {
public:
    using TImplements::TImplements;
    // Nothing is converted here, since the cell tests only need an object that answers to
    // IDateFormat.
    bool TextToDate(const std::string&, double&) override { return false; }
    void DateToValue(double, QVariant&) override {}
};
class ManagerDouble : public TImplements<TInterfacedObject, IFormatManager> {
public:
    void CreateFormatFromParams(ComPtr<IFormat>& format, const std::vector<uint8_t>&) override { format = nullptr; }
    // Records the arguments and counts the calls, then makes a number format for data type 2 and a
    // plain one for any other type.
    void CreateFormat(int32_t id, ComPtr<IFormat>& format, int32_t options, int32_t dataType) override {
        ++made;
        lastId = id, lastOptions = options, lastType = dataType;
        if (dataType == 2)
            format = ComPtr<IFormat>(new NumberFormatDouble(id));
        else
            format = ComPtr<IFormat>(new FormatDouble(id));
    }
    // The recorded values start at -1, so an argument of 0 can be told from a call that never
    // happened.
    int made = 0, lastId = -1, lastOptions = -1, lastType = -1;
};

TEST(CellFormat, SpansAreAtLeastOneAndMarginsAreStored) {
    // Spans and margins need no format, so the cell works without a manager here.
    TCellFormat cell(nullptr);
    // Zero and negative spans are raised to 1, so code that walks a table by span moves on by at
    // least one cell.
    for (const auto& [given, stored] : {std::pair{0, 1}, {-5, 1}, {1, 1}, {3, 3}}) {
        cell.SetColSpan(given);
        cell.SetRowSpan(given);
        EXPECT_EQ(cell.GetColSpan(), stored);
        EXPECT_EQ(cell.GetRowSpan(), stored);
    }
    cell.SetLeftMargin(1.5);
    cell.SetTopMargin(2.5);
    cell.SetRightMargin(3.5);
    cell.SetBottomMargin(4.5);
    // Margins are read partly through Params and partly through the getters, which shows that both
    // look at the same stored values.
    EXPECT_EQ(cell.Params().margins.left, 1.5);
    EXPECT_EQ(cell.GetTopMargin(), 2.5);
    EXPECT_EQ(cell.GetRightMargin(), 3.5);
    EXPECT_EQ(cell.Params().margins.bottom, 4.5);
}

TEST(CellFormat, GetFormatMakesANumberFormatOnceWithTheParamsSettings) {
    // The test keeps its own reference to the manager so that it can read the counters after the
    // cell has used it.
    ComPtr<ManagerDouble> manager(new ManagerDouble);
    TCellFormat cell(manager);
    // The order is id, scale, keep tail zero, separate thousand, fractional part.
    cell.Params().format = {12, 3, true, true, false};
    cell.Params().data_type = 2;
    const ComPtr<IFormat> format = cell.GetFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(manager->lastId, 12);
    // The options are 0 although two flags are set in the parameters. The cell passes on the scale
    // and flags through the INumberFormat setters after the object is made.
    EXPECT_EQ(manager->lastOptions, 0);
    EXPECT_EQ(manager->lastType, 2);
    const ComPtr<INumberFormat> number = format.As<INumberFormat>();
    ASSERT_TRUE(number);
    EXPECT_EQ(number->GetScale(), 3);
    EXPECT_TRUE(number->GetKeepTailZero());
    EXPECT_TRUE(number->GetSeparateThousand());
    // The second call returns the same object and the manager is not asked again, so the counter
    // stays at 1. The format is made on first use and then kept.
    EXPECT_EQ(cell.GetFormat(), format);
    EXPECT_EQ(manager->made, 1);
}

TEST(CellFormat, SetFormatTakesIdTypeAndNumberSettings) {
    ComPtr<NumberFormatDouble> number(new NumberFormatDouble(7));
    number->scale = 4;
    number->thousands = true;
    ComPtr<DateFormatDouble> date(new DateFormatDouble(8));
    ComPtr<FormatDouble> plain(new FormatDouble(9));

    TCellFormat cell(nullptr);
    // Every flag starts as true so that one which SetFormat leaves untouched would be noticed
    // below.
    cell.Params().format = {1, 2, true, true, true};
    cell.SetFormat(static_cast<INumberFormat*>(number.Get()));
    EXPECT_EQ(cell.Params().format.id, 7);
    EXPECT_EQ(cell.Params().format.scale, 4);
    EXPECT_FALSE(cell.Params().format.keep_tail_zero);
    EXPECT_TRUE(cell.Params().format.separate_thousand);
    // INumberFormat as used here supplies scale, tail zero and thousands, but no fractional part,
    // so that flag is cleared instead of keeping its old value.
    EXPECT_FALSE(cell.Params().format.fractional_part);
    EXPECT_EQ(cell.Params().data_type, 2);
    // The object was handed over through INumberFormat and comes back through IFormat as the very
    // same object. It is kept, not rebuilt, which also works with no manager.
    EXPECT_EQ(cell.GetFormat().Get(), static_cast<IFormat*>(number.Get()));

    cell.SetFormat(static_cast<IDateFormat*>(date.Get()));
    EXPECT_EQ(cell.Params().format.id, 8);
    // A format without number settings resets the scale, so the 4 from the number format does not
    // linger.
    EXPECT_EQ(cell.Params().format.scale, 0);
    EXPECT_EQ(cell.Params().data_type, 4);

    cell.SetFormat(static_cast<IFormat*>(plain.Get()));
    EXPECT_EQ(cell.Params().format.id, 9);
    // With neither a number nor a date interface, the type is taken from the object's own
    // GetDataType.
    EXPECT_EQ(cell.Params().data_type, 3);

    // An object that is no format changes nothing.
    ComPtr<TInterfacedObject> other(new TInterfacedObject);
    cell.SetFormat(other.Get());
    EXPECT_EQ(cell.Params().format.id, 9);
    EXPECT_EQ(cell.Params().data_type, 3);

    // The scale is set by hand first, since it was already 0 and a reset would not show.
    cell.Params().format.scale = 5;
    // A null format clears the id, the number settings and the kept object, but not the data type,
    // which still describes the value in the cell.
    cell.SetFormat(nullptr);
    EXPECT_EQ(cell.Params().format.id, 0);
    EXPECT_EQ(cell.Params().format.scale, 0);
    EXPECT_EQ(cell.Params().data_type, 3);
    EXPECT_FALSE(cell.GetFormat());
}

}  // namespace
}  // namespace kiv
