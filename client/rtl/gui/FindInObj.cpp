/*
 * Looks through an object's properties in sorted order for the next one whose value matches a
 * text. The text is parsed up front as an integer, a 64-bit integer and a floating number, and
 * each property is then compared by its own kind. The caller passes the start position in index
 * and gets the position of the hit back in it.
 */
#include "rtl/gui/FindInObj.h"

#include <QLocale>
#include <QString>
#include <charconv>

#include "rtl/core/CoreObjects.h"
#include "rtl/intf/design_intf.h"
#include "rtl/tools/ZvTypInfo.h"

namespace kiv {

namespace {

constexpr uint32_t kHiddenProperty = 1;

// Takes the whole text or nothing: "12" and "+12" parse, while "12a", an empty text and a lone "+"
// fail. std::from_chars rejects a leading plus, so it is stepped over first.
template <class T>
bool ParseInteger(const std::string& text, T& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [p, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && p == end;
}

bool IsTextKind(TTypeKind kind) {
    return kind == tkString || kind == tkLString || kind == tkWString || kind == tkUString || kind == tkChar ||
           kind == tkWChar;
}

}  // namespace

// The scan includes index itself, so a caller that wants the next hit passes one past the last.
// Without a match index keeps its value and the result is empty.
std::string FindObjectProp(QObject* obj, const std::string& text, int32_t& index) {
    if (!obj) return {};
    int32_t asInt = 0;
    int64_t asInt64 = 0;
    const bool isInt = ParseInteger(text, asInt);
    // 3000000000 overflows the 32-bit parse but still passes this one, so it can match tkInt64
    // properties only among the integer kinds.
    const bool isInt64 = isInt ? (asInt64 = asInt, true) : ParseInteger(text, asInt64);
    bool isFloat = false;
    const double asFloat = QLocale().toDouble(QString::fromStdString(text).trimmed(), &isFloat);
    const QString needle = QString::fromStdString(text);
    ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(obj);

    TPropList props = GetPropList(obj);
    // index counts positions in the sorted list, so the order has to be the same on each call.
    SortPropList(props);
    for (int32_t i = std::max<int32_t>(index, 0); i < static_cast<int32_t>(props.size()); ++i) {
        const TPropInfo& info = props[static_cast<size_t>(i)];
        const bool fits = IsTextKind(info.Kind) || (info.Kind == tkInteger && isInt) ||
                          (info.Kind == tkInt64 && isInt64) || (info.Kind == tkFloat && isFloat);
        if (!fits) continue;
        const std::string name = info.Name();
        // An object without IInspectable has no property filtered out as hidden.
        if (inspectable) {
            TPropOptions options;
            inspectable->GetPropOptions(name, options);
            if (options.flags & kHiddenProperty) continue;
        }
        bool match = false;
        switch (info.Kind) {
            case tkInteger: match = GetOrdProp(obj, info) == asInt; break;
            case tkInt64: match = GetInt64Prop(obj, name) == asInt64; break;
            case tkFloat: match = GetFloatProp(obj, info) == asFloat; break;
            default: match = QString::fromStdString(GetStrProp(obj, info)).contains(needle, Qt::CaseInsensitive);
        }
        if (match) {
            index = i;
            return name;
        }
    }
    return {};
}

}  // namespace kiv
