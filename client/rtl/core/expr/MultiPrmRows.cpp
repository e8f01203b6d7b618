/*
 * Builds the editable rows of a value list from the offered and the current values, changes them,
 * and turns them back into a result. RowsFromValues comes first, pasting and trimming then work on
 * the caller's vector in place, and ResultOfRows reads it at the end. Several rules turn on blank
 * rows: one blank value may stay in the result, a second one at the end is dropped.
 */
#include "rtl/core/expr/MultiPrmRows.h"

#include <algorithm>

#include "rtl/core/params/VarKinds.h"

namespace kiv {

namespace {

// The text a value is matched by; empty for unassigned and Null.
QString TextOf(const QVariant& value) {
    const TVarKind kind = VarKind(value);
    // Unassigned, Null and the empty text come out the same here, so RowsFromValues matches any of
    // them with another.
    if (kind == TVarKind::Empty || kind == TVarKind::Null) return {};
    return value.toString();
}

}  // namespace

bool IsBlankValue(const QVariant& value) {
    const TVarKind kind = VarKind(value);
    return kind == TVarKind::Empty || kind == TVarKind::Null || (kind == TVarKind::String && VarText(value).empty());
}

TOptionalVariants RowsFromValues(const QVariant& current, const QVariantList& offered) {
    TOptionalVariants rows;
    for (const QVariant& v : offered) rows.push_back({v, v, true});
    // A single value becomes a list of one, so a Null current value also claims a row or adds one.
    const QVariantList chosen = VarKind(current) == TVarKind::Array ? VarArrayItems(current) : QVariantList{current};
    for (const QVariant& v : chosen) {
        const QString text = TextOf(v);
        // A row already claimed is passed over, so repeated values keep their count: 5 offered and
        // 5, 5 current give two used rows.
        auto same = std::find_if(rows.begin(), rows.end(),
                                 [&](const TOptionalVariant& r) { return r.unused && TextOf(r.value) == text; });
        if (same != rows.end())
            same->unused = false;
        else
            rows.push_back({v, v, false});
    }
    return rows;
}

bool LastIsOtherNull(const TOptionalVariants& rows) {
    if (rows.size() < 2 || !IsBlankValue(rows.back().value)) return false;
    return std::any_of(rows.begin(), rows.end() - 1, [](const TOptionalVariant& r) { return IsBlankValue(r.value); });
}

void ResultOfRows(TOptionalVariants rows, QVariant& value, QVariantList& allValues) {
    if (rows.size() <= 1) {
        value = rows.empty() || rows.front().unused ? VarNull() : rows.front().value;
        return;
    }
    // The row count was tested before this drop, so two blank rows give an array of one blank
    // value, not a plain value.
    if (LastIsOtherNull(rows)) rows.pop_back();
    QVariantList all, used;
    for (const TOptionalVariant& r : rows) {
        all.push_back(r.value);
        if (!r.unused) used.push_back(r.value);
    }
    allValues = all;
    value = QVariant(used);
}

void TrimTrailingRows(TOptionalVariants& rows, int32_t dataType) {
    const auto trimFrom = [&rows](auto blank) {
        auto first = std::find_if(rows.begin(), rows.end(), blank);
        if (first == rows.end()) return;
        // Keeps everything up to the first blank row: "a", "", "b", "" has it at index 1, keep is
        // 2, and popping stops at "b" with three rows left.
        const size_t keep = static_cast<size_t>(first - rows.begin()) + 1;
        while (rows.size() > keep && blank(rows.back())) rows.pop_back();
    };
    if (dataType == 3) trimFrom([](const TOptionalVariant& r) { return TextOf(r.value).isEmpty(); });
    trimFrom([](const TOptionalVariant& r) { return VarIsNull(r.value) || VarIsEmpty(r.value); });
}

std::vector<size_t> PasteValues(TOptionalVariants& rows, const QVariantList& values) {
    std::vector<size_t> taken;
    for (const QVariant& v : values) {
        // A blank value put into the only row leaves it blank, so the next value overwrites it and
        // index 0 is answered twice.
        if (rows.size() == 1 && IsBlankValue(rows.front().value)) {
            rows.front() = {v, v, false};
            taken.push_back(0);
            continue;
        }
        rows.push_back({v, v, false});
        taken.push_back(rows.size() - 1);
    }
    return taken;
}

std::string FloatTextToConvert(const std::string& typed) {
    const size_t start = typed.find_first_not_of('.');
    if (start == std::string::npos) return typed;
    const std::string rest = typed.substr(start);
    const size_t first = rest.find('.');
    const size_t second = first == std::string::npos ? first : rest.find('.', first + 1);
    return second == std::string::npos ? typed : rest.substr(0, second);
}

bool AllRowsHoldValues(const TOptionalVariants& rows) {
    return std::none_of(rows.begin(), rows.end(), [](const TOptionalVariant& r) { return IsBlankValue(r.value); });
}

QVariant ToggledBoolean(const QVariant& value) {
    if (IsBlankValue(value)) return QVariant(1);
    return QVariant(VarNumber(value) > 0 ? 0 : 1);
}

TRect PlaceValueList(const TRect& place, const TRect& workArea, int32_t minWidth, int32_t minHeight, int32_t height) {
    TRect r;
    // Too little room to the right moves the left edge back: with a right limit of 1000, a minimum
    // of 200 and place.Left 900 the window starts at 800.
    r.Left = workArea.Right - place.Left < minWidth ? workArea.Right - minWidth : std::max(place.Left, workArea.Left);
    r.Right = std::min(place.Right, workArea.Right);
    if (workArea.Bottom - place.Bottom < minHeight) {
        height = std::min(height, place.Top - workArea.Top);
        r.Bottom = place.Top;
        r.Top = place.Top - height;
    } else {
        r.Top = place.Bottom;
        r.Bottom = place.Bottom + height;
    }
    return r;
}

int32_t ValueListClientHeight(int32_t rowHeight, int32_t lineWidth, int32_t rows, int32_t panelHeight,
                              int32_t desktopHeight) {
    return std::min((rowHeight + lineWidth) * rows + panelHeight + 12, desktopHeight * 2 / 3);
}

}  // namespace kiv
