/*
 * Writes a filter tree as one SQLite expression with a ? for each constant and collects the values
 * to bind. Writer walks the tree, asks FilterColumns for each field's SQL and type, and lets
 * Prepare read each constant as text, number, date and boolean where it can. The expression may
 * call the kva_ functions, so RegisterFilterFunctions must have run on the connection before the
 * statement is prepared. Constants and columns share the same text, folding and number routines,
 * so both sides of a test agree. Values must be bound in the order their ? stand in the text.
 */
#include "agent/FilterSql.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "agent/TableMetadataWriter.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

// How a field is compared. It chooses the test in Typed and, between two fields, how the second
// one is converted.
enum class Kind { Text, Number, Date, Boolean };

// Several stored types share one way of comparing; kBigNumber goes with the texts. Any other type
// throws and names the last field id of the path, or 0 for an empty path.
Kind KindOf(int32_t type, const FilterField& f) {
    switch (type) {
        case fieldtype::kText:
        case fieldtype::kBigNumber:
        case fieldtype::kWideText: return Kind::Text;
        case fieldtype::kInteger:
        case fieldtype::kNumber:
        case fieldtype::kInterval:
        case fieldtype::kReference:
        case fieldtype::kNode: return Kind::Number;
        case fieldtype::kDateTime: return Kind::Date;
        case fieldtype::kBoolean: return Kind::Boolean;
        default:
            throw FilterError("поле " + std::to_string(f.path.empty() ? 0 : f.path.back()) +
                              " нельзя сравнивать в фильтре");
    }
}

// Codes of a constant's type, next to 4 for dates and 7 for booleans in Prepare. A constant of a
// type outside all of these gets an empty text there and so counts as null.
bool IsTextType(int32_t t) { return t == 3 || t == 12 || t == 13; }
bool IsNumberType(int32_t t) { return t == -1 || t == 1 || t == 2 || t == 5 || t == 6 || t == 10; }

// Drops control characters and blanks at both ends. The cast to unsigned matters: where char is
// signed, the bytes of a Cyrillic letter would be negative and be cut off as well.
std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// The client's reading of a number's text: digits, a point, signs and an exponent, nothing else.
bool ReadNumber(std::string_view text, double& value) {
    std::string t = Trimmed(text);
    std::string_view v = t;
    // from_chars does not accept a leading plus, so "+5" has to lose it first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    // from_chars would also read words such as "inf" and "nan"; this check keeps them out.
    for (const char c : v)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
    double d = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
    // The whole text must be used up: "1-2" passes the character check, but the reading stops
    // after the 1 and fails. On failure value keeps what it held.
    if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d)) return false;
    value = d;
    return true;
}

// The client's reading of a date-time's text: "d.m[.y]" (a year of one or two digits within 50
// years of this one, none this year's), "h:m[:s[.z]]", or both with a blank between.
bool ReadParts(std::string_view s, char sep, size_t maxDigits, std::vector<int>& parts) {
    parts.clear();
    while (true) {
        const size_t end = s.find(sep);
        const std::string_view part = s.substr(0, end);
        // An empty part fails, so "1..2" and a separator at the end are refused.
        if (part.empty() || part.size() > maxDigits) return false;
        int n = 0;
        const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        if (ec != std::errc() || p != part.data() + part.size()) return false;
        parts.push_back(n);
        if (end == std::string_view::npos) return true;
        s.remove_prefix(end + 1);
    }
}
// Gives the days since 1899-12-30: "30.12.1899" is 0 and "1.1.1900" is 2.
bool ReadDate(std::string_view s, double& day) {
    using namespace std::chrono;
    std::vector<int> parts;
    if (!ReadParts(s, '.', 4, parts) || parts.size() < 2 || parts.size() > 3) return false;
    const sys_days epoch = sys_days(year{1899} / December / std::chrono::day{30});
    // The current year decides missing and short years, so the same text can mean another date in
    // another year.
    const int thisYear =
        static_cast<int>(year_month_day{epoch + days{static_cast<int64_t>(std::floor(NowDays()))}}.year());
    int y = thisYear;
    if (parts.size() == 3) {
        y = parts[2];
        // The digits as written count, not the number: "05" is a short year, "005" is the year 5.
        // In 2025, "80" gives 2080, past 2075, and becomes 1980, while "70" stays 2070. In 2060,
        // "05" gives 2005, not after 2010, and becomes 2105.
        if (s.size() - s.rfind('.') - 1 <= 2) {
            y += thisYear / 100 * 100;
            if (y > thisYear + 50) y -= 100;
            if (y <= thisYear - 50) y += 100;
        }
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(parts[1])},
                              std::chrono::day{static_cast<unsigned>(parts[0])}};
    // ok() refuses days such as 30.2, and must come before the conversion to a day count.
    if (!date.ok() || y < 1) return false;
    day = static_cast<double>((sys_days(date) - epoch).count());
    return true;
}
// Gives a fraction of a day: "18:00" is 0.75. The digits after the point are a count of
// milliseconds, so ".5" is 5 ms.
bool ReadTime(std::string_view s, double& time) {
    int msec = 0;
    if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
        const std::string_view z = s.substr(dot + 1);
        if (z.empty() || z.size() > 3) return false;
        const auto [p, ec] = std::from_chars(z.data(), z.data() + z.size(), msec);
        if (ec != std::errc() || p != z.data() + z.size()) return false;
        s = s.substr(0, dot);
    }
    std::vector<int> parts;
    if (!ReadParts(s, ':', 2, parts) || parts.size() < 2 || parts.size() > 3) return false;
    const int h = parts[0], m = parts[1], sec = parts.size() == 3 ? parts[2] : 0;
    if (h > 23 || m > 59 || sec > 59) return false;
    time = ((h * 60.0 + m) * 60.0 + sec + msec / 1000.0) / 86400.0;
    return true;
}
bool ReadDateTime(std::string_view text, double& value) {
    const std::string t = Trimmed(text);
    const std::string_view v = t;
    if (v.empty()) return false;
    double day = 0, time = 0;
    const size_t blank = v.find(' ');
    if (blank == std::string_view::npos) {
        // The colon tells a time from a date. A point would not do, since a time may have one
        // before its milliseconds. A time alone belongs to day 0.
        if (v.find(':') != std::string_view::npos) {
            if (!ReadTime(v, time)) return false;
        } else if (!ReadDate(v, day)) {
            return false;
        }
    } else if (!ReadDate(v.substr(0, blank), day) || !ReadTime(Trimmed(v.substr(blank)), time)) {
        return false;
    }
    // Before day 0 the time counts away from zero: "29.12.1899 6:00" is day -1 and 0.25, together
    // -1.25. FilterDateText reads such a number back the same way.
    value = day < 0 ? day - time : day + time;
    return true;
}

// The word rule of booleans: the first word the folded text begins (or is) decides.
bool ReadBooleanWord(const std::string& text, bool& value) {
    static const std::pair<const char*, bool> words[] = {{"да", true},   {"true", true},   {"1", true},  {"yes", true},
                                                         {"нет", false}, {"false", false}, {"0", false}, {"no", false}};
    const std::string folded = FilterFold(text);
    for (const auto& [word, meaning] : words) {
        // The word must start with the text, not the reverse: "ye" means yes, "yess" means
        // nothing. An empty text would match the first word, but Prepare marks it null and Single
        // does not come to its boolean.
        if (std::string_view(word).starts_with(folded)) {
            value = meaning;
            return true;
        }
    }
    return false;
}

// The period [lo, hi) a date denotes under a period range.
void Period(double v, int32_t range, double& lo, double& hi) {
    using namespace std::chrono;
    // Such a value has no period. The caller sees it by testing lo for NaN.
    if (!std::isfinite(v) || std::fabs(v) > 3e6) {
        lo = hi = std::nan("");
        return;
    }
    const double whole = std::floor(v);
    if (range == filterrange::kDay) {
        lo = whole;
        hi = whole + 1;
        return;
    }
    const sys_days epoch = sys_days(year{1899} / December / std::chrono::day{30});
    const year_month_day ymd{epoch + days{static_cast<int64_t>(whole)}};
    // The year is the starting case, which month and quarter replace. For 45000 (2023-03-15) the
    // year is [44927, 45292), the quarter [44927, 45017) and the month [44986, 45017).
    year_month_day first = ymd.year() / January / std::chrono::day{1};
    months length{12};
    if (range == filterrange::kMonth) {
        first = ymd.year() / ymd.month() / std::chrono::day{1};
        length = months{1};
    } else if (range == filterrange::kQuarter) {
        // The division finds the first month of the quarter: May gives (5 - 1) / 3 * 3 + 1 = 4,
        // April.
        first = ymd.year() / month{(static_cast<unsigned>(ymd.month()) - 1) / 3 * 3 + 1} / std::chrono::day{1};
        length = months{3};
    }
    lo = static_cast<double>((sys_days(first) - epoch).count());
    hi = static_cast<double>((sys_days(first + length) - epoch).count());
}

// One constant value as the client prepares it for its comparisons.
struct Value {
    std::string text, folded;
    bool null = false;
    // When a flag is false its reading was not possible and holds a default; the typed tests look
    // at the flag first.
    bool canNumber = false, canDate = false, canBoolean = false;
    double number = 0, date = 0;
    bool boolean = false;
};

// Gives each value all readings its constant type allows; the field's kind picks one of them
// later.
std::vector<Value> Prepare(const FilterConstant& c, int32_t fieldType) {
    std::vector<Value> out;
    for (const FilterValue& fv : c.values) {
        Value v;
        // A null value keeps an empty text, which is what marks it as null below.
        if (!fv.null) {
            if (IsTextType(c.type))
                v.text = fv.text;
            else if (c.type == 7)
                v.text = fv.number != 0 ? "-1" : "0";
            else if (c.type == 4)
                v.text = FilterDateText(fv.number);
            else if (IsNumberType(c.type))
                v.text = FilterNumberText(fv.number);
            // For these two field types "1 000" becomes "1000". It has to happen before
            // ReadNumber, which refuses inner blanks.
            if (fieldType == 1 || fieldType == 2) std::erase(v.text, ' ');
        }
        // An empty text and a single blank count as null too, so comparing with them asks whether
        // the field is empty.
        v.null = v.text.empty() || v.text == " ";
        // A text is tried in all three ways: "1.2" is the number 1.2 and also 1 February of the
        // current year. The other constant types get their own reading alone, so a number constant
        // matches no date field on equality.
        if (IsTextType(c.type)) {
            v.canNumber = ReadNumber(v.text, v.number);
            v.canDate = ReadDateTime(v.text, v.date);
            v.canBoolean = ReadBooleanWord(v.text, v.boolean);
        } else if (c.type == 4) {
            v.canDate = true;
            v.date = fv.number;
        } else if (c.type == 7) {
            v.canBoolean = true;
            v.boolean = fv.number != 0;
        } else if (IsNumberType(c.type)) {
            v.canNumber = true;
            v.number = fv.number;
        }
        v.folded = FilterFold(v.text);
        out.push_back(std::move(v));
    }
    // Nulls among several values: all null keeps one, some null are dropped.
    if (out.size() > 1) {
        // Afterwards a list of two or more values holds no null; InList relies on that.
        size_t nulls = 0;
        for (const Value& v : out) nulls += v.null ? 1 : 0;
        if (nulls == out.size())
            out.resize(1);
        else if (nulls > 0)
            std::erase_if(out, [](const Value& v) { return v.null; });
    }
    return out;
}

// Joins terms with a connector as a balanced tree, so that thousands of values stay within
// SQLite's depth of expressions.
std::string Joined(const std::vector<std::string>& terms, size_t from, size_t to, const char* connector) {
    // Needs at least one term; the overload below answers for an empty list.
    if (to - from == 1) return terms[from];
    // Halving keeps the depth small, about 10 levels for 1000 terms, and leaves the terms in their
    // order, so their bound values still match.
    const size_t mid = from + (to - from) / 2;
    return "(" + Joined(terms, from, mid, connector) + connector + Joined(terms, mid, to, connector) + ")";
}
std::string Joined(const std::vector<std::string>& terms, const char* connector, const char* none) {
    return terms.empty() ? none : Joined(terms, 0, terms.size(), connector);
}

// Each method returns SQL and appends the values for its ? as it goes. A piece of SQL that has
// bound values must therefore be used exactly once, and in the order it was made.
class Writer {
public:
    Writer(FilterColumns& columns, std::vector<Cell>& values) : columns_(columns), values_(values) {}

    std::string Node(const FilterNode& n) {
        switch (n.kind) {
            case FilterNode::True: return "1";
            case FilterNode::False: return "0";
            case FilterNode::Not: return "(NOT " + Node(*n.left) + ")";
            case FilterNode::And:
            case FilterNode::Or: {
                // A chain of one connector as one balanced expression, so that a thousand
                // conditions stay within SQLite's depth of expressions; its values are bound in
                // the order their ? stand, left to right.
                std::vector<const FilterNode*> operands;
                // Follows the left side while the connector stays the same. For ((a AND b) AND c)
                // it collects c, b, a, and the reverse loop writes a, b, c. Nothing is written
                // while collecting, because writing binds values.
                const FilterNode* at = &n;
                for (; at->kind == n.kind; at = at->left.get()) operands.push_back(at->right.get());
                operands.push_back(at);
                std::vector<std::string> terms;
                for (auto it = operands.rbegin(); it != operands.rend(); ++it) terms.push_back(Node(**it));
                return Joined(terms, n.kind == FilterNode::And ? " AND " : " OR ", "1");
            }
            case FilterNode::Compare: return Compare(n);
            case FilterNode::FieldCompare: return FieldCompare(n);
        }
        return "0";
    }

private:
    // Call it in the order the ? will stand in the final text. Two calls in one expression joined
    // by + have no fixed order, so one of them needs a statement of its own.
    std::string Bind(Cell v) {
        values_.push_back(std::move(v));
        return "?";
    }
    std::string BindText(const std::string& s) { return Bind(Cell::Utf8(s)); }
    std::string BindNumber(double d) { return Bind(Cell::Number(d)); }

    // A column as FilterColumns names it. The sql is repeated several times within one test.
    struct Field {
        std::string sql;
        int32_t type;
        Kind kind;
        // A text field is empty when it is NULL or ''. The plain IS NULL needs no brackets, since
        // NOT, AND and OR bind looser in SQLite.
        std::string Empty() const {
            return kind == Kind::Text ? "(" + sql + " IS NULL OR " + sql + " = '')" : sql + " IS NULL";
        }
        // The field's text as the client's text tests read it.
        std::string Text() const {
            // Other kinds go through kva_text, which formats a column value with the routines
            // Prepare uses for constants, so the two texts are comparable.
            if (kind == Kind::Text) return sql;
            return "kva_text(" + sql + ", " + std::to_string(type) + ")";
        }
    };
    // Throws FilterError through KindOf when the column's type cannot be compared.
    Field Resolve(const FilterField& f) {
        const FilterColumn c = columns_.Column(f);
        return {c.sql, c.type, KindOf(c.type, f)};
    }

    // The text test of a (non-empty) text with the value's text.
    std::string TextTest(int32_t op, bool caseless, const std::string& text, const Value& v) {
        // Both sides are folded by FilterFold: the column at query time through kva_fold, the
        // value beforehand in Prepare.
        const std::string f = caseless ? "kva_fold(" + text + ")" : text;
        const std::string& value = caseless ? v.folded : v.text;
        switch (op) {
            // instr gives a position from 1, or 0 when nothing is found. Unlike LIKE it has no
            // wildcards, so % and _ in a value are ordinary characters.
            case filterop::kLike: return "(instr(" + f + ", " + BindText(value) + ") > 0)";
            case filterop::kStartWith:
                // instr finds an empty text at position 1, so without this line an empty value
                // would start every text.
                if (!caseless && value.empty()) return "0";
                return "(instr(" + f + ", " + BindText(value) + ") = 1)";
            case filterop::kLess: return "(" + f + " < " + BindText(value) + ")";
            case filterop::kMore: return "(" + f + " > " + BindText(value) + ")";
            default: return "(" + f + " = " + BindText(value) + ")";
        }
    }

    // Order and equality; starts-with is no test of a number or a boolean (the caller binds no
    // value for one).
    std::string Ordered(int32_t op, const std::string& f, const std::string& bound) {
        switch (op) {
            case filterop::kLess: return "(" + f + " < " + bound + ")";
            case filterop::kMore: return "(" + f + " > " + bound + ")";
            case filterop::kEqual:
            // Contains has no meaning of its own here and is read as equality.
            case filterop::kLike: return "(" + f + " = " + bound + ")";
            default: return "0";
        }
    }

    // The typed test of a field that is not empty.
    std::string Typed(const Field& field, int32_t op, int32_t range, const Value& v) {
        // Contains and starts-with look at the written form of a number or date, so 1234 contains
        // "23". Booleans stay out and go to their own case.
        if (field.kind == Kind::Text ||
            ((op == filterop::kLike || op == filterop::kStartWith) && field.kind != Kind::Boolean))
            return TextTest(op, range == filterrange::kCaseless, field.Text(), v);
        switch (field.kind) {
            case Kind::Date: {
                if (!v.canDate) return "0";
                // Without a period the exact moment is compared, time of day included.
                if (range < filterrange::kDay || range > filterrange::kYear)
                    return Ordered(op, field.sql, BindNumber(v.date));
                double lo = 0, hi = 0;
                Period(v.date, range, lo, hi);
                if (std::isnan(lo)) return "0";
                // Less means before the period and more means from its end on. For the month of
                // 45000 that is below 44986 and from 45017 on; equality is the span between.
                if (op == filterop::kLess) return "(" + field.sql + " < " + BindNumber(lo) + ")";
                if (op == filterop::kMore) return "(" + field.sql + " >= " + BindNumber(hi) + ")";
                // Bound in a statement of its own so that lo goes before hi; with both calls in
                // the return expression their order would not be fixed.
                const std::string low = BindNumber(lo);
                return "(" + field.sql + " >= " + low + " AND " + field.sql + " < " + BindNumber(hi) + ")";
            }
            case Kind::Boolean:
                // Must come before Bind: Ordered answers "0" for starts-with, and the value would
                // be left without its ?.
                if (!v.canBoolean || op == filterop::kStartWith) return "0";
                // The <> 0 turns any stored non-zero value into 1, so -1 and 1 both equal true.
                return Ordered(op, "(" + field.sql + " <> 0)", Bind(Cell::Int(v.boolean ? 1 : 0)));
            default:
                if (!v.canNumber) return "0";
                return Ordered(op, field.sql, BindNumber(v.number));
        }
    }

    // Tests for emptiness first, because a comparison with NULL gives NULL and NOT leaves it NULL.
    // With the emptiness test in front the result is 0 or 1, which an enclosing NOT can turn
    // round.
    std::string Single(const Field& field, int32_t op, int32_t range, bool negated, const Value& v) {
        const std::string empty = field.Empty();
        // For a null value the operation does not matter: the test is whether the field is empty,
        // or is not when negated.
        if (v.null) return negated ? "(NOT " + empty + ")" : empty;
        const std::string typed = Typed(field, op, range, v);
        // A typed test of "0" comes from paths that bound no value, so it can be dropped.
        if (!negated) return typed == "0" ? "0" : "(NOT " + empty + " AND " + typed + ")";
        // Empty fields pass "not equal" and "does not contain", but not "does not start with",
        // which goes to the next line.
        if (op == filterop::kEqual || op == filterop::kLike) return "(" + empty + " OR NOT " + typed + ")";
        return "(NOT " + empty + " AND NOT " + typed + ")";
    }

    // Equality with many plain values of a text or number field: one IN list instead of a term each.
    std::optional<std::string> InList(const Field& field, int32_t range, bool negated,
                                      const std::vector<Value>& values) {
        // No result means the caller writes one term per value. That covers a single value,
        // caseless comparison, dates and booleans, and it is decided before anything is bound.
        if (values.size() < 2 || range == filterrange::kCaseless ||
            (field.kind != Kind::Text && field.kind != Kind::Number))
            return std::nullopt;
        std::string in;
        for (const Value& v : values) {
            // Prepare leaves no null in a list of this length. Returning here after a Bind would
            // leave values without their ?.
            if (v.null) return std::nullopt;
            if (field.kind == Kind::Number && !v.canNumber) continue;  // such a value never equals
            in += (in.empty() ? "" : ", ") + (field.kind == Kind::Text ? BindText(v.text) : BindNumber(v.number));
        }
        const std::string empty = field.Empty();
        // No value could be read as a number, so nothing equals: "not equal" holds for every row
        // and "equal" for none.
        if (in.empty()) return negated ? "1" : "0";
        // NOT IN gives NULL for a NULL field; the emptiness test lets such a row pass, as Single
        // does.
        if (negated) return "(" + empty + " OR " + field.sql + " NOT IN (" + in + "))";
        return "(NOT " + empty + " AND " + field.sql + " IN (" + in + "))";
    }

    // Several values: equality, contains and starts-with need one match, while the negated forms,
    // less and more must hold for all. Less than 5 and 9 thus means less than 5. An empty list
    // gives 1 when negated, else 0.
    std::string List(const Field& field, int32_t op, int32_t range, bool negated, const std::vector<Value>& values) {
        if (op == filterop::kEqual) {
            if (std::optional<std::string> in = InList(field, range, negated, values)) return *in;
        }
        std::vector<std::string> terms;
        for (const Value& v : values) terms.push_back(Single(field, op, range, negated, v));
        if (negated) return Joined(terms, " AND ", "1");
        if (op == filterop::kLess || op == filterop::kMore) return Joined(terms, " AND ", "0");
        return Joined(terms, " OR ", "0");
    }

    std::string Compare(const FilterNode& n) {
        const Field field = Resolve(n.field);
        const std::vector<Value> values = Prepare(n.constant, field.type);
        auto list = [&](int32_t op, bool negated) { return List(field, op, n.range, negated, values); };
        auto either = [&](int32_t second) {
            // Written in a statement of its own so that its values are bound before those of the
            // second list. The constants are bound twice, once for each part.
            const std::string equal = list(filterop::kEqual, false);
            return "(" + equal + " OR " + list(second, false) + ")";
        };
        switch (n.op) {
            case filterop::kLessEqual: return either(filterop::kLess);
            case filterop::kMoreEqual: return either(filterop::kMore);
            case filterop::kNoEqual: return list(filterop::kEqual, true);
            case filterop::kNotLike: return list(filterop::kLike, true);
            case filterop::kNotStartWith: return list(filterop::kStartWith, true);
            // Less, more, equal, contains and starts-with arrive here and need no translation.
            default: return list(n.op, false);
        }
    }

    // The second field's value as the first field's kind reads it, the way the client converts
    // it: a text of a number or date through the client's default text, a number from a text
    // through the client's number reading (0 when it reads none), a boolean from either through
    // the client's boolean conversion.
    static std::string AsKindOf(const Field& a, const Field& b) {
        // Only the second field is converted, so swapping the fields can change the answer: a
        // number 0 equals the text "abc", which reads as 0, but the text "abc" does not equal "0".
        switch (a.kind) {
            case Kind::Text: return b.Text();
            case Kind::Boolean: return b.kind == Kind::Text ? "kva_bool(" + b.sql + ")" : "(" + b.sql + " <> 0)";
            default: return b.kind == Kind::Text ? "kva_number(" + b.sql + ")" : b.sql;
        }
    }

    // Two fields of one row, compared as the first field's kind: a missing value makes only
    // equality (both empty) or inequality pass.
    std::string FieldCompare(const FilterNode& n) {
        const Field a = Resolve(n.field), b = Resolve(n.argument);
        const bool textual = a.kind == Kind::Text;
        const bool caseless = n.range == filterrange::kCaseless;
        const std::string second = AsKindOf(a, b);
        // Binds no values, so unlike the tests of constants it may be used twice in one
        // expression.
        auto test = [&](int32_t op) -> std::string {
            if (a.kind == Kind::Boolean) return Ordered(op, "(" + a.sql + " <> 0)", second);
            if (!textual) return Ordered(op, a.sql, second);
            const std::string x = caseless ? "kva_fold(" + a.sql + ")" : a.sql;
            const std::string y = caseless ? "kva_fold(" + second + ")" : second;
            if (op == filterop::kLike) return "(instr(" + x + ", " + y + ") > 0)";
            // An empty second text is found at position 1. The caseless form lets that pass; the
            // case-sensitive one refuses it.
            if (op == filterop::kStartWith)
                return caseless ? "(instr(" + x + ", " + y + ") = 1)"
                                : "(" + y + " <> '' AND instr(" + x + ", " + y + ") = 1)";
            return Ordered(op, x, y);
        };
        // The test for two values that are both there; the CASE below uses it only when neither
        // field is NULL.
        std::string present;
        switch (n.op) {
            case filterop::kLessEqual:
                present = "(" + test(filterop::kEqual) + " OR " + test(filterop::kLess) + ")";
                break;
            case filterop::kMoreEqual:
                present = "(" + test(filterop::kEqual) + " OR " + test(filterop::kMore) + ")";
                break;
            case filterop::kNoEqual: present = "(NOT " + test(filterop::kEqual) + ")"; break;
            case filterop::kNotLike: present = "(NOT " + test(filterop::kLike) + ")"; break;
            case filterop::kNotStartWith: present = "(NOT " + test(filterop::kStartWith) + ")"; break;
            default: present = test(n.op);
        }
        // Wider than Field::Empty: a text of nothing but blanks and control characters counts as
        // missing too.
        auto blank = [&](const Field& f) {
            if (f.kind != Kind::Text) return f.sql + " IS NULL";
            return "(" + f.sql + " IS NULL OR trim(" + f.sql + ", " + BindText(kBlanks) + ") = '')";
        };
        const bool same = n.op == filterop::kEqual || n.op == filterop::kLike;
        const bool differ = n.op == filterop::kNoEqual || n.op == filterop::kNotLike;
        // a goes before b, as in the CASE, and each result is used once, because a text field
        // binds a value here.
        const std::string ba = blank(a), bb = blank(b);
        // NULL against a text of blanks counts as both missing: equality gives 1 and inequality 0.
        // NULL against "x" gives 0 and 1. Other operations give 0 once a field is NULL.
        return "(CASE WHEN " + a.sql + " IS NULL OR " + b.sql + " IS NULL THEN (CASE WHEN " + ba + " AND " + bb +
               " THEN " + (same ? "1" : "0") + " ELSE " + (differ ? "1" : "0") + " END) ELSE " + present + " END)";
    }

    // Every character the client's trimming drops: the controls and the blank.
    static inline const std::string kBlanks = [] {
        std::string s;
        // Starts at 1, as a zero character would end the text in SQLite's trim.
        for (char c = 1; c <= ' '; ++c) s += c;
        return s;
    }();

    FilterColumns& columns_;
    std::vector<Cell>& values_;
};

// FilterFold for SQL; a NULL stays NULL, so the callers' NULL tests keep their meaning.
void FoldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // Asked after sqlite3_value_text, since that call may convert the value and the length must be
    // that of the converted text.
    const int length = sqlite3_value_bytes(argv[0]);
    const std::string folded = FilterFold(std::string(text ? text : "", static_cast<size_t>(length)));
    // SQLITE_TRANSIENT makes SQLite copy the text, which is gone when this function returns.
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void TextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // The field type that Field::Text writes into the SQL as a plain number; it decides how the
    // stored value is formatted.
    const int type = sqlite3_value_int(argv[1]);
    std::string text;
    if (type == fieldtype::kBoolean) {
        // The same "-1" and "0" that Prepare gives a boolean constant, so text tests find them.
        text = sqlite3_value_double(argv[0]) != 0 ? "-1" : "0";
    } else if (type == fieldtype::kDateTime) {
        text = FilterDateText(sqlite3_value_double(argv[0]));
    } else if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    } else {
        text = FilterNumberText(sqlite3_value_double(argv[0]));
        if (type == fieldtype::kInteger || type == fieldtype::kNumber) std::erase(text, ' ');
    }
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A text's number as the client reads it, 0 when it reads none.
void NumberFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // A value already stored as a number needs no reading.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    double value = 0;
    if (!ReadNumber(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(argv[0]))), value))
        value = 0;
    sqlite3_result_double(ctx, value);
}

// A text's boolean as the client converts a value: "0", "да", "д", "true", "t" and "нет", "н",
// "false", "f" in any case, else whether its number is not 0.
void BooleanFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0);
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // Trimmed and folded, the text must be a whole word here, unlike in ReadBooleanWord: "tr" is
    // none of them, goes on to the number reading and gives 0.
    const std::string word =
        FilterFold(Trimmed(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(argv[0])))));
    for (const char* yes : {"да", "д", "true", "t"})
        if (word == yes) return sqlite3_result_int(ctx, 1);
    for (const char* no : {"0", "нет", "н", "false", "f"})
        if (word == no) return sqlite3_result_int(ctx, 0);
    double value = 0;
    // A text that is neither a word nor a number gives 0, and "2" gives 1.
    sqlite3_result_int(ctx, ReadNumber(word, value) && value != 0);
}

}  // namespace

// Appends to values without clearing it, so entries already there must belong to ? that stand
// earlier in the statement. A filter without conditions has no root; check that before the call.
// If a field cannot be compared this throws, and values may be partly filled.
std::string FilterSql(const FilterNode& root, FilterColumns& columns, std::vector<Cell>& values) {
    return Writer(columns, values).Node(root);
}

// The functions belong to one connection, so each connection that runs filter SQL needs this call.
// SQLITE_DETERMINISTIC holds because the results depend on the arguments alone; a function using
// ReadDate could not carry it, since that looks at the current year.
void RegisterFilterFunctions(sqlite3* h) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(h, "kva_fold", 1, flags, nullptr, FoldFunction, nullptr, nullptr);
    sqlite3_create_function(h, "kva_text", 2, flags, nullptr, TextFunction, nullptr, nullptr);
    sqlite3_create_function(h, "kva_number", 1, flags, nullptr, NumberFunction, nullptr, nullptr);
    sqlite3_create_function(h, "kva_bool", 1, flags, nullptr, BooleanFunction, nullptr, nullptr);
}

std::string FilterNumberText(double value) {
    // Handled first because printf has its own spelling for these values.
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
    char text[40];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written 0.3.
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string s = text;
    const size_t e = s.find('e');
    if (e == std::string::npos) return s;
    // 1.5e+20 as the client writes it: 1.5E20.
    const int exponent = std::atoi(s.c_str() + e + 1);
    // Going through an integer drops the plus and the leading zeros: 1e-05 becomes 1E-5.
    return s.substr(0, e) + "E" + std::to_string(exponent);
}

std::string FilterDateText(double value) {
    using namespace std::chrono;
    // The empty text makes Prepare treat such a date constant as null.
    if (!std::isfinite(value) || std::fabs(value) > 3e6) return {};
    // As the client's default settings write it: the day counts toward zero, the time of day is
    // the fraction's magnitude in milliseconds, shown in hours and minutes unless it is midnight.
    constexpr int64_t kMsecPerDay = 86400000;
    // 45000.5 is written "15.03.2023 12:00". For -1.25 the division gives day -1 and the remainder
    // 6 hours: "29.12.1899 06:00".
    const int64_t msec = std::llround(value * kMsecPerDay);
    const int64_t time = (msec < 0 ? -msec : msec) % kMsecPerDay;
    const sys_days epoch = sys_days(year{1899} / December / std::chrono::day{30});
    const year_month_day ymd{epoch + days{msec / kMsecPerDay}};
    char text[40];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
    // Tests the milliseconds, not the shown minutes: 30 seconds past midnight still adds " 00:00".
    if (time == 0) return text;
    char clock[16];
    std::snprintf(clock, sizeof clock, " %02d:%02d", static_cast<int>(time / 3600000),
                  static_cast<int>(time / 60000 % 60));
    return std::string(text) + clock;
}

// Both sides of a caseless test go through here. If ICU reports an error the text comes back
// unfolded, so the caller gets a usable text in any case.
std::string FilterFold(const std::string& utf8) {
    // Plain ASCII is folded without ICU; for A to Z the result is the same.
    bool ascii = true;
    for (const unsigned char c : utf8) ascii = ascii && c < 0x80;
    if (ascii) {
        std::string folded = utf8;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    // UTF-8 does not become more UTF-16 units than it has bytes; the extra one is for the
    // terminator.
    std::vector<UChar> units(utf8.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Broken UTF-8 becomes U+FFFD here instead of failing the conversion.
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return utf8;
    // Full folding may lengthen a text (ß becomes ss): three units per unit is the bound.
    std::vector<UChar> folded(static_cast<size_t>(length) * 3 + 1);
    const int32_t foldedLength = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), units.data(), length,
                                               U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return utf8;
    // One UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair takes four for its two
    // units.
    std::string out(static_cast<size_t>(foldedLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &outLength, folded.data(), foldedLength, 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return utf8;
    // Cuts the buffer to the length written; the zero bytes left over would otherwise count as
    // part of the text and break equality.
    out.resize(static_cast<size_t>(outLength));
    return out;
}

}  // namespace kva
