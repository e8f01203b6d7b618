/*
 * Supplies the lookup tables and small operations shared by report code: standard page sizes,
 * export folders and extensions, border merging, file name cleaning and the cell format. The
 * tables are indexed directly by enum value, so their row order has to follow the enums. Border
 * edits work on a caller's structure in place, while a cell format keeps its plain parameters and
 * a lazily made format object side by side.
 */
#include "rtl/intf/documents/report_intf.h"

#include <cstring>

namespace kiv {

// Row order is that of TPageFormat, since both page functions convert between index and enum
// without a search key.
const TPageType PageTypes[kPageFormatCount] = {
    {"Специальный", -1, -1, 0, poPortrait},  {"A5 148x210", 148, 210, 11, poPortrait},
    {"A4 210x297", 210, 297, 9, poPortrait}, {"A4 развернутый 297x210", 297, 210, -9, poLandscape},
    {"A3 297x420", 297, 420, 8, poPortrait}, {"A3 развернутый 420x297", 420, 297, -8, poLandscape},
};

const TReportExportDesc ReportExportDescs[kFilterTypeCount] = {
    {"DOC_DOCS", ".doc"},      // ftDefault
    {"DOC_DOCS", ".doc"},      // ftWordHtml
    {"XLS_DOCS", ".xls"},      // ftExcelHtml
    {"HTML_DOCS", ".htm"},     // ftHtml
    {"RTF_DOCS", ".doc"},      // ftRTF
    {"XLS_BIF_DOCS", ".xls"},  // ftExcelBif
    {"PDF_DOCS", ".pdf"},      // ftPDF
    {"KIV_DOCS", ""},          // ftKivDoc
    {"TEXT_DOCS", ".txt"},     // ftText
    {"DOCX_DOCS", ".docx"},    // ftWordDocx
    {"XLSX_DOCS", ".xlsx"},    // ftXLSX
    {"ODT_DOCS", ".odt"},      // ftODT
    {"ODS_DOCS", ".ods"},      // ftODS
    {"PDF_DOCS", ".pdf"},      // ftServerPDF
};

TPageFormat GetPageFormat(const TPageMetrics& metrics) {
    for (int f = 0; f < kPageFormatCount; ++f) {
        const TPageType& type = PageTypes[f];
        // The doubles are compared exactly and margins are ignored: 210 by 297 in portrait gives
        // pfA4, but the same size marked landscape falls through to pfCustom.
        if (type.Width == metrics.size.width && type.Height == metrics.size.height &&
            type.Orientation == metrics.orientation)
            return static_cast<TPageFormat>(f);
    }
    return pfCustom;
}

void SetPageFormat(TPageFormat format, TPageMetrics& metrics) {
    if (format == pfCustom || format < 0 || format >= kPageFormatCount) return;
    const TPageType& type = PageTypes[format];
    metrics.size.width = type.Width;
    metrics.size.height = type.Height;
    metrics.orientation = type.Orientation;
}

void MixBorderInfo(TReportControlBorderInfo& info, const TReportControlBorderInfo& other) {
    // The enable flags are merged first because they decide below whether a value is merged at
    // all; a disabled part keeps its old value, which then has no meaning.
    info.enable_outer = info.enable_outer && other.enable_outer;
    info.enable_inner_horz = info.enable_inner_horz && other.enable_inner_horz;
    info.enable_inner_vert = info.enable_inner_vert && other.enable_inner_vert;
    if (info.enable_outer) info.outer &= other.outer;
    if (info.enable_inner_horz) info.inner_horz = info.inner_horz && other.inner_horz;
    if (info.enable_inner_vert) info.inner_vert = info.inner_vert && other.inner_vert;
}

void ResultBorderInfo(TReportControlBorderInfo& info, const TReportControlBorderInfo& added,
                      const TReportControlBorderInfo& removed) {
    // Removal wins over addition: outer 0b0011 with 0b0100 added and 0b0001 removed becomes
    // 0b0110.
    if (info.enable_outer) info.outer = (added.outer | info.outer) & ~removed.outer;
    // With neither flag set the line stays as it was; with both set it is switched off.
    if (info.enable_inner_horz && (added.inner_horz || removed.inner_horz))
        info.inner_horz = added.inner_horz && !removed.inner_horz;
    if (info.enable_inner_vert && (added.inner_vert || removed.inner_vert))
        info.inner_vert = added.inner_vert && !removed.inner_vert;
}

std::string GetValidFileName(const std::string& name) {
    // For an empty or all-blank name the search gives npos, and npos + 1 wraps to 0, so the result
    // is empty.
    std::string result = name.substr(0, name.find_last_not_of(' ') + 1);
    // strchr also finds the terminating zero of the list, hence the separate test that leaves zero
    // characters alone.
    for (char& c : result)
        if (std::strchr("\"*/:<>?\\|", c) != nullptr && c != '\0') c = '_';
    return result;
}

TCellFormat::TCellFormat(ComPtr<IFormatManager> formatManager) : formatManager_(std::move(formatManager)) {}

void TCellFormat::SetColSpan(int32_t value) { params_.colspan = value < 1 ? 1 : value; }

void TCellFormat::SetRowSpan(int32_t value) { params_.rowspan = value < 1 ? 1 : value; }

ComPtr<IFormat> TCellFormat::GetFormat() {
    // The object is made once and then reused, so later changes through Params() do not reach it.
    if (!format_ && formatManager_) {
        formatManager_->CreateFormat(params_.format.id, format_, 0, params_.data_type);
        if (ComPtr<INumberFormat> number = format_.As<INumberFormat>()) {
            number->SetScale(params_.format.scale);
            number->SetKeepTailZero(params_.format.keep_tail_zero);
            number->SetSeparateThousand(params_.format.separate_thousand);
        }
    }
    return format_;
}

void TCellFormat::SetFormat(IUnknown* value) {
    if (value == nullptr) {
        // Only the format parameters are reset; data_type keeps its value and goes into the next
        // CreateFormat call.
        params_.format = {};
        format_ = nullptr;
        return;
    }
    const ComPtr<IUnknown> object(value);
    ComPtr<IFormat> format = object.As<IFormat>();
    if (!format) return;
    // Clearing first keeps a previous number format's scale and separators from surviving under a
    // date format.
    params_.format = {};
    params_.format.id = format->GetID();
    params_.data_type = 3;
    if (ComPtr<INumberFormat> number = object.As<INumberFormat>()) {
        params_.format.scale = number->GetScale();
        params_.format.keep_tail_zero = number->GetKeepTailZero();
        params_.format.separate_thousand = number->GetSeparateThousand();
        params_.data_type = 2;
    } else if (object.As<IDateFormat>()) {
        params_.data_type = 4;
    }
    format_ = std::move(format);
}

}  // namespace kiv
