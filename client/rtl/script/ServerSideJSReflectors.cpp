/*
 * Tells a consumer which members server-side scripts can use: names, parameter texts and result
 * types. Each kind of object has a constant table; a listing function feeds that table to the
 * consumer, and Reflector joins such a listing with a type name in a new provider. Entries that
 * carry a maker function lead on to another provider, so a walk can start at
 * AddCommonServerSideJSReflectors and go down table by table; entries with only a type text end
 * it. Colours and query parameters are worked out at listing time instead. Some tables lead back
 * to themselves, so a full walk needs its own limit.
 */
#include "rtl/script/ServerSideJSReflectors.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "rtl/core/objects/Reflector.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/script/ReflectionTable.h"

namespace kiv {
namespace {

// The tables below are immutable and made before the program runs: a listing only reads them.

const TReflectionEntry kDecimal[] = {
    MethodEntry("toString", "", "String"),      MethodEntry("toNumber", "", "Number"),
    MethodEntry("add", "number", "Decimal"),    MethodEntry("sub", "number", "Decimal"),
    MethodEntry("mul", "number", "Decimal"),    MethodEntry("div", "number", "Decimal"),
    MethodEntry("inc", "number", "Decimal"),    MethodEntry("dec", "number", "Decimal"),
    MethodEntry("round", "number", "Decimal"),  MethodEntry("assign", "number", "Decimal"),
    MethodEntry("equals", "number", "Boolean"),
};

// The constants carry a name and the type Number but no value: a listing tells what a script may
// write, not what the constant equals. The list is flat, so the prefix of a name (DATETIME,
// INTERVAL, FLOAT, BOOL, METATREENODE) is its only grouping. Both methods give Format as plain
// text, so a walk does not go on into that type from here.
const TReflectionEntry kFormats[] = {
    MethodEntry("createFormat", "id: Number", "Format"),
    MethodEntry("createStdFormat", "typeId: Number", "Format"),
    PropertyEntry("DATETIME_DD_MM_YYYY", "Number"),
    PropertyEntry("DATETIME_MM_YYYY", "Number"),
    PropertyEntry("DATETIME_YYYY", "Number"),
    PropertyEntry("DATETIME_HH_MM", "Number"),
    PropertyEntry("DATETIME_HH_MM_SS", "Number"),
    PropertyEntry("DATETIME_DD_MM_YYYY_HH_MM", "Number"),
    PropertyEntry("DATETIME_HH", "Number"),
    PropertyEntry("DATETIME_DD", "Number"),
    PropertyEntry("DATETIME_DD_MM", "Number"),
    PropertyEntry("DATETIME_DD_MM_YYYY_HH_MM_SS", "Number"),
    PropertyEntry("DATETIME_Q_YYYY", "Number"),
    PropertyEntry("DATETIME_YYYY_MM_DD", "Number"),
    PropertyEntry("DATETIME_DD_MONTH_YYYY", "Number"),
    PropertyEntry("DATETIME_MONTH_YYYY", "Number"),
    PropertyEntry("DATETIME_DD_MONTH", "Number"),
    PropertyEntry("DATETIME_MONTH", "Number"),
    PropertyEntry("DATETIME_10D_MONTH", "Number"),
    PropertyEntry("DATETIME_HY_YYYY", "Number"),
    PropertyEntry("DATETIME_10D", "Number"),
    PropertyEntry("DATETIME_Q", "Number"),
    PropertyEntry("DATETIME_HY", "Number"),
    PropertyEntry("INTERVAL_HHH_MM_SS", "Number"),
    PropertyEntry("INTERVAL_MMM_SS", "Number"),
    PropertyEntry("INTERVAL_SSS", "Number"),
    PropertyEntry("INTERVAL_HHH_MM", "Number"),
    PropertyEntry("INTERVAL_MMM", "Number"),
    PropertyEntry("INTERVAL_HHH", "Number"),
    PropertyEntry("INTERVAL_YYYY_DDD_HH_CC", "Number"),
    PropertyEntry("INTERVAL_DDD_HH_MM_CC", "Number"),
    PropertyEntry("INTERVAL_DDD_HH_MM", "Number"),
    PropertyEntry("INTERVAL_DDD_HH", "Number"),
    PropertyEntry("FLOAT_STD", "Number"),
    PropertyEntry("FLOAT_MONEY", "Number"),
    PropertyEntry("FLOAT_MONEY_SPELL", "Number"),
    PropertyEntry("FLOAT_SPELL", "Number"),
    PropertyEntry("BOOL_CUSTOM", "Number"),
    PropertyEntry("METATREENODE_TRUNK", "Number"),
    PropertyEntry("METATREENODE_FULL", "Number"),
};

// "Font" is reached only as the result of "createFont".
const TReflectionEntry kFont[] = {
    PropertyEntry("color", "Number"),
    PropertyEntry("style", "Number"),
    PropertyEntry("size", "Number"),
    PropertyEntry("name", "String"),
    MethodEntry("isParent", "", "Boolean"),
    MethodEntry("isParentFont", "", "Boolean"),
    MethodEntry("isParentName", "", "Boolean"),
    MethodEntry("isParentStyle", "", "Boolean"),
    MethodEntry("isParentSize", "", "Boolean"),
    MethodEntry("isParentColor", "", "Boolean"),
};

// Does by hand what TableReflector does further down: each call makes a new provider whose listing
// is bound to one table. The lambda captures nothing, so the listing depends on the constant table
// alone and gives the same members each time.
ComPtr<IReflectionProvider> MakeFontProvider() {
    return Reflector("Font", [](IReflectionConsumer* consumer) { ListReflectionTable(kFont, consumer); });
}

// The maker functions are passed without parentheses: an entry holds the function, and a provider
// comes into being when that function is called. From here a walk can go on into Font and, by two
// methods, into Statistics. The names and parameter texts of the two statistics methods stand
// again in kDebugLibrary, so a change to one signature has to be made in both tables.
const TReflectionEntry kFonts[] = {
    PropertyEntry("DEFAULT_FONT_STYLE", "Number"),
    PropertyEntry("BOLD", "Number"),
    PropertyEntry("ITALIC", "Number"),
    PropertyEntry("UNDERLINE", "Number"),
    PropertyEntry("STRIKEOUT", "Number"),
    PropertyEntry("DEFAULT_FONT_SIZE", "Number"),
    PropertyEntry("DEFAULT_FONT_NAME", "String"),
    PropertyEntry("SANS_SERIF_FONT_NAME", "String"),
    PropertyEntry("SERIF_FONT_NAME", "String"),
    PropertyEntry("MONOSPACE_FONT_NAME", "String"),
    ObjectMethodEntry("createFont", "", MakeFontProvider),
    ObjectMethodEntry("getSQLStatistics", "databaseID, datasourceID: Number", StatisticsReflector),
    ObjectMethodEntry("getSQLSummaryStatistics", "databaseID: Number", StatisticsReflector),
};

// Names here need to be unique only within the object that lists them. NONE, for example, stands
// in kDataTypes too, and the two do not clash, since a script writes Borders.NONE for one and
// DataTypes.NONE for the other.
const TReflectionEntry kBorders[] = {
    PropertyEntry("NONE", "Number"),   PropertyEntry("DOTTED", "Number"), PropertyEntry("THIN", "Number"),
    PropertyEntry("MEDIUM", "Number"), PropertyEntry("THICK", "Number"),  PropertyEntry("DOUBLE", "Number"),
};

// Vertical names such as TOP and BASELINE and horizontal ones such as LEFT and WIDTH share one
// list and one type. Nothing in an entry tells the two directions apart, so a consumer that wants
// to group them has to go by the name.
const TReflectionEntry kAligns[] = {
    PropertyEntry("DEFAULT", "Number"), PropertyEntry("TOP", "Number"),      PropertyEntry("BOTTOM", "Number"),
    PropertyEntry("MIDDLE", "Number"),  PropertyEntry("BASELINE", "Number"), PropertyEntry("LEFT", "Number"),
    PropertyEntry("CENTER", "Number"),  PropertyEntry("RIGHT", "Number"),    PropertyEntry("WIDTH", "Number"),
};

// What the colour library offers after its colour names.
const TReflectionEntry kColorsMethods[] = {
    MethodEntry("blend", "color1, color2, A: Number", "Number"),
    MethodEntry("fromRgb", "r, g, b: Number", "Number"),
    MethodEntry("colorName", "color: Number", "String"),
    MethodEntry("fromString", "colorName: String", "Number"),
};

// Puts GetColorCount and GetColorEntry behind the table interface that ColorsLibraryReflection
// reads. The view has no fields: it copies no colours and passes on what those functions return at
// the moment of the call. Because the listing works on the interface, it can be run over another
// colour table just as well.
class TColorNamesView final : public TColorTableView {
public:
    // Declared constexpr because ColorNamesTableView keeps its view as a constexpr object. A field
    // added here later must still allow construction at compile time, or that object no longer
    // compiles.
    constexpr TColorNamesView() = default;
    int Count() const override { return GetColorCount(); }
    // The loop in ColorsLibraryReflection passes indexes from 0 up to Count() - 1, so the index is
    // used as it comes.
    TColorEntry Entry(int index) const override { return GetColorEntry(index); }
};

// The parameter texts are prose for a reader and are passed on unparsed. They use a few habits:
// one type after several names ("src, find, replace: String" gives three strings), and dots for an
// open list, as in "format". A new entry should read the same way, but nothing in this code
// depends on it.
const TReflectionEntry kStrings[] = {
    MethodEntry("lower", "str: String", "String"),
    MethodEntry("upper", "str: String", "String"),
    MethodEntry("trimAll", "str: String", "String"),
    MethodEntry("trimLeft", "str: String", "String"),
    MethodEntry("trimRight", "str: String", "String"),
    MethodEntry("chr", "ch: Number", "String"),
    MethodEntry("format", "format: String, ...", "String"),
    MethodEntry("formatFloat", "format: String, value: Number", "String"),
    MethodEntry("left", "src: String, len: Number", "String"),
    MethodEntry("replace", "src, find, replace: String", "String"),
};

// The document formats; their type text is in lower case, unlike that of the tag constants.
const TFieldInfo kTextDocumentFormats[] = {
    {fkPropertyField, "DOCUMENT_BINARY", "", "number"}, {fkPropertyField, "DOCUMENT_PDF", "", "number"},
    {fkPropertyField, "DOCUMENT_DOCX", "", "number"},   {fkPropertyField, "DOCUMENT_XLSX", "", "number"},
    {fkPropertyField, "DOCUMENT_PPTX", "", "number"},   {fkPropertyField, "DOCUMENT_DOC", "", "number"},
    {fkPropertyField, "DOCUMENT_XLS", "", "number"},    {fkPropertyField, "DOCUMENT_PPT", "", "number"},
    {fkPropertyField, "DOCUMENT_ODT", "", "number"},    {fkPropertyField, "DOCUMENT_IDS", "", "number"},
    {fkPropertyField, "DOCUMENT_ODP", "", "number"},
};

// The last entry stands for a whole array of field rows: the table has 8 entries but describes 18
// members, 7 methods and 11 document formats. To add a format, add a row to kTextDocumentFormats;
// this table then needs no change.
const TReflectionEntry kText[] = {
    MethodEntry("base64ToBinary", "str: String", "BinaryObject"),
    MethodEntry("binaryToBase64", "binObject: BinaryObject", "String"),
    MethodEntry("binaryToString", "binObject: BinaryObject[,codepage: String]", "String"),
    MethodEntry("stringToBinary", "string: String[,codepage: String]", "BinaryObject"),
    MethodEntry("determineFormat", "o: Object", "Integer"),
    MethodEntry("extractText", "o: Object", "String"),
    MethodEntry("formUrlEncodedStringOf", "str: String | binObject: BinaryObject | dataField: data_field", "String"),
    BulkFieldsEntry(kTextDocumentFormats),
};

// Result types differ between groups of methods that look alike. The methods whose names start
// with "beginOf" or "endOf" give a Date, while those that start with "inc" give a Number, as
// "value" does. By these texts, the result of "incDay" has to go through "valueToDate", which
// takes a Number, before it is a Date again.
const TReflectionEntry kDates[] = {
    MethodEntry("beginOfMonth", "date: Date", "Date"),
    MethodEntry("beginOfQuart", "date: Date", "Date"),
    MethodEntry("beginOfWeek", "date: Date", "Date"),
    MethodEntry("beginOfYear", "date: Date", "Date"),
    MethodEntry("dateOf", "date: Date", "Date"),
    MethodEntry("valueToDate", "dateValue: Number", "Date"),
    MethodEntry("dateToString", "date: Date", "String"),
    MethodEntry("dayOf", "date: Date", "Number"),
    MethodEntry("dayOfWeek", "date: Date", "Number"),
    MethodEntry("dayOfYear", "date: Date", "Number"),
    MethodEntry("minuteOf", "date: Date", "Number"),
    MethodEntry("monthOf", "date: Date", "Number"),
    MethodEntry("hourOf", "date: Date", "Number"),
    MethodEntry("weekOfYear", "date: Date", "Number"),
    MethodEntry("yearOf", "date: Date", "Number"),
    MethodEntry("timeOf", "date: Date", "Date"),
    MethodEntry("value", "date: Date", "Number"),
    MethodEntry("daysInMonth", "date: Date|month, year: Number", "Number"),
    MethodEntry("daysInYear", "date: Date|year: Number", "Number"),
    MethodEntry("currentDate", "", "Date"),
    MethodEntry("currentDateTime", "", "Date"),
    MethodEntry("currentTime", "", "Date"),
    MethodEntry("endOfMonth", "date: Date", "Date"),
    MethodEntry("endOfWeek", "date: Date", "Date"),
    MethodEntry("endOfYear", "date: Date", "Date"),
    MethodEntry("endOfQuart", "date: Date", "Date"),
    MethodEntry("time", "hour, min, sec, msec: Number|no parameters", "Date"),
    MethodEntry("date", "year, month, day: Number|no parameters", "Date"),
    MethodEntry("daysBetween", "startDate, finishDate: Date", "Number"),
    MethodEntry("incHour", "date: Date[, hours: Number]", "Number"),
    MethodEntry("incDay", "date: Date[, days: Number]", "Number"),
    MethodEntry("incMonth", "date: Date[, months: Number]", "Number"),
    MethodEntry("incYear", "date: Date[, years: Number]", "Number"),
    MethodEntry("isLeapYear", "year: Number", "Boolean"),
    MethodEntry("stringToDate", "str: String", "Date"),
    MethodEntry("stringToDateTime", "str: String", "Date"),
    MethodEntry("stringToTime", "str: String", "Date"),
    MethodEntry("format", "pattern: String; date: Date", "String"),
    MethodEntry("quartOf", "date: Date", "Number"),
    MethodEntry("tenDaysOf", "date: Date", "Number"),
    MethodEntry("beginOfTenDays", "date: Date", "Date"),
    MethodEntry("endOfTenDays", "date: Date", "Date"),
    MethodEntry("incTenDays", "date: Date, delta: Number", "Number"),
    MethodEntry("daysInTenDays", "date: Date", "Number"),
    MethodEntry("halfYearOf", "date: Date", "Number"),
    MethodEntry("beginOfHalfYear", "date: Date", "Date"),
    MethodEntry("endOfHalfYear", "date: Date", "Date"),
    MethodEntry("incHalfYear", "dateValue: Date, delta: Number", "Number"),
    MethodEntry("daysInHalfYear", "dateValue: Date", "Number"),
    MethodEntry("toString", "date: Date", "String"),
};

// The tags of the tagged binary format.
const TFieldInfo kTaggedIOTags[] = {
    {fkPropertyField, "TAG_EOF", "", "Number"},
    {fkPropertyField, "TAG_STREAM", "", "Number"},
    {fkPropertyField, "TAG_NODE_REF", "", "Number"},
    {fkPropertyField, "TAG_DATAMODEL", "", "Number"},
    {fkPropertyField, "TAG_INPUT_PARAMETERS", "", "Number"},
    {fkPropertyField, "TAG_OBJECT_ACL", "", "Number"},
    {fkPropertyField, "TAG_NODE_BASED_ACL", "", "Number"},
    {fkPropertyField, "TAG_OBJECT_ACCESS", "", "Number"},
    {fkPropertyField, "TAG_CONTROL_PARAMETER", "", "Number"},
    {fkPropertyField, "TAG_DATASOURCE_DEFINITION", "", "Number"},
    {fkPropertyField, "TAG_DATASOURCE_FIELD_REF", "", "Number"},
    {fkPropertyField, "TAG_CONST_REF", "", "Number"},
    {fkPropertyField, "TAG_TABLE_FIELD_NAMESPACE", "", "Number"},
    {fkPropertyField, "TAG_DATASOURCE_FIELD_NAMESPACE", "", "Number"},
    {fkPropertyField, "TAG_FIELD_REF", "", "Number"},
    {fkPropertyField, "TAG_DATAMODEL_REF", "", "Number"},
};

// Three methods are followed by the 16 tag constants as one bulk entry, 19 members in all.
// "createReader" names its result by text, so the members of TaggedReader cannot be reached by a
// walk from here. The type text of "deserialize" stands in lower case and is passed on exactly as
// written.
const TReflectionEntry kTaggedIO[] = {
    MethodEntry("createReader", "binaryObject: Object", "TaggedReader"),
    MethodEntry("serialize", "jsObject: Object", "BinaryObject"),
    MethodEntry("deserialize", "binaryObject: BinaryObject", "jsObject"),
    BulkFieldsEntry(kTaggedIOTags),
};

// This table is listed by two routes: DocumentsReflection hands it to a caller's consumer
// directly, and the global object "Documents" wraps it through TableReflector. Both read the same
// array, so an added method shows up in both.
const TReflectionEntry kDocuments[] = {
    MethodEntry("convertToPlainText", "document: BinaryObject", "String"),
};

// Of all the members only "database" carries a maker, so a walk leaves a data source by that one
// way. The field lookups name DataSourceField as text, and "fields" is just Object[]: a consumer
// that wants the members of a field has to ask FieldReflector for them. Square brackets in the
// parameter texts mark what may be left out, so "sort" can be called with no arguments or with
// pairs of field and flag.
const TReflectionEntry kDataSource[] = {
    MethodEntry("toString", "", "String"),
    MethodEntry("execute", "", "void"),
    MethodEntry("compact", "", "void"),
    MethodEntry("select", "", "void"),
    MethodEntry("createCursor", "[Datasource parent,...]", "Cursor"),
    MethodEntry("next", "", "Boolean"),
    MethodEntry("prev", "", "Boolean"),
    MethodEntry("sort", "[field, bool, field, bool, ...]", "void"),
    MethodEntry("setSortColumns", "field: DatasourceField, [isAscending: Boolean, field: DatasourceField, ...]",
                "void"),
    MethodEntry("filterKey", "[field, value, field, value, ...]", "void"),
    MethodEntry("markDelete", "", "void"),
    MethodEntry("reset", "", "void"),
    MethodEntry("filterRange", "field, rangeStart, rangeEnd [, field, rangeStart, rangeEnd, ...]", "void"),
    MethodEntry("clearFilter", "", "void"),
    MethodEntry("append", "", "void"),
    MethodEntry("edit", "", "void"),
    MethodEntry("close", "", "void"),
    MethodEntry("locate", "[field, value, field, value, ...]", "Boolean"),
    MethodEntry("locateByID", "rowID: Number", "Boolean"),
    MethodEntry("findLinkField", "tableID: Number", "DataSourceField"),
    MethodEntry("fieldByName", "fieldName: String", "DataSourceField"),
    MethodEntry("findFieldByName", "fieldName: String", "DataSourceField"),
    MethodEntry("sqlRepresentation", "databaseId, method, databaseType", "String"),
    PropertyEntry("parameters", "Object[]"),
    PropertyEntry("forwardOnly", "Boolean"),
    PropertyEntry("recordID", "Number"),
    PropertyEntry("recordCount", "Number"),
    PropertyEntry("recordLoaded", "Boolean"),
    PropertyEntry("queryID", "Number"),
    PropertyEntry("tableID", "Number"),
    PropertyEntry("rawName", "String"),
    PropertyEntry("fields", "Object[]"),
    ObjectPropertyEntry("database", DataBaseReflector),
    PropertyEntry("actualPoint", "DateTimeValue"),
};

// Forms a ring with kSqlStatement: "createSqlStatement" leads to a statement, whose "database"
// leads back here. The tables can refer to each other because entries hold maker functions and not
// finished providers. A walk that opens every object without a depth limit would go round for
// ever: DataBase, SqlStatement, DataBase and so on.
const TReflectionEntry kDataBase[] = {
    PropertyEntry("id", "Number"),
    PropertyEntry("type", "Number"),
    ObjectMethodEntry("createSqlStatement", "", SqlStatementReflector),
    ObjectMethodEntry("createCallableStatement", "", CallableStatementReflector),
};

// Values are set by position: each setter takes an index first and the value second. Dates go in
// through "setDateValue" as a Number, whereas the callable statement has "setDate" with a
// DateTime, so the two lists are not interchangeable even where they look the same. "database"
// closes the ring with kDataBase.
const TReflectionEntry kSqlStatement[] = {
    MethodEntry("setDouble", "index: Number, value: Number", "void"),
    MethodEntry("setDateValue", "index: Number, value: Number", "void"),
    MethodEntry("setString", "index: Number, value: String", "void"),
    MethodEntry("setNString", "index: Number, value: String", "void"),
    MethodEntry("setInt", "index: Number, value: Number", "void"),
    MethodEntry("execute", "", "void"),
    MethodEntry("next", "", "Boolean"),
    MethodEntry("close", "", "void"),
    MethodEntry("executeBatch", "", "void"),
    MethodEntry("addBatch", "", "void"),
    MethodEntry("clearBatch", "", "void"),
    PropertyEntry("sql", "String"),
    ObjectPropertyEntry("database", DataBaseReflector),
    PropertyEntry("fields", "Object[]"),
    PropertyEntry("updateCount", "Number"),
};

// Unlike kSqlStatement, this list has no way back to the database and no batch methods, so a walk
// ends here. What it adds are the output parameters: the registerOut methods take an index, and
// "getInt", "getDouble", "getDate" and "getString" read a value by index.
const TReflectionEntry kCallableStatement[] = {
    MethodEntry("setDouble", "index: Number, value: Number", "void"),
    MethodEntry("setDate", "index: Number, value: DateTime", "void"),
    MethodEntry("setString", "index: Number, value: String", "void"),
    MethodEntry("setNString", "index: Number, value: String", "void"),
    MethodEntry("setInt", "index: Number, value: Number", "void"),
    MethodEntry("registerOutInt", "index: Number", "void"),
    MethodEntry("registerOutDouble", "index: Number", "void"),
    MethodEntry("registerOutDate", "index: Number", "void"),
    MethodEntry("registerOutString", "index: Number", "void"),
    MethodEntry("registerOutParameter", "index: Number", "void"),
    MethodEntry("execute", "", "void"),
    MethodEntry("getInt", "index: Number", "Number"),
    MethodEntry("getDouble", "index: Number", "Number"),
    MethodEntry("getDate", "index: Number", "DateTime"),
    MethodEntry("getString", "index: Number", "String"),
    MethodEntry("close", "", "void"),
};

// One value is offered under several types: "asString", "asNumber", "asDate" and others are
// separate properties beside the untyped "value". A date has two forms, "asDate" as a Date and
// "asDateValue" as a Number. The list has no object entries and ends a walk. The global objects do
// not lead here either: the table is handed out through FieldReflector.
const TReflectionEntry kField[] = {
    PropertyEntry("asString", "String"),
    PropertyEntry("asNumber", "Number"),
    PropertyEntry("asBinary", "Blob"),
    PropertyEntry("blobSize", "Number"),
    PropertyEntry("asDateValue", "Number"),
    PropertyEntry("asDate", "Date"),
    PropertyEntry("asBoolean", "Boolean"),
    PropertyEntry("value", "Object"),
    PropertyEntry("caption", "String"),
    PropertyEntry("dataType", "Integer"),
    PropertyEntry("isNull", "Boolean"),
    PropertyEntry("name", "String"),
    PropertyEntry("rawName", "String"),
    PropertyEntry("referenceTableID", "Number"),
    PropertyEntry("referenceFieldID", "Integer"),
    PropertyEntry("generatorEnabled", "Boolean"),
    MethodEntry("toString", "", "String"),
    MethodEntry("clear", "", "void"),
    MethodEntry("assign", "Value: Object", "void"),
};

// One parameter of "Parameters"; every parameter lists the same members.
const TReflectionEntry kParameter[] = {
    PropertyEntry("asString", "String"),
    PropertyEntry("asNumber", "Number"),
    PropertyEntry("asDateValue", "Number"),
    PropertyEntry("asDate", "Date"),
    PropertyEntry("asBoolean", "Boolean"),
    PropertyEntry("isNull", "Boolean"),
    PropertyEntry("isIgnored", "Boolean"),
    MethodEntry("clear", "", "void"),
    PropertyEntry("asArray", "Array"),
    PropertyEntry("asBinary", "BinaryObject"),
    MethodEntry("loadFromStream", "stream: java.io.InputStream", "void"),
    MethodEntry("addValue", "value: Object", "void"),
    MethodEntry("addMultiple", "value1: Object; [value2: Object; ...]", "void"),
    MethodEntry("setIgnore", "", "void"),
    MethodEntry("valueByIndex", "Index: Number", "Object"),
    PropertyEntry("valueCount", "Number"),
    PropertyEntry("name", "String"),
    PropertyEntry("caption", "String"),
    PropertyEntry("value", "Object"),
    MethodEntry("contains", "value", "Boolean"),
};

// A named function, not a lambda in the loop, so that ParametersReflector can give the same
// listing to each parameter. The providers then differ in name alone.
void ParameterReflection(IReflectionConsumer* consumer) { ListReflectionTable(kParameter, consumer); }

// Reached from two places through StatisticsReflector: the Fonts and the Debug object.
// "getSummaries" returns one text, the other three return numbers.
const TReflectionEntry kStatistics[] = {
    MethodEntry("getCount", "", "Number"),
    MethodEntry("getTime", "", "Number"),
    MethodEntry("getRowsFetched", "", "Number"),
    MethodEntry("getSummaries", "", "String"),
};

// "Profiler" is reached only as the result of "makeStructProfiler"; its unnamed method is the call
// of the profiler itself.
const TReflectionEntry kProfiler[] = {
    MethodEntry("", "object: Object", "Object"),
    PropertyEntry("profile", "Map"),
};

// Passed without being called to the "makeStructProfiler" entry of kDataTypes. The type name
// "Profiler" and the table are joined here and nowhere else, so this is the place to change
// either.
ComPtr<IReflectionProvider> MakeProfilerProvider() {
    return Reflector("Profiler", [](IReflectionConsumer* consumer) { ListReflectionTable(kProfiler, consumer); });
}

// Two kinds of members share the list: 16 type constants and, after them, two methods that build
// things. "makeStruct" yields a Function, given as text, while "makeStructProfiler" carries a
// maker, so it is the one entry a walk can follow.
const TReflectionEntry kDataTypes[] = {
    PropertyEntry("PRIMARYKEY", "Number"),
    PropertyEntry("NONE", "Number"),
    PropertyEntry("INTEGER", "Number"),
    PropertyEntry("FLOAT", "Number"),
    PropertyEntry("STRING", "Number"),
    PropertyEntry("DATETIME", "Number"),
    PropertyEntry("INTERVAL", "Number"),
    PropertyEntry("REFERENCE", "Number"),
    PropertyEntry("BOOLEAN", "Number"),
    PropertyEntry("BLOB", "Number"),
    PropertyEntry("FILE", "Number"),
    PropertyEntry("METATREENODE", "Number"),
    PropertyEntry("VARIANT", "Number"),
    PropertyEntry("BIGNUMBER", "Number"),
    PropertyEntry("UNICODE", "Number"),
    PropertyEntry("GEOMETRY", "Number"),
    MethodEntry("makeStruct", "name: String, fields: String[]", "Function"),
    ObjectMethodEntry("makeStructProfiler", "", MakeProfilerProvider),
};

// These constants belong to the object "DatabaseTypes" and are not the field types of "DataTypes".
// The parameter "databaseType" of a data source's "sqlRepresentation" has no type text and no link
// to this list.
const TReflectionEntry kDatabaseTypes[] = {
    PropertyEntry("ORACLE", "Number"), PropertyEntry("PGSQL", "Number"), PropertyEntry("MSSQL", "Number"),
    PropertyEntry("MYSQL", "Number"),  PropertyEntry("H2", "Number"),
};

// Lists a constant member table.
template <const auto& Table>
void TableReflection(IReflectionConsumer* consumer) {
    // Turns a table into a plain function that takes just a consumer, the form that Reflector and
    // SharedListingEntry accept. The table is a template argument bound by reference, so its
    // length stays part of its type and need not be passed. It also means that the table must be a
    // static object, as those at namespace level are; a local array would not compile here.
    ListReflectionTable(Table, consumer);
}

// A type name fixed at compile time, so that the maker of an object's providers is one instance of
// TableReflector.
template <size_t N>
struct TTypeName {
    // Holds the ending zero too: for "Mail" N is 5, four letters and the terminator. The field
    // must stay public, since a class used as a template argument may have no private data.
    char text[N];
    // Left without "explicit" on purpose of use: TableReflector<"Mail", ...> relies on turning the
    // literal into a TTypeName and finding N from its length. Copying all N characters includes
    // the terminator, which keeps text usable as a C string.
    constexpr TTypeName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Makes a new provider named Name that lists Table.
template <TTypeName Name, const auto& Table>
ComPtr<IReflectionProvider> TableReflector() {
    // A template argument of class type is an object that lives as long as the program, so the
    // pointer in Name.text stays valid after this call returns. Since the function takes no
    // arguments, its address fits where an entry wants a maker. Two uses with the same name and
    // table are the same function.
    return Reflector(Name.text, TableReflection<Table>);
}

// The objects that name their own kind among their results: their makers are declared ahead of
// their tables.
ComPtr<IReflectionProvider> NetTMD5Reflector();
ComPtr<IReflectionProvider> EnumDirectoryReflector();

// Metadata, users, access rights and replication. The node-type constants that end "Metadata" are
// the core's; their type texts are the display names of the node types.

const TReflectionEntry kUserInterface[] = {
    PropertyEntry("inheritedCanSetupUser", "Boolean"),
    PropertyEntry("canSetupUser", "Boolean"),
    PropertyEntry("canWritePublicFilters", "Boolean"),
    PropertyEntry("inheritedCanWritePublicFilters", "Boolean"),
    PropertyEntry("simplePopup", "Boolean"),
    PropertyEntry("inheritedSimplePopup", "Boolean"),
    PropertyEntry("canCreateAnyNodes", "Boolean"),
    PropertyEntry("inheritedCanCreateNodes", "Boolean"),
    PropertyEntry("canCreateNodeTypes", "Object"),
    PropertyEntry("canWritePex", "Boolean"),
    PropertyEntry("inheritedCanWritePex", "Boolean"),
    PropertyEntry("canUploadPex", "Boolean"),
    PropertyEntry("inheritedCanUploadPex", "Boolean"),
    PropertyEntry("canViewDataHistory", "Boolean"),
    PropertyEntry("inheritedCanViewDataHistory", "Boolean"),
};

// The list behind "getUserByID". The user's interface rights are not mixed in but sit one level
// down under "userInterface", a provider of its own with 15 members. There is no method here, so
// by this listing a user got this way has nothing like the "save" of kTableUser.
const TReflectionEntry kMetadataUser[] = {
    PropertyEntry("accessLevel", "Number"),
    PropertyEntry("activeDirectory", "Boolean"),
    PropertyEntry("possibleLoginCount", "Number"),
    PropertyEntry("changePasswordOnLogin", "Boolean"),
    ObjectPropertyEntry("userInterface", TableReflector<"UserInterface", kUserInterface>),
    PropertyEntry("roles: TScriptUserRoles", "Object"),
    PropertyEntry("userID", "Number"),
    PropertyEntry("fio", "String"),
    PropertyEntry("phone", "String"),
    PropertyEntry("email", "String"),
    PropertyEntry("locked", "Boolean"),
    PropertyEntry("stdGroup", "Number"),
    PropertyEntry("inheritedStartup", "Boolean"),
    PropertyEntry("startupRootNodeId", "Number"),
    PropertyEntry("startupStartNodeId", "Number"),
    PropertyEntry("startupStartNodeAction", "Number"),
    PropertyEntry("startupScriptId", "Number"),
    PropertyEntry("startupStartWebNodeId", "Number"),
};

// Overlaps with kMetadataUser but is laid out flat: the 15 interface rights that stand there under
// "userInterface" are direct members here. A new right therefore has to be added to both
// kUserInterface and this table. Other differences to keep in mind are "id" in place of "userID",
// the type Array in place of Object for "canCreateNodeTypes", and "login", "password" and "save",
// which only this list has.
const TReflectionEntry kTableUser[] = {
    PropertyEntry("accessLevel", "Number"),
    PropertyEntry("activeDirectory", "Boolean"),
    PropertyEntry("possibleLoginCount", "Number"),
    PropertyEntry("changePasswordOnLogin", "Boolean"),
    PropertyEntry("singleLogin", "Boolean"),
    PropertyEntry("savePerRecord", "Boolean"),
    PropertyEntry("inheritedSavePerRecord", "Boolean"),
    PropertyEntry("inheritedCanSetupUser", "Boolean"),
    PropertyEntry("canSetupUser", "Boolean"),
    PropertyEntry("canWritePublicFilters", "Boolean"),
    PropertyEntry("inheritedCanWritePublicFilters", "Boolean"),
    PropertyEntry("simplePopup", "Boolean"),
    PropertyEntry("inheritedSimplePopup", "Boolean"),
    PropertyEntry("canCreateAnyNodes", "Boolean"),
    PropertyEntry("inheritedCanCreateNodes", "Boolean"),
    PropertyEntry("canCreateNodeTypes", "Array"),
    PropertyEntry("canWritePex", "Boolean"),
    PropertyEntry("inheritedCanWritePex", "Boolean"),
    PropertyEntry("canUploadPex", "Boolean"),
    PropertyEntry("inheritedCanUploadPex", "Boolean"),
    PropertyEntry("canViewDataHistory", "Boolean"),
    PropertyEntry("inheritedCanViewDataHistory", "Boolean"),
    PropertyEntry("editNode", "Boolean"),
    PropertyEntry("inheritedEditNode", "Boolean"),
    PropertyEntry("canViewMetadataHistory", "Boolean"),
    PropertyEntry("inheritedCanViewMetadataHistory", "Boolean"),
    PropertyEntry("roles: TScriptUserRoles", "Object"),
    PropertyEntry("id", "Number"),
    PropertyEntry("login", "String"),
    PropertyEntry("password", "String"),
    PropertyEntry("fio", "String"),
    PropertyEntry("phone", "String"),
    PropertyEntry("email", "String"),
    PropertyEntry("locked", "Boolean"),
    PropertyEntry("stdGroup", "Number"),
    PropertyEntry("inheritedStartup", "Boolean"),
    PropertyEntry("startupRootNodeId", "Number"),
    PropertyEntry("startupStartNodeId", "Number"),
    PropertyEntry("startupStartNodeAction", "Number"),
    PropertyEntry("startupScriptId", "Number"),
    PropertyEntry("startupStartWebNodeId", "Number"),
    MethodEntry("save", "", "void"),
};

// A short constant name for one instance of TableReflector. Being constexpr, it is a fixed
// function address that the constant tables can take in, and no call happens when the tables are
// set up.
constexpr TProviderMaker MetadataTableUserReflector = TableReflector<"TableUser", kTableUser>;

// Parent, owner and modifying user are nodes again, but they are named by the text ScriptNode and
// carry no maker. A walk therefore stops after one node instead of climbing from parent to parent.
// Each of the three also has an ID property beside it, such as "parentID" for "parent".
const TReflectionEntry kScriptNode[] = {
    MethodEntry("getContent", "", "BinaryObject"),
    MethodEntry("save", "", "void"),
    PropertyEntry("id", "Number"),
    PropertyEntry("name", "String"),
    PropertyEntry("scriptName", "String"),
    PropertyEntry("type", "Number"),
    PropertyEntry("parentID", "Number"),
    PropertyEntry("parent", "ScriptNode"),
    PropertyEntry("description", "String"),
    PropertyEntry("ownerID", "Numberr"),
    PropertyEntry("owner", "ScriptNode"),
    PropertyEntry("creationTime", "DateTime"),
    PropertyEntry("modificationAttributeTime", "DateTime"),
    PropertyEntry("modificationContentTime", "DateTime"),
    PropertyEntry("modificationUserID", "Number"),
    PropertyEntry("modificationUser", "ScriptNode"),
    PropertyEntry("isModified", "Boolean"),
};

// The listed type of the "entities" property below. Only the count is described, so indexed access
// to the items does not show in a listing.
const TReflectionEntry kUserAccessRightsHistoryList[] = {
    PropertyEntry("count", "Number"),
};

// The period is given by "beginDate" and "endDate" as Number, not as Date. The results hang under
// "entities", which is an object entry, so a walk from Metadata passes through this list to the
// one above and ends there.
const TReflectionEntry kUserAccessRightsHistory[] = {
    MethodEntry("execute", "", "void"),
    PropertyEntry("beginDate", "Number"),
    PropertyEntry("endDate", "Number"),
    PropertyEntry("userId", "Number"),
    ObjectPropertyEntry("entities", TableReflector<"UserAccessRightsHistoryList", kUserAccessRightsHistoryList>),
};

// Single objects come through makers (a user, a node, a history, a table user), while lists of
// them come as bare IDs, typed Number[]. To get from "getUsersWithRole" to a user's members a
// reader goes by way of "getUserByID". The two RESTRUCTURE properties are there as arguments: the
// parameter text of "restructureIndices" refers to them by name, so renaming one means changing
// that text as well. The shared listing at the end adds its members directly to this object, not
// to a nested one.
const TReflectionEntry kMetadata[] = {
    MethodEntry("getNodeContent", "nodeID: Number", "BinaryObject"),
    MethodEntry("getUsersWithRole", "groupID: number", "Number[]"),
    ObjectMethodEntry("getUserByID", "nodeID: Number", MetadataUserReflector),
    ObjectMethodEntry("getNodeByID", "nodeID: Number", TableReflector<"ScriptNode", kScriptNode>),
    MethodEntry("isUserHasRole", "userID, roleID: Number", "Boolean"),
    MethodEntry("getAccessMask", "nodeID, userID: Number", "Number"),
    MethodEntry("getUsersWithPermissions", "nodeID, accessMask: Number", "Number[]"),
    ObjectMethodEntry("createUserAccessRightsHistory", "",
                      TableReflector<"UserAccessRightsHistory", kUserAccessRightsHistory>),
    MethodEntry("getTableFkDependencies", "tableID: Number", "Number[]"),
    MethodEntry("replaceRecordsRefs", "tableID, recordID, newRecordID, fkRefsTableID: Number", "Number"),
    PropertyEntry("RESTRUCTURE_UPDATE", "Strategy"),
    PropertyEntry("RESTRUCTURE_RECREATE", "Strategy"),
    MethodEntry("updateTableStructure", "tableID: Number", "String"),
    MethodEntry("restructureIndices", "tableID: Number, strategy: Metadata.RESTRUCTURE_*", "String"),
    MethodEntry("backupDatabase", "databaseID: Number, fileName: String", "String"),
    ObjectMethodEntry("createTableUser", "[userID: Number]", MetadataTableUserReflector),
    SharedListingEntry(NodeTypeReflection),
};

// Rows for a bulk entry have a fixed order: kind, name, parameter text, type text. For properties
// the third place stays empty, as in every row here. The names with DATA stand beside shorter
// ones, so READ and READ_DATA are separate members.
const TFieldInfo kPermissionsFields[] = {
    {fkPropertyField, "ALL", "", "Number"},         {fkPropertyField, "READ", "", "Number"},
    {fkPropertyField, "WRITE", "", "Number"},       {fkPropertyField, "DELETE", "", "Number"},
    {fkPropertyField, "ADD", "", "Number"},         {fkPropertyField, "EXECUTE", "", "Number"},
    {fkPropertyField, "READ_DATA", "", "Number"},   {fkPropertyField, "ADD_DATA", "", "Number"},
    {fkPropertyField, "MODIFY_DATA", "", "Number"}, {fkPropertyField, "DELETE_DATA", "", "Number"},
};

// A table of one entry that unfolds into the 10 rows above. The extra step gives the permissions
// the same type of table as the other objects, which is what ListReflectionTable is handed
// throughout.
const TReflectionEntry kPermissions[] = {
    BulkFieldsEntry(kPermissionsFields),
};

// Works by properties first and one call: 25 properties describe the replica, and "execute", the
// sole method, takes no arguments, so all settings have to come from those properties. The type
// texts are mixed in case ("string" beside "String", "double" beside "Number") and reach the
// consumer as they are.
const TReflectionEntry kReplica[] = {
    PropertyEntry("channelID", "Number"),
    PropertyEntry("sourceID", "Number"),
    PropertyEntry("fileName", "string"),
    PropertyEntry("sliceDateBegin", "DateTimeValue"),
    PropertyEntry("sliceDateEnd", "DateTimeValue"),
    PropertyEntry("maxRange", "double"),
    PropertyEntry("serverName", "String"),
    PropertyEntry("agentName", "String"),
    PropertyEntry("loginID", "Number"),
    PropertyEntry("login", "String"),
    PropertyEntry("password", "String"),
    PropertyEntry("receivingID", "Number"),
    PropertyEntry("backReceivingID", "Number"),
    PropertyEntry("enableAudit", "Boolean"),
    PropertyEntry("replaceData", "Boolean"),
    PropertyEntry("cancelIfNoData", "Boolean"),
    PropertyEntry("fullReplica", "Boolean"),
    PropertyEntry("syncMetadata", "Boolean"),
    PropertyEntry("constants", "Object"),
    PropertyEntry("replicaSize", "Number"),
    PropertyEntry("replicaID", "Number"),
    PropertyEntry("showReplicaLog", "Boolean"),
    PropertyEntry("blobReplica", "Boolean"),
    PropertyEntry("maxChunkSize", "Number"),
    PropertyEntry("deferredCheckConstraints", "Boolean"),
    MethodEntry("execute", "", "void"),
};

// Only "createReplica" gives an object to go into; the load methods are listed as void. A bar in a
// parameter text separates alternatives: "loadPex" takes either a binary object or a file path in
// its first place, and the second argument in brackets may be omitted.
const TReflectionEntry kReplications[] = {
    ObjectMethodEntry("createReplica", "", TableReflector<"Replica", kReplica>),
    MethodEntry("loadReplicationFile", "fileName: String", "void"),
    MethodEntry("loadReplicaFromTable", "replicaID, destinationID: Number", "void"),
    MethodEntry("loadPex", "binaryObject: Object|filePath: String, [infoFile: String]", "void"),
    MethodEntry("decomposePexIntoNodes", "binaryObject: Object|filePath: String", "Number[]"),
};

// Mail.

const TReflectionEntry kMailAttachment[] = {
    PropertyEntry("fileName", "String"),
    PropertyEntry("contentID", "String"),
    MethodEntry("loadFromFile", "[fileName: String]", "void"),
    MethodEntry("saveToFile", "filePath: String, [fileName: String]", "void"),
    MethodEntry("loadFromBinary", "binary: BinaryObject", "void"),
    MethodEntry("loadFromBlob", "field: BinaryField", "void"),
    MethodEntry("saveToBlob", "field: BinaryField", "void"),
};

// Both methods yield an attachment, but just "add" carries the maker. "addFile" names the same
// type by text, so a walk goes into the attachment's members once from this list, and the text
// lets a reader match the second method to them.
const TReflectionEntry kMailAttachmentsList[] = {
    PropertyEntry("count", "Number"),
    ObjectMethodEntry("add", "", TableReflector<"MailAttachment", kMailAttachment>),
    MethodEntry("addFile", "fileName: String", "MailAttachment"),
};

// The subject, the addresses and the two text forms are plain properties of the message, whereas
// attachments form a nested object with its own list. A walk goes from here to "attachments", then
// through "add" to a single attachment, and ends there.
const TReflectionEntry kMailMessage[] = {
    MethodEntry("markDelete", "", "void"),
    MethodEntry("toBinary", "", "BinaryObject"),
    MethodEntry("saveToBlob", "field: BinaryField", "void"),
    MethodEntry("toQuorvelDoc", "", "BinaryObject"),
    PropertyEntry("deleted", "Boolean"),
    PropertyEntry("text", "String"),
    PropertyEntry("textHtml", "String"),
    PropertyEntry("subject", "String"),
    PropertyEntry("fromAddress", "String"),
    PropertyEntry("toAddress", "String"),
    PropertyEntry("ccAddress", "String"),
    PropertyEntry("bccAddress", "String"),
    PropertyEntry("dateTime", "DateTime"),
    PropertyEntry("headers", "Object[]"),
    PropertyEntry("messageID", "String"),
    ObjectPropertyEntry("attachments", TableReflector<"MailAttachmentsList", kMailAttachmentsList>),
};

// Shared by "createMessage" and "createMessageFromDocument", so a message shows the same members
// whichever way it was made.
constexpr TProviderMaker MailMessageReflector = TableReflector<"MailMessage", kMailMessage>;

// The connection data are properties, and "connect" and "close" take no arguments. "send" refers
// to a message by type text only; the members of that type are listed through the methods of kMail
// that create one.
const TReflectionEntry kSmtpConnection[] = {
    PropertyEntry("authMechanizm", "String"), PropertyEntry("username", "String"),
    PropertyEntry("password", "String"),      PropertyEntry("host", "String"),
    MethodEntry("connect", "", "void"),       MethodEntry("send", "message: MailMessage", "void"),
    MethodEntry("close", "", "void"),
};

// Like the history list above, this describes a collection by its count alone. The items are not
// given a type here.
const TReflectionEntry kMailMessageList[] = {
    PropertyEntry("count", "Number"),
};

// Mirrors the SMTP list in its user name, password, host, "connect" and "close". Where the SMTP
// one has "send", this one has "messages", an object entry that leads to the count of messages and
// no further.
const TReflectionEntry kPop3Connection[] = {
    PropertyEntry("username", "String"),
    PropertyEntry("password", "String"),
    PropertyEntry("host", "String"),
    ObjectPropertyEntry("messages", TableReflector<"MailMessageList", kMailMessageList>),
    MethodEntry("connect", "", "void"),
    MethodEntry("close", "", "void"),
};

// The start of each walk through mail: two ways to make a message, one for each kind of
// connection, and text helpers. Connections and messages are made side by side, so neither list
// leads into the other except by the type text in "send".
const TReflectionEntry kMail[] = {
    ObjectMethodEntry("createMessage", "", MailMessageReflector),
    ObjectMethodEntry("createMessageFromDocument", "document: BinaryObject", MailMessageReflector),
    ObjectMethodEntry("createSmtpConnection", "", TableReflector<"SMTPConnection", kSmtpConnection>),
    ObjectMethodEntry("createPop3Connection", "", TableReflector<"POP3Connection", kPop3Connection>),
    MethodEntry("encodeText", "text: String, [charset: String, encoding: String]", "String"),
    MethodEntry("decodeText", "text: String", "String"),
    MethodEntry("loadMessageFromBinary", "binary: BinaryObject", "BinaryObject"),
};

// System, server, session, logging, debugging, notifications and the request-state dialog.

const TReflectionEntry kRunnableProcess[] = {
    PropertyEntry("application", "String"),
    PropertyEntry("isRunning", "Boolean"),
    PropertyEntry("resultCode", "Number"),
    PropertyEntry("consoleOutput", "String"),
    PropertyEntry("consoleError", "String"),
    MethodEntry("clearArguments", "", "void"),
    MethodEntry("addArgument", "String", "Process"),
    MethodEntry("addFileArgument", "String", "Process"),
    MethodEntry("addFileToArgument", "String", "Process"),
    MethodEntry("run", "", "void"),
    MethodEntry("terminate", "", "void"),
    MethodEntry("wait", "milliseconds", "Boolean"),
};

// The object that "lockMutex" of the System library gives. By this list a script ends its use with
// "close"; there is no separate method to lock again.
const TReflectionEntry kScriptMutex[] = {
    PropertyEntry("name", "String"),
    MethodEntry("close", "", "void"),
};

// Both methods take a varying number of arguments, which the parameter texts show with nested
// brackets. "createProcess" leads to a list whose "addArgument" names the type Process as text,
// the same name that RunnableProcessReflector uses, so a reader can see the chaining although a
// walk does not follow it.
const TReflectionEntry kSystemLibrary[] = {
    ObjectMethodEntry("createProcess", "[executable: String. [arg1: String...]]", RunnableProcessReflector),
    ObjectMethodEntry("lockMutex", "name: [String|Array of String] , [timeout: MilliSeconds]", ScriptMutexReflector),
};

// Properties and methods stand in one array, told apart by the first value of the row. Only method
// rows may have a parameter text, the third value; an empty last value, as for
// "getConnectedUserIDs", leaves the result type unstated. The type texts are in lower case here,
// while kServerConnectionFields writes String and Boolean for members of the same names.
const TFieldInfo kServerLibraryFields[] = {
    {fkPropertyField, "serverVersion", "", "string"},
    {fkPropertyField, "serverID", "", "string"},
    {fkPropertyField, "agentID", "", "string"},
    {fkPropertyField, "agentName", "", "string"},
    {fkPropertyField, "agentInstanceID", "", "number"},
    {fkMethodField, "getConnectedUserIDs", "", ""},
    {fkMethodField, "compareServerVersion", "string str1[,string str2]", "integer"},
    {fkMethodField, "isUserConnected", "userID: number", "boolean"},
};

// The 8 rows come first, then the one member that needs a maker. A field row has room for texts
// but not for a function, so a member that leads to another provider has to be an entry of its
// own.
const TReflectionEntry kServerLibrary[] = {
    BulkFieldsEntry(kServerLibraryFields),
    ObjectMethodEntry("connectToServer", "server ,bd , user, password", ServerConnectionReflector),
};

// Describes a connection to another server, as "connectToServer" gives it. It repeats members of
// the Server object, such as "serverVersion" and "isUserConnected", and adds "close", the
// notifications and "executeModule". The two arrays are independent, so a member meant for both
// must be written twice.
const TFieldInfo kServerConnectionFields[] = {
    {fkPropertyField, "serverVersion", "", "String"},
    {fkPropertyField, "serverID", "", "String"},
    {fkPropertyField, "agentID", "", "String"},
    {fkMethodField, "close", "", ""},
    {fkMethodField, "getConnectedUserIDs", "", ""},
    {fkMethodField, "isUserConnected", "userID: Number", "Boolean"},
    {fkMethodField, "sendNotificationToUser", "userId, topic", ""},
    {fkMethodField, "sendNotification", "topic", ""},
    {fkMethodField, "executeModule", "moduleID: Number, params: ScriptObject", "ScriptObject"},
};

// No entry here carries a maker, so a walk from Server ends at this list.
const TReflectionEntry kServerConnection[] = {
    BulkFieldsEntry(kServerConnectionFields),
};

// Repeats server data that the Server library lists too ("serverVersion", "agentID", "agentName",
// "serverID", "agentInstanceID"), next to what belongs to the client and the user. The user's ID
// is typed double and the session's number; both are texts and do not change how a value is
// handled here.
const TFieldInfo kSessionLibraryFields[] = {
    {fkPropertyField, "clientVersion", "", "string"},
    {fkPropertyField, "currentUserID", "", "double"},
    {fkPropertyField, "sessionID", "", "number"},
    {fkPropertyField, "clientHost", "", "string"},
    {fkPropertyField, "clientIP", "", "string"},
    {fkPropertyField, "clientOSUserName", "", "string"},
    {fkPropertyField, "serverVersion", "", "string"},
    {fkPropertyField, "agentName", "", "string"},
    {fkPropertyField, "agentID", "", "string"},
    {fkPropertyField, "serverID", "", "string"},
    {fkPropertyField, "agentInstanceID", "", "number"},
    {fkMethodField, "compareClientVersion", "string ver1[,string ver2]", "integer"},
    {fkMethodField, "compareServerVersion", "string ver1[,string ver2]", "integer"},
};

// One bulk entry for 13 members, 11 properties and 2 methods.
const TReflectionEntry kSessionLibrary[] = {
    BulkFieldsEntry(kSessionLibraryFields),
};

// Not to be confused with kSysLogLibrary: this is the object "Log", that one "SysLog", and both
// have a "writeLine". The parameter texts separate arguments by semicolons, which is just
// notation.
const TReflectionEntry kLog[] = {
    MethodEntry("writeLine", "arg1: Object; arg2: Object; ...", "void"),
    MethodEntry("write", "arg1: Object; arg2: Object; ...", "void"),
};

// "writeLine" has nothing but dots as its parameter text, and both result types are empty, so a
// listing says neither what the arguments are nor what comes back.
const TReflectionEntry kSysLogLibrary[] = {
    MethodEntry("writeLine", "...", ""),
    MethodEntry("traceLabel", "text: String", ""),
};

// The LEVEL properties have the type text Level, the same word that "getStatistics" uses for its
// parameter; that shared word is what links the constants to the method. The last two entries lead
// into Statistics, as their twins in kFonts do.
const TReflectionEntry kDebugLibrary[] = {
    PropertyEntry("LEVEL_BRIEF", "Level"),
    PropertyEntry("LEVEL_DETAILED", "Level"),
    PropertyEntry("LEVEL_DEBUG", "Level"),
    MethodEntry("getMemoryUsage", "[object: Object]", "String"),
    MethodEntry("getStatistics", "level: Level", "String"),
    MethodEntry("exceptionToString", "exception: Object", "String"),
    ObjectMethodEntry("getSQLStatistics", "databaseID, datasourceID: Number", StatisticsReflector),
    ObjectMethodEntry("getSQLSummaryStatistics", "databaseID: Number", StatisticsReflector),
};

// The items are typed Topic by text only. That type has no table here, so a walk from
// Notifications goes through "topics" to this list and stops.
const TReflectionEntry kTopics[] = {
    PropertyEntry("count", "integer"),
    MethodEntry("add", "double key", "Topic"),
};

// "topics" is a nested object and "createTopic" a method that gives a Topic by text. The new
// topic's members are thus not part of any listing made from this table.
const TReflectionEntry kNotificationsLibrary[] = {
    ObjectPropertyEntry("topics", TableReflector<"Topics", kTopics>),
    MethodEntry("createTopic", "", "Topic"),
};

// Belongs to RequestStateReflector and is not one of the global objects, so a consumer that wants
// it has to ask for that provider. The dialog is steered both by properties such as "caption" and
// "position" and by methods, with "enter" and "leave" as a pair; "caption" may also be given to
// "enter" as its optional argument.
const TReflectionEntry kRequestState[] = {
    MethodEntry("setProgressRange", "min, max: Number", "void"),
    MethodEntry("next", "", "void"),
    MethodEntry("writeLog", "msg: String", "void"),
    MethodEntry("enter", "[caption: string]", "void"),
    MethodEntry("leave", "", "void"),
    PropertyEntry("caption", "String"),
    PropertyEntry("instruction", "String"),
    PropertyEntry("text", "String"),
    PropertyEntry("resultText", "String"),
    PropertyEntry("position", "Number"),
    PropertyEntry("isCancelled", "Boolean"),
};

// Network.

const TReflectionEntry kInternetFileCommon[] = {
    PropertyEntry("Eof", "Boolean"),
    MethodEntry("Close", "", "void"),
};

// The six reading methods are followed by the two members every Internet file has, 8 in all. The
// shared listing keeps "Eof" and "Close" in one table, so a change there reaches both file kinds.
// Names here begin with capitals, unlike those of most other tables, and have to be kept so
// because script names are case-sensitive.
const TReflectionEntry kBinaryFile[] = {
    MethodEntry("ReadInt32", "", "Number"),
    MethodEntry("ReadUInt32", "", "Number"),
    MethodEntry("ReadInt16", "", "Number"),
    MethodEntry("ReadByte", "", "Number"),
    MethodEntry("ReadSingle", "", "Number"),
    MethodEntry("ReadDouble", "", "Number"),
    SharedListingEntry(TableReflection<kInternetFileCommon>),
};

// Two reading methods and the two shared ones, 4 members. They differ from the binary kind in the
// unit read: a line or the whole rest, not a number of fixed size.
const TReflectionEntry kTextFile[] = {
    MethodEntry("ReadLine", "", "String"),
    MethodEntry("ReadToEnd", "", "String"),
    SharedListingEntry(TableReflection<kInternetFileCommon>),
};

// Two entries may have the same name: each is one way to call "update", once with a number and
// once with a field, and both are listed. A consumer that stores members in a map by name would
// lose one of them.
const TReflectionEntry kCrc32[] = {
    PropertyEntry("value", "Number"),
    MethodEntry("reset", "", "void"),
    MethodEntry("update", "num: Number", "void"),
    MethodEntry("update", "field: DatasourceField", "void"),
    MethodEntry("finish", "", "void"),
};

// "update" returns the digest object itself in kind, so calls can be strung together and the table
// refers to its own provider. kCrc32 differs here: its "update" is void. With the self-reference a
// walk from this list can go down without end unless it is limited.
const TReflectionEntry kTMD5[] = {
    MethodEntry("reset", "", "void"),
    ObjectMethodEntry("update", "value | field: DatasourceField", NetTMD5Reflector),
    MethodEntry("finish", "", "void"),
    PropertyEntry("value", "String"),
};

// The maker has to be a separate function declared ahead of the table. TableReflector with kTMD5
// could not be written inside kTMD5, because the length of that array, a part of its type, is not
// known until its initialiser is complete.
ComPtr<IReflectionProvider> NetTMD5Reflector() { return TableReflector<"TMD5", kTMD5>(); }

// Requests and replies are separate steps in this list. The request methods give a Boolean, and
// what came back is read from the same object: "replyValueCount" for the number of values, then
// "replyValue" and "replyValueOid" by index. "setRequest" takes its arguments in pairs of MIB and
// value.
const TReflectionEntry kNetSnmp[] = {
    PropertyEntry("host", "String"),
    PropertyEntry("port", "Number"),
    PropertyEntry("community", "String"),
    PropertyEntry("replyValueCount", "Number"),
    PropertyEntry("replyErrorIndex", "Number"),
    PropertyEntry("replyErrorStatus", "Number"),
    MethodEntry("getRequest", "MIB1, MIB2, ... : String", "Boolean"),
    MethodEntry("getNextRequest", "MIB1, MIB2, ... : String", "Boolean"),
    MethodEntry("setRequest", "MIB1, Val1, MIB2, Val2, ... : String", "Boolean"),
    MethodEntry("replyValue", "Index: Number", "String"),
    MethodEntry("replyValueOid", "Index: Number", "String"),
};

// The MD5, SHA-1 and SHA-256 methods all use the same maker, so their results show one type name,
// TMD5, and the same four members. A member added for one of them appears for all three. CRC32 has
// its own table and SNMP its own maker. The file methods give the providers for the binary and the
// text file, so a walk can go into both.
const TReflectionEntry kNet[] = {
    PropertyEntry("ftpProxy", "String"),
    PropertyEntry("httpProxy", "String"),
    PropertyEntry("useProxy", "Boolean"),
    ObjectMethodEntry("openBinaryFile", "Url: String", BinaryFileReflector),
    ObjectMethodEntry("openTextFile", "Url: String [,charset:String]", TextFileReflector),
    ObjectMethodEntry("createCRC32", "", TableReflector<"TCRC32", kCrc32>),
    ObjectMethodEntry("createMD5", "", NetTMD5Reflector),
    ObjectMethodEntry("createSha1", "", NetTMD5Reflector),
    ObjectMethodEntry("createSha256", "", NetTMD5Reflector),
    ObjectMethodEntry("createSnmp", "", NetSnmpReflector),
    MethodEntry("downloadTo", "Url: String, FileName: String", "void"),
};

// A shorter relative of kNet: the proxies without "useProxy", and the two file methods without
// digests, SNMP or download. It is served by NetLibraryReflector, whereas the global object "Net"
// uses kNet. An addition to one does not appear in the other.
const TReflectionEntry kNetLibrary[] = {
    PropertyEntry("ftpProxy", "String"),
    PropertyEntry("httpProxy", "String"),
    ObjectMethodEntry("openTextFile", "url: String [,charset:String]", TextFileReflector),
    ObjectMethodEntry("openBinaryFile", "url: String", BinaryFileReflector),
};

// File system.

const TReflectionEntry kEnumDirectory[] = {
    PropertyEntry("isDirectory", "Boolean"),
    PropertyEntry("name", "String"),
    PropertyEntry("pathName", "String"),
    PropertyEntry("size", "Number"),
    MethodEntry("reset", "", "void"),
    MethodEntry("next", "", "Boolean"),
    ObjectMethodEntry("enumDirectory", "", EnumDirectoryReflector),
};

// Shared by two tables: "enumDirectory" of the FileSystem object starts an enumeration, and
// "enumDirectory" of an enumeration opens one for a subdirectory with the same list. Since this
// nests without limit in a listing, just as directories may, a walk has to stop by its own rule.
ComPtr<IReflectionProvider> EnumDirectoryReflector() { return TableReflector<"EnumDirectory", kEnumDirectory>(); }

// Four settings come first, then the writing methods. Beside "close" there is "flush", which by
// its name and list position is a call of its own, so a script can use either.
const TReflectionEntry kTextFileWriter[] = {
    PropertyEntry("delimiter", "String"),
    PropertyEntry("codepage", "String"),
    PropertyEntry("lineSeparator", "String"),
    PropertyEntry("fileName", "String"),
    MethodEntry("flush", "", "void"),
    MethodEntry("write", "text: String, size: Number", "void"),
    MethodEntry("writeLine", "text: String", "void"),
    MethodEntry("close", "", "void"),
};

// Named so that the long kFileSystemLibrary entry stays readable; it stands for the same function
// as the written-out template.
constexpr TProviderMaker TextFileWriterReflector = TableReflector<"TextFileWriter", kTextFileWriter>;

// The seven members that an entry has whether an archive is being written or read. The
// modification time is a Number here, not a Date.
const TReflectionEntry kZipEntryCommon[] = {
    PropertyEntry("comment", "String"),      PropertyEntry("compressedSize", "Number"),
    PropertyEntry("crc", "Number"),          PropertyEntry("name", "String"),
    PropertyEntry("size", "Number"),         PropertyEntry("modificationTime", "Number"),
    PropertyEntry("isDirectory", "Boolean"),
};

// Adds nothing to the common list, yet has its own table and type name, so that members for
// written entries alone can be added without touching the reader's. The reader's entry below shows
// that case.
const TReflectionEntry kZipWriterEntry[] = {
    SharedListingEntry(TableReflection<kZipEntryCommon>),
};

constexpr TProviderMaker ZipWriterEntryReflector = TableReflector<"ZipWriterEntry", kZipWriterEntry>;

// "nextEntry" gives the description of the entry, while the content goes through the writer
// itself: the three writeFrom methods belong to this list and take no entry as an argument. The
// source can be a file, a binary object or a field.
const TReflectionEntry kZipWriter[] = {
    PropertyEntry("compressed", "Boolean"),
    PropertyEntry("comment", "String"),
    MethodEntry("close", "", "void"),
    ObjectMethodEntry("nextEntry", "entryName: String", ZipWriterEntryReflector),
    MethodEntry("writeFromFile", "fileName: String", "void"),
    MethodEntry("writeFromBinary", "binary: BinaryObject", "void"),
    MethodEntry("writeFromBlob", "field: BinaryField", "void"),
};

constexpr TProviderMaker ZipWriterReflector = TableReflector<"ZipWriter", kZipWriter>;

// The 7 common members and then 3 ways to get the content, 10 in all. Here the content belongs to
// the entry, the reverse of the writer, where the archive object takes it.
const TReflectionEntry kZipReaderEntry[] = {
    SharedListingEntry(TableReflection<kZipEntryCommon>),
    PropertyEntry("asBinary", "BinaryObject"),
    MethodEntry("saveToFile", "fileName: String", "void"),
    MethodEntry("saveToBlob", "field: BinaryField", "void"),
};

constexpr TProviderMaker ZipReaderEntryReflector = TableReflector<"ZipReaderEntry", kZipReaderEntry>;

// The same entry type is reached twice, as the property "entry" and as the result of "nextEntry",
// whose name argument is optional. "extractTo" works on the whole archive and needs just a folder,
// so its use does not depend on an entry in this list.
const TReflectionEntry kZipReader[] = {
    ObjectPropertyEntry("entry", ZipReaderEntryReflector),
    MethodEntry("close", "", "void"),
    ObjectMethodEntry("nextEntry", "[entryName: String]", ZipReaderEntryReflector),
    MethodEntry("reset", "", "void"),
    MethodEntry("extractTo", "destinationFolder: String", "void"),
};

constexpr TProviderMaker ZIPReaderReflector = TableReflector<"ZipReader", kZipReader>;

// Has the same three writeFrom methods as the ZIP writer but no "nextEntry", and "name" and
// "comment" are properties of the writer itself.
const TReflectionEntry kGZipWriter[] = {
    PropertyEntry("comment", "String"),
    PropertyEntry("name", "String"),
    MethodEntry("writeFromFile", "sourceFile: String", "void"),
    MethodEntry("writeFromBinary", "binary: BinaryObject", "void"),
    MethodEntry("writeFromBlob", "field: BinaryField", "void"),
    MethodEntry("close", "", "void"),
};

constexpr TProviderMaker GZipWriterReflector = TableReflector<"GZipWriter", kGZipWriter>;

// "openTextFile" and "openBinaryFile" are typed Object by text here, although the methods of the
// same names in kNet carry makers. A walk therefore finds the members of opened files under Net
// but not under FileSystem. What can be followed from here are the enumeration, the text writer
// and the three archive objects. The makers with short names are the constants defined just above,
// so those tables have to stay ahead of this one.
const TReflectionEntry kFileSystemLibrary[] = {
    MethodEntry("deleteFile", "fileName: String", "Boolean"),
    MethodEntry("isFileExists", "pathname: String", "Boolean"),
    MethodEntry("isDirectoryExists", "pathname: String", "Boolean"),
    MethodEntry("makeDirectoryPath", "path: String", "Boolean"),
    MethodEntry("removeDirectory", "path: String", "Boolean"),
    MethodEntry("openTextFile", "pathname: String, cs: Object", "Object"),
    MethodEntry("openBinaryFile", "pathname: String", "Object"),
    MethodEntry("readDirectory", "pathname: String", "String[]"),
    ObjectMethodEntry("enumDirectory", "pathname: String", EnumDirectoryReflector),
    ObjectMethodEntry("createTextFile", "pathname: String, codepage: String", TextFileWriterReflector),
    MethodEntry("copyFile", "sourceFileName: String; destFileName: String; overrideFile: Boolean", "void"),
    ObjectMethodEntry("createZipWriter", "fileName: String", ZipWriterReflector),
    ObjectMethodEntry("createZipReader", "source: Object", ZIPReaderReflector),
    ObjectMethodEntry("createGZipWriter", "fileName: String", GZipWriterReflector),
};

// Graphics and schemes.

const TReflectionEntry kWebCanvas[] = {
    PropertyEntry("width", "Number"),
    PropertyEntry("height", "Number"),
    MethodEntry("getImage", "format : String", "BinaryObject"),
    MethodEntry("setFillColor", "ABGR : Number", "void"),
    MethodEntry("setFillGradient", "x0, y0 : Number; ABGR0 : Number; x1, y1 : Number; ABGR1 : Number; cycled : Boolean",
                "void"),
    MethodEntry("setStrokeColor", "ABGR : Number; [width : Number; pattern : Array]", "void"),
    MethodEntry("setFont", "name : String; size : Number; style : Number", "void"),
    MethodEntry("drawText", "x, y : Number; Text : String; [angle : Number]", "void"),
    MethodEntry("strokeRect", "x0, y0, width, height : Number", "void"),
    MethodEntry("fillRect", "x0, y0, width, height : Number", "void"),
    MethodEntry("drawRect", "x0, y0, width, height : Number", "void"),
    MethodEntry("strokeEllipse", "xc, yc : Number; rx, ry : Number", "void"),
    MethodEntry("fillEllipse", "xc, yc : Number; rx, ry : Number", "void"),
    MethodEntry("drawEllipse", "xc, yc : Number; rx, ry : Number", "void"),
    MethodEntry("strokeArc", "xc, yc : Number; rx, ry : Number; start, extent : Number", "void"),
    MethodEntry("fillArc", "xc, yc : Number; rx, ry : Number; start, extent : Number", "void"),
    MethodEntry("drawArc", "xc, yc : Number; rx, ry : Number; start, extent : Number", "void"),
    MethodEntry("setPixel", "x, y : Number", "void"),
    MethodEntry("drawImage", "Image : WebImage; x, y : Number; rot_angle : Number; scaleX, scaleY : Number", "void"),
    MethodEntry("strokePolygon", "x1, y1, x2, y2, ... : Number", "void"),
    MethodEntry("strokePolygon", "xy : Array", "void"),
    MethodEntry("fillPolygon", "x1, y1, x2, y2, ... : Number", "void"),
    MethodEntry("fillPolygon", "xy : Array", "void"),
    MethodEntry("drawPolygon", "x1, y1, x2, y2, ... : Number", "void"),
    MethodEntry("drawPolygon", "xy : Array", "void"),
    MethodEntry("strokePolyline", "x1, y1, x2, y2, ... : Number", "void"),
    MethodEntry("strokePolyline", "xy : Array", "void"),
};

// The type WebImage that the canvas method "drawImage" names in its parameter text. An image
// describes just its size; there are no drawing members.
const TReflectionEntry kWebImage[] = {
    PropertyEntry("width", "Number"),
    PropertyEntry("height", "Number"),
};

// Canvas and image are the two kinds with tables of their own. "convertZandorTo" gives a
// BinaryObject by text and has parameter names without types.
const TReflectionEntry kGraphics[] = {
    ObjectMethodEntry("createCanvas2D", "width, height : Number", TableReflector<"WebCanvas", kWebCanvas>),
    ObjectMethodEntry("imageFromNode", "nodeId : Number", TableReflector<"WebImage", kWebImage>),
    MethodEntry("convertZandorTo", "format, data, keepId, tableId, fldID, recordId", "BinaryObject"),
};

// A single way in: the scheme is found by two numbers, and the rest of the scheme's members hang
// below the result. The path goes from here to Scheme, then to Shape, Point or Layer, and from
// Shape and Layer to Bounds, where it ends.
const TReflectionEntry kSchemesLibrary[] = {
    ObjectMethodEntry("getScheme", "keepNode: Number; ID: Number", SchemeReflector),
};

// The same lookup exists for several forms of position: scheme coordinates as a point or as x and
// y, and tile coordinates as a point or as x, y and z. The tile forms have an extra number, which
// is why "tileXyzToScheme" takes three values for a result with two. Layers are counted with
// "layersCount" and fetched by index.
const TReflectionEntry kScheme[] = {
    PropertyEntry("ID", "Number"),
    PropertyEntry("keepNode", "Number"),
    PropertyEntry("name", "String"),
    ObjectMethodEntry("tilePointToScheme", "point: TilePoint", PointReflector),
    ObjectMethodEntry("tileXyzToScheme", "x: Number; y: Number; z: Number", PointReflector),
    ObjectMethodEntry("shapeByID", "ID: Number", ShapeReflector),
    ObjectMethodEntry("shapeByPoint", "point: Point; [bindOnly: Boolean; ignoreTexts: Boolean; String layersConfig]",
                      ShapeReflector),
    ObjectMethodEntry("shapeByXY",
                      "x: Number; y: Number; [bindOnly: Boolean; ignoreTexts: Boolean; String layersConfig]",
                      ShapeReflector),
    ObjectMethodEntry("shapeByTilePoint",
                      "point: TilePoint; [bindOnly: Boolean; ignoreTexts: Boolean; String layersConfig]",
                      PointReflector),
    ObjectMethodEntry("shapeByTileXyz",
                      "x: Number; y: Number; z: Number; [bindOnly: Boolean; ignoreTexts: Boolean; String layersConfig]",
                      ShapeReflector),
    MethodEntry("layersCount", "", "Number"),
    ObjectMethodEntry("layer", "index: Number", LayerReflector),
};

// Ends the walk for each member that yields a position. The parameter texts with TilePoint mean
// another type, for which no list is given.
const TReflectionEntry kPoint[] = {
    PropertyEntry("x", "Number"),
    PropertyEntry("y", "Number"),
};

// "layerID" and "objectID" are plain numbers and carry no maker, so there is no step from a shape
// to its layer; a reader goes back to the scheme for that. "bounds" is the one object here.
const TReflectionEntry kShape[] = {
    PropertyEntry("ID", "Number"),
    PropertyEntry("type", "Number"),
    ObjectPropertyEntry("bounds", BoundsReflector),
    PropertyEntry("layerID", "Number"),
    PropertyEntry("objectID", "Number"),
};

// The corners are named Point by text and not by PointReflector, so a walk that came through a
// shape or a layer stops here.
const TReflectionEntry kBounds[] = {
    PropertyEntry("leftTop", "Point"),
    PropertyEntry("rightBottom", "Point"),
};

// A layer has both an "ID" and an "index". The method "layer" of a scheme takes the index, so the
// two must not be taken for each other.
const TReflectionEntry kLayer[] = {
    PropertyEntry("ID", "Number"),
    PropertyEntry("index", "Number"),
    PropertyEntry("name", "String"),
    PropertyEntry("visible", "Boolean"),
    ObjectPropertyEntry("bounds", BoundsReflector),
};

// XML and SOAP. The element and reader lists grow by extension: an XML reader is an element with
// "subReader", a sub-reader a reader with "next"; every SOAP element kind begins with the list of
// "SoapElement".

// The objects that name their own kind among their results: their makers are declared ahead of
// their tables.
ComPtr<IReflectionProvider> XmlDomElementInPlace();
ComPtr<IReflectionProvider> XmlSubReaderInPlace();
ComPtr<IReflectionProvider> SoapElementInPlace();

// The base list of XML elements: "XmlDomElement" itself.
const TReflectionEntry kBaseXml[] = {
    PropertyEntry("tagName", "String"),
    PropertyEntry("tagText", "String"),
    MethodEntry("attr", "name: String|Number [,default: Object]", "String"),
    MethodEntry("attrName", "index: Number", "String"),
    PropertyEntry("attrCount", "Number"),
    ObjectMethodEntry("tag", "name: String|Number [,default: Object]", XmlDomElementInPlace),
    PropertyEntry("tagCount", "Number"),
    MethodEntry("checkTag", "expectedTagName: String", ""),
};

// Gives the base list a name that serves two uses: as the whole list of XmlDomElement and as the
// first part of the reader's list.
constexpr TSharedListing BaseXmlReflection = TableReflection<kBaseXml>;

// The list of the first "XmlReader"; its "subReader" is a sub-reader.
const TReflectionEntry kBaseXmlReader[] = {
    SharedListingEntry(BaseXmlReflection),
    ObjectMethodEntry("subReader", "", XmlSubReaderInPlace),
};

constexpr TSharedListing BaseXmlReaderReflection = TableReflection<kBaseXmlReader>;

// The lists add up step by step: 8 base members, 9 with "subReader", 10 with "next". Since
// "subReader" comes in with the shared part, a sub-reader offers a further sub-reader, and a walk
// can descend without end.
const TReflectionEntry kXmlSubReader[] = {
    SharedListingEntry(BaseXmlReaderReflection),
    MethodEntry("next", "[expectedTagName: String]", "Boolean"),
};

// The target of "tag" in the very list it shows: a tag of an element is an element again. That is
// the ring for which the declaration above kBaseXml is needed.
ComPtr<IReflectionProvider> XmlDomElementInPlace() { return Reflector("XmlDomElement", BaseXmlReflection); }
// For the first reader, which has no "next". Both "createReader" of Xml and "createXmlReader" of a
// SOAP result use this function.
ComPtr<IReflectionProvider> XmlReaderInPlace() { return Reflector("XmlReader", BaseXmlReaderReflection); }
// Gives the type name XmlReader like the function before it, but with the longer list. The name
// alone thus does not tell which members a reader has; a consumer that keeps lists by type name
// would mix up the 9 and the 10 members.
ComPtr<IReflectionProvider> XmlSubReaderInPlace() { return TableReflector<"XmlReader", kXmlSubReader>(); }

// The result type of "validate". A message and its place in the text are all it holds.
const TReflectionEntry kXmlError[] = {
    PropertyEntry("message", "String"),
    PropertyEntry("lineNumber", "Number"),
    PropertyEntry("columnNumber", "Number"),
};

// Its writing methods name their result by type text only, so that a walk ends at them.
const TReflectionEntry kXmlWriter[] = {
    MethodEntry("tag", "name: String, [text: String]", "XmlWriter"),
    MethodEntry("text", "text: String", "XmlWriter"),
    MethodEntry("xml", "o:String|XmlWriter", "XmlWriter"),
    MethodEntry("cdata", "o:String|XmlWriter", "XmlWriter"),
    MethodEntry("attr", "name, value: String", "XmlWriter"),
    MethodEntry("begin", "tagName: String", "XmlWriter"),
    MethodEntry("end", "[tagName: String]", "XmlWriter"),
    MethodEntry("toString", "", "String"),
    MethodEntry("toBinary", "[codepage: String]", "BinaryObject"),
    MethodEntry("saveToFile", "fileName: String [,codepage: String]", ""),
    MethodEntry("saveToBlob", "field: BinaryField [,codepage: String]", ""),
    PropertyEntry("asString", "String"),
    PropertyEntry("codepage", "String"),
    PropertyEntry("calculateSize", "boolean"),
    PropertyEntry("contentSize", "number"),
};

// The reader and the error lead on to their own lists. The writer is wrapped by TableReflector
// here and by XmlWriterReflector further down; both use the name XmlWriter and the table
// kXmlWriter, so they describe the same thing, but a rename has to be made in both places.
const TReflectionEntry kXml[] = {
    ObjectMethodEntry("validate", "xml, xsd: string", TableReflector<"XmlError", kXmlError>),
    ObjectMethodEntry("createReader", "xml: string", XmlReaderInPlace),
    ObjectMethodEntry("createWriter", "[codepage: String]", TableReflector<"XmlWriter", kXmlWriter>),
    MethodEntry("canonicalize", "xml, alg, exprXPath", "BinaryObject"),
};

// Used for the property "elementName" of each element and for "createName" of a message.
// "attributeNames" gives SoapName[] by text, and this is the list that text refers to.
const TReflectionEntry kSoapName[] = {
    PropertyEntry("localName", "String"),
    PropertyEntry("prefix", "String"),
    PropertyEntry("uri", "String"),
    PropertyEntry("qualifiedName", "String"),
};

// The 18 members that every SOAP element kind reports first.
const TReflectionEntry kSoapElement[] = {
    PropertyEntry("value", "String"),
    ObjectPropertyEntry("elementName", TableReflector<"SoapName", kSoapName>),
    PropertyEntry("localName", "String"),
    PropertyEntry("encodingStyle", "String"),
    PropertyEntry("namespaces", "{key:value}[]"),
    PropertyEntry("asString", "String"),
    ObjectMethodEntry("addElement", "name[, prefix, uri]", SoapElementInPlace),
    MethodEntry("detach", "", ""),
    ObjectMethodEntry("parentElement", "", SoapElementInPlace),
    MethodEntry("elements", "[path]", "SoapElement[]"),
    ObjectMethodEntry("element", "[path]", SoapElementInPlace),
    ObjectMethodEntry("addAttribute", "value, name[, prefix, uri]", SoapElementInPlace),
    MethodEntry("removeAttribute", "name[, prefix, uri]", "boolean"),
    MethodEntry("attributeNames", "", "SoapName[]"),
    MethodEntry("attribute", "name[, prefix, uri]", "String"),
    ObjectMethodEntry("addXml", "data[, codepage]", SoapElementInPlace),
    ObjectMethodEntry("text", "str", SoapElementInPlace),
    ObjectMethodEntry("cdata", "str", SoapElementInPlace),
};

// Used by nearly half of the entries in its own table, since adding to an element, or asking for
// its parent or a child, yields an element. A SOAP walk without a depth limit would multiply at
// each level, not merely go on: 8 of the 18 members lead back here.
ComPtr<IReflectionProvider> SoapElementInPlace() { return TableReflector<"SoapElement", kSoapElement>(); }

// Exactly the 18 shared members under the name SoapEnvelope. The table exists so that the envelope
// has its own type name and its own place for additions.
const TReflectionEntry kSoapEnvelope[] = {
    SharedListingEntry(TableReflection<kSoapElement>),
};

// 18 shared members and 3 header attributes, 21 in all. An object of this kind comes from
// "addHeaderElement", not from "addElement", whose result is described as a plain element.
const TReflectionEntry kSoapHeaderElement[] = {
    SharedListingEntry(TableReflection<kSoapElement>),
    PropertyEntry("actor", "String"),
    PropertyEntry("mustUnderstand", "boolean"),
    PropertyEntry("relay", "boolean"),
};

// "addHeaderElement" carries the maker for the header element, while "headerElements" gives an
// array of them by text, as arrays do throughout these tables. The type text SoapHeaderElement
// matches the name given to the maker, which lets a reader connect the two.
const TReflectionEntry kSoapHeader[] = {
    SharedListingEntry(TableReflection<kSoapElement>),
    ObjectMethodEntry("addHeaderElement", "name[, prefix, uri]",
                      TableReflector<"SoapHeaderElement", kSoapHeaderElement>),
    MethodEntry("headerElements", "[filter]", "SoapHeaderElement[]"),
};

// Adds 5 members to the shared 18. "detail" reads the detail element and "addDetail" makes one;
// both are described as plain elements, so from a fault a walk gets back into the ring of
// SoapElement.
const TReflectionEntry kSoapFault[] = {
    SharedListingEntry(TableReflection<kSoapElement>),
    PropertyEntry("faultCode", "String"),
    PropertyEntry("faultString", "String"),
    PropertyEntry("faultActor", "String"),
    ObjectPropertyEntry("detail", SoapElementInPlace),
    ObjectMethodEntry("addDetail", "", SoapElementInPlace),
};

// Property and method use the same template with the same arguments, hence one and the same
// function. An existing fault and an added one are therefore listed alike.
const TReflectionEntry kSoapBody[] = {
    SharedListingEntry(TableReflection<kSoapElement>),
    ObjectPropertyEntry("fault", TableReflector<"SoapFault", kSoapFault>),
    ObjectMethodEntry("addFault", "", TableReflector<"SoapFault", kSoapFault>),
};

// Not an element: it leaves out the shared list on purpose of kind and has MIME headers and a text
// form alone. It describes the "soapPart" of a message.
const TReflectionEntry kSoapPart[] = {
    PropertyEntry("mimeHeaders", "{key:value}[]"),
    PropertyEntry("asString", "String"),
};

// Content and headers of one attachment. "addPart" of a message leads here by a maker, the array
// "parts" by the text AttachmentPart[].
const TReflectionEntry kAttachmentPart[] = {
    PropertyEntry("mimeHeaders", "{key:value}[]"), PropertyEntry("size", "number"),
    PropertyEntry("contentID", "String"),          PropertyEntry("contentType", "String"),
    PropertyEntry("asBinary", "BinaryObject"),
};

// The node from which the SOAP kinds are reached: envelope, header and body are separate
// properties, so a script need not search for them in the tree. Each has a longer or equal list
// compared with SoapElement, and each leads into that ring. The parts beside the envelope are
// counted by "partsCount" and listed in "parts".
const TReflectionEntry kSoapMessage[] = {
    PropertyEntry("protocolVersion", "String"),
    PropertyEntry("mimeHeaders", "{key:value}[]"),
    ObjectPropertyEntry("envelope", TableReflector<"SoapEnvelope", kSoapEnvelope>),
    ObjectPropertyEntry("header", TableReflector<"SoapHeader", kSoapHeader>),
    ObjectPropertyEntry("body", TableReflector<"SoapBody", kSoapBody>),
    ObjectPropertyEntry("soapPart", TableReflector<"SoapPart", kSoapPart>),
    PropertyEntry("partsCount", "number"),
    PropertyEntry("parts", "AttachmentPart[]"),
    PropertyEntry("contentID", "String"),
    PropertyEntry("asString", "String"),
    PropertyEntry("asBinary", "BinaryObject"),
    ObjectMethodEntry("createName", "name[, prefix, uri]]", TableReflector<"SoapName", kSoapName>),
    ObjectMethodEntry("addPart", "contentType, data[, codepage]", TableReflector<"AttachmentPart", kAttachmentPart>),
    MethodEntry("clearParts", "", ""),
    MethodEntry("toString", "[codepage]", "String"),
};

// Its reader is one of the first kind, as "createReader" of "Xml" gives.
const TReflectionEntry kSoapResult[] = {
    PropertyEntry("asString", "String"),
    PropertyEntry("asSource", "String"),
    ObjectMethodEntry("createXmlReader", "", XmlReaderInPlace),
};

// Two ways to work: "execute" takes an address, an action and data and gives a result, while
// "createMessage" builds a message with optional arguments. The two protocol constants have the
// type String, and "protocolVersion" of a message is a String as well.
const TReflectionEntry kSoap[] = {
    ObjectMethodEntry("execute", "url, action: String, data: {key:value}", TableReflector<"SoapResult", kSoapResult>),
    ObjectMethodEntry("createMessage", "[version, data, codepage, headers]",
                      TableReflector<"SoapMessage", kSoapMessage>),
    PropertyEntry("PROTOCOL_VERSION_11", "String"),
    PropertyEntry("PROTOCOL_VERSION_12", "String"),
};

// Spreadsheets and PDF.

// One listing serves the sheets that "createSheet" and "readSheet" give.
const TReflectionEntry kWorkbookSheetCells[] = {
    PropertyEntry("firstUsedColumn", "Number"),
    PropertyEntry("firstUsedRow", "Number"),
    PropertyEntry("lastUsedColumn", "Number"),
    PropertyEntry("lastUsedRow", "Number"),
    MethodEntry("cells", "row:Number,col:[Number,String]", "Variant"),
    MethodEntry("setCell", "row:Number,col:[Number,String],v:Variant[,s:Object]", ""),
    MethodEntry("setCellFormula", "row:Number,col:[Number,String],f:String[,s:Object]", ""),
    MethodEntry("evaluateCell", "row:Number,col:[Number,String]", ""),
    MethodEntry("clearCell", "row:Number,col:[Number,String]", ""),
    MethodEntry("setCellStyle", "row:Number,col:[Number,String],s:ExcelCellStyle", ""),
    ObjectMethodEntry("getCellStyle", "row:Number,col:[Number,String]", ExcelCellStyleReflector),
    MethodEntry("getCellType", "row:Number,col:[Number,String]", "Number"),
    MethodEntry("isCellFormula", "row:Number,col:[Number,String]", "Boolean"),
    MethodEntry("insertRow", "row:Number[,count:Number]", ""),
    MethodEntry("removeRow", "row:Number[,count:Number]", ""),
    MethodEntry("clearRow", "row:Number[,count:Number]", ""),
    MethodEntry("copyRow", "src:Number,dest:Number[,count:Number]", ""),
    MethodEntry("insertColumn", "col:[Number,String][,count:Number]", ""),
    MethodEntry("removeColumn", "col:[Number,String][,count:Number]", ""),
    MethodEntry("clearColumn", "col:[Number,String][,count:Number]", ""),
    MethodEntry("autosizeColumn", "col:[Number,String]", ""),
    MethodEntry("groupColumns", "from:[Number,String],to:[Number,String]", ""),
    MethodEntry("ungroupColumns", "from:[Number,String],to:[Number,String]", ""),
    MethodEntry("groupRows", "from:Number,to:Number", ""),
    MethodEntry("ungroupRows", "from:Number,to:Number", ""),
    MethodEntry("setColumnHidden", "col:[Number,String],v:Boolean", ""),
    MethodEntry("setRowHidden", "row:Number,v:Boolean", ""),
    MethodEntry("mergeCells", "row:Number,col:[Number,String],cntR:Number,cntC:Number", ""),
    MethodEntry("unmergeCells", "row:Number,col:[Number,String]", ""),
    MethodEntry("isMergedCell", "row:Number,col:[Number,String]", "Boolean"),
};

// The two sheet methods name the same template instance, so new and existing sheets show one list.
// Sheets are addressed by number or name in "readSheet" and "removeSheet", but "sheetName" takes
// an index and "setSheetIndex" a name first and then the index; the order of arguments differs
// from "setSheetName". "createFont" and "createCellStyle" accept an existing object in brackets,
// that is, optionally.
const TReflectionEntry kExcelWorkbook[] = {
    PropertyEntry("countSheets", "Number"),
    MethodEntry("close", "", ""),
    ObjectMethodEntry("createSheet", "name: String", TableReflector<"WorkbookSheetCells", kWorkbookSheetCells>),
    ObjectMethodEntry("readSheet", "sheet : [Number, String]",
                      TableReflector<"WorkbookSheetCells", kWorkbookSheetCells>),
    MethodEntry("removeSheet", "sheet : [Number, String]", ""),
    MethodEntry("sheetName", "index: Number", "String"),
    MethodEntry("indexOf", "name: String", "Number"),
    MethodEntry("setSheetIndex", "name: String, index: Number", ""),
    MethodEntry("setSheetName", "index: Number, name: String", ""),
    MethodEntry("saveToFile", "name: String", ""),
    MethodEntry("saveToBlob", "o : Object", ""),
    ObjectMethodEntry("createFont", "[o : ExcelFont]", ExcelFontReflector),
    ObjectMethodEntry("createCellStyle", "[o : ExcelCellStyle]", ExcelCellStyleReflector),
    MethodEntry("evaluateCells", "", ""),
    MethodEntry("toBinary", "", "BinaryObject"),
};

// A separate listing function with the same body as TableReflection would have for this table. It
// is used by the maker on the next line and is not visible outside this code.
void ExcelWorkbookReflection(IReflectionConsumer* consumer) { ListReflectionTable(kExcelWorkbook, consumer); }
// Both "openWorkbook" and "createWorkbook" of kExcel hold this function, so a change to the name
// or the list affects the two alike.
ComPtr<IReflectionProvider> ExcelWorkbookInPlace() { return Reflector("ExcelWorkbook", ExcelWorkbookReflection); }

// The two methods, then the constants by group, each its own member.
const TReflectionEntry kExcel[] = {
    ObjectMethodEntry("openWorkbook", "o : Object", ExcelWorkbookInPlace),
    ObjectMethodEntry("createWorkbook", "", ExcelWorkbookInPlace),
    PropertyEntry("FONT_UNDERLINE_SINGLE", "Number"),
    PropertyEntry("FONT_UNDERLINE_DOUBLE", "Number"),
    PropertyEntry("FONT_UNDERLINE_SINGLE_ACCOUNTING", "Number"),
    PropertyEntry("FONT_UNDERLINE_DOUBLE_ACCOUNTING", "Number"),
    PropertyEntry("FONT_UNDERLINE_NONE", "Number"),
    PropertyEntry("FONT_OFFSET_NONE", "Number"),
    PropertyEntry("FONT_OFFSET_SUBSCRIPT", "Number"),
    PropertyEntry("FONT_OFFSET_SUPERSCRIPT", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_GENERAL", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_LEFT", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_CENTER", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_RIGHT", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_FILL", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_JUSTIFY", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_CENTER_SELECTION", "Number"),
    PropertyEntry("HORIZONTAL_ALIGN_DISTRIBUTED", "Number"),
    PropertyEntry("VERTICAL_ALIGN_TOP", "Number"),
    PropertyEntry("VERTICAL_ALIGN_CENTER", "Number"),
    PropertyEntry("VERTICAL_ALIGN_BOTTOM", "Number"),
    PropertyEntry("VERTICAL_ALIGN_JUSTIFY", "Number"),
    PropertyEntry("VERTICAL_ALIGN_DISTRIBUTED", "Number"),
    PropertyEntry("BORDER_SIDE_TOP", "Number"),
    PropertyEntry("BORDER_SIDE_RIGHT", "Number"),
    PropertyEntry("BORDER_SIDE_BOTTOM", "Number"),
    PropertyEntry("BORDER_SIDE_LEFT", "Number"),
    PropertyEntry("BORDER_SIDE_ALL", "Number"),
    PropertyEntry("BORDER_STYLE_NONE", "Number"),
    PropertyEntry("BORDER_STYLE_THIN", "Number"),
    PropertyEntry("BORDER_STYLE_MEDIUM", "Number"),
    PropertyEntry("BORDER_STYLE_DASHED", "Number"),
    PropertyEntry("BORDER_STYLE_DOTTED", "Number"),
    PropertyEntry("BORDER_STYLE_THICK", "Number"),
    PropertyEntry("BORDER_STYLE_DOUBLE", "Number"),
    PropertyEntry("BORDER_STYLE_HAIR", "Number"),
    PropertyEntry("BORDER_STYLE_MEDIUM_DASHED", "Number"),
    PropertyEntry("BORDER_STYLE_DASH_DOT", "Number"),
    PropertyEntry("BORDER_STYLE_MEDIUM_DASH_DOT", "Number"),
    PropertyEntry("BORDER_STYLE_DASH_DOT_DOT", "Number"),
    PropertyEntry("BORDER_STYLE_MEDIUM_DASH_DOT_DOT", "Number"),
    PropertyEntry("BORDER_STYLE_SLANTED_DASH_DOT", "Number"),
    PropertyEntry("FILL_NO_FILL", "Number"),
    PropertyEntry("FILL_SOLID_FOREGROUND", "Number"),
    PropertyEntry("FILL_FINE_DOTS", "Number"),
    PropertyEntry("FILL_ALT_BARS", "Number"),
    PropertyEntry("FILL_SPARSE_DOTS", "Number"),
    PropertyEntry("FILL_THICK_HORZ_BANDS", "Number"),
    PropertyEntry("FILL_THICK_VERT_BANDS", "Number"),
    PropertyEntry("FILL_THICK_BACKWARD_DIAG", "Number"),
    PropertyEntry("FILL_THICK_FORWARD_DIAG", "Number"),
    PropertyEntry("FILL_BIG_SPOTS", "Number"),
    PropertyEntry("FILL_BRICKS", "Number"),
    PropertyEntry("FILL_THIN_HORZ_BANDS", "Number"),
    PropertyEntry("FILL_THIN_VERT_BANDS", "Number"),
    PropertyEntry("FILL_THIN_BACKWARD_DIAG", "Number"),
    PropertyEntry("FILL_THIN_FORWARD_DIAG", "Number"),
    PropertyEntry("FILL_SQUARES", "Number"),
    PropertyEntry("FILL_DIAMONDS", "Number"),
    PropertyEntry("FILL_LESS_DOTS", "Number"),
    PropertyEntry("FILL_LEAST_DOTS", "Number"),
    PropertyEntry("CELL_TYPE_UNKNOWN", "Number"),
    PropertyEntry("CELL_TYPE_NUMERIC", "Number"),
    PropertyEntry("CELL_TYPE_STRING", "Number"),
    PropertyEntry("CELL_TYPE_BOOLEAN", "Number"),
    PropertyEntry("CELL_TYPE_ERROR", "Number"),
    PropertyEntry("CELL_TYPE_BLANK", "Number"),
    PropertyEntry("CELL_TYPE_DATE", "Number"),
};

// Every setter gives the style back, so that calls chain.
const TReflectionEntry kExcelCellStyle[] = {
    ObjectMethodEntry("setFont", "value:ExcelFont", ExcelCellStyleReflector),
    ObjectMethodEntry("setHorizontalAlignment", "type:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setVerticalAlignment", "type:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setIndent", "value:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setShrinkToFit", "value:Boolean", ExcelCellStyleReflector),
    ObjectMethodEntry("setWrapText", "value:Boolean", ExcelCellStyleReflector),
    ObjectMethodEntry("setRotation", "value:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setBorderColor", "side:Number,color:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setBorderType", "side:Number,type:Object", ExcelCellStyleReflector),
    ObjectMethodEntry("setBackgroundColor", "color:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setForegroundColor", "color:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setFillType", "type:Number", ExcelCellStyleReflector),
    ObjectMethodEntry("setFormat", "format:String", ExcelCellStyleReflector),
    ObjectMethodEntry("getFont", "", ExcelFontReflector),
    MethodEntry("getFormat", "", "String"),
};

// Each method is a setter that gives the font back, so the list refers to itself eight times and
// holds nothing to read. A walk without a limit grows eightfold at each level. The maker comes
// from the header, so it needs no declaration here, unlike the makers that are private to this
// code.
const TReflectionEntry kExcelFont[] = {
    ObjectMethodEntry("setName", "name:String", ExcelFontReflector),
    ObjectMethodEntry("setSize", "size:Number", ExcelFontReflector),
    ObjectMethodEntry("setColor", "color:Number", ExcelFontReflector),
    ObjectMethodEntry("setBold", "value:Boolean", ExcelFontReflector),
    ObjectMethodEntry("setItalic", "value:Boolean", ExcelFontReflector),
    ObjectMethodEntry("setStrikeout", "value:Boolean", ExcelFontReflector),
    ObjectMethodEntry("setVerticalOffset", "type:Number", ExcelFontReflector),
    ObjectMethodEntry("setUnderline", "type:Number", ExcelFontReflector),
};

// The long parameter texts are split over several literals that the compiler joins without adding
// anything. A space at a break therefore has to be inside a literal: "offsetY: " and "Number,
// useTopLeftOffset" become "offsetY: Number, useTopLeftOffset". Sizes are in millimetres where a
// name ends in MM. The stamp methods work with items gathered earlier by "addStampItem" and
// dropped by "clearStampItems", as far as the names and argument lists go.
const TReflectionEntry kPdfDocument[] = {
    PropertyEntry("pageCount", "Number"),
    MethodEntry("close", "", ""),
    MethodEntry("putBarcode",
                "barcodeType: String, pageIndex: Number, widthMM: Number, heightMM: Number, offsetX: Number, offsetY: "
                "Number, useTopLeftOffset: Number, orientation: String, symbVisible boolean, resolution: Number, "
                "useCompress: Boolean, bgColor: Number, borderWidth: Number, vals: Object|Object[]",
                "String"),
    MethodEntry("addStampItem",
                "text: String, fontName: String, fontSize: Number, fontStyle: Number, fontColor: Number, posX: Number, "
                "posY: Number, align: String",
                ""),
    MethodEntry("clearStampItems", "", ""),
    MethodEntry(
        "putStamp",
        "pageIndex: Number, widthMM: Number, heightMM: Number, offsetX: Number, offsetY: Number, useTopLeftOffset: "
        "Number, orientation: String, bgColor: Number, borderWidth: Number, stampTemplate: BinaryObject",
        ""),
    MethodEntry("toBinary", "", "BinaryObject"),
    MethodEntry("putText", "text: String, x: Number, y: Number, options: Object", ""),
    MethodEntry("putLine", "[x1: Number, y1: Number, x2: Number, y2: Number...], options: Object", ""),
    MethodEntry("addNewPage", "[options: Object]", ""),
    MethodEntry("isPortrait", "pageIndex: Number", "boolean"),
    MethodEntry("getWidthMM", "pageIndex: Number", "Number"),
    MethodEntry("getHeightMM", "pageIndex: Number", "Number"),
    MethodEntry("getRestHeightMM", "pageIndex: Number", "Number"),
};

// The single way to a document. The result keeps its own members, including "close", so nothing
// else is offered on the library object.
const TReflectionEntry kPdf[] = {
    ObjectMethodEntry("openPdfDocument", "o : Object", TableReflector<"PdfDocument", kPdfDocument>),
};

// Cryptography, signatures and HTTPS.

// The parts of a distinguished name, the Russian registration numbers among them.
const TReflectionEntry kCertificateName[] = {
    PropertyEntry("CN", "String"),    PropertyEntry("SN", "String"),   PropertyEntry("L", "String"),
    PropertyEntry("O", "String"),     PropertyEntry("OU", "String"),   PropertyEntry("E", "String"),
    PropertyEntry("C", "String"),     PropertyEntry("S", "String"),    PropertyEntry("STREET", "String"),
    PropertyEntry("T", "String"),     PropertyEntry("G", "String"),    PropertyEntry("I", "String"),
    PropertyEntry("DC", "String"),    PropertyEntry("OGRN", "String"), PropertyEntry("OGRNIP", "String"),
    PropertyEntry("SNILS", "String"), PropertyEntry("INN", "String"),  PropertyEntry("INNLE", "String"),
};

// Shared by "issuer" and "subject" of a certificate: both are distinguished names with the same 18
// parts. The parts are String properties, so the walk ends there.
constexpr TProviderMaker CertificateNameReflector = TableReflector<"CertificateName", kCertificateName>;

// One key in three encodings, binary, Base64 and hexadecimal text, beside its algorithm and
// format. The same three encodings stand in kCertificate under the same names.
const TReflectionEntry kPublicKey[] = {
    PropertyEntry("algorithm", "String"),      PropertyEntry("format", "String"),
    PropertyEntry("asBinary", "BinaryObject"), PropertyEntry("asBase64", "String"),
    PropertyEntry("asHexString", "String"),
};

// Lists the algorithm and no form of the key itself, in contrast to the public key. By this
// listing a private key is an object to hand on, as "initSign" does with its PrivateKey parameter.
const TReflectionEntry kPrivateKey[] = {
    PropertyEntry("algorithm", "String"),
};

// Issuer, subject and public key are objects with lists of their own; the rest are plain values.
// The table is reached from several places: both stores, the two certificateFrom methods of Crypto
// and the result of an XML check. Each uses CertificateReflector, so the members agree.
const TReflectionEntry kCertificate[] = {
    PropertyEntry("serialNumber", "String"),
    PropertyEntry("sha1", "BinaryObject"),
    PropertyEntry("validBefore", "Date"),
    PropertyEntry("validAfter", "Date"),
    ObjectPropertyEntry("issuer", CertificateNameReflector),
    ObjectPropertyEntry("subject", CertificateNameReflector),
    PropertyEntry("asBinary", "BinaryObject"),
    PropertyEntry("asBase64", "String"),
    PropertyEntry("asHexString", "String"),
    ObjectPropertyEntry("publicKey", PublicKeyReflector),
};

// Access goes by alias: "aliases" gives the names, and the methods take one of them. Compared with
// kCertStore there is one more method, "getPrivateKey", which also takes a password. A chain comes
// as Certificate[] by text, a single certificate by a maker.
const TReflectionEntry kKeyStore[] = {
    PropertyEntry("aliases", "String[]"),
    ObjectMethodEntry("getCertificate", "alias: String", CertificateReflector),
    MethodEntry("getCertificateChain", "alias: String", "Certificate[]"),
    ObjectMethodEntry("getPrivateKey", "alias: String, pass: String", PrivateKeyReflector),
};

// The key store's list without private keys. The shared members are written out twice, so a change
// to "getCertificate" has to be made in both tables.
const TReflectionEntry kCertStore[] = {
    PropertyEntry("aliases", "String[]"),
    ObjectMethodEntry("getCertificate", "alias: String", CertificateReflector),
    MethodEntry("getCertificateChain", "alias: String", "Certificate[]"),
};

// The certificate is a BinaryObject here and not a Certificate. "certificateFromBinary" of Crypto
// takes a value of that type, which is the listed way to its members.
const TReflectionEntry kSigner[] = {
    PropertyEntry("signTime", "Date"),
    PropertyEntry("signId", "String"),
    PropertyEntry("certificate", "BinaryObject"),
    PropertyEntry("signedAttributes", "Array"),
    PropertyEntry("unsignedAttributes", "Array"),
};

// "signerCount" goes with "signer", which takes an index and leads to the signer's list.
// "certificates" is typed Array without an element type, so nothing can be followed from it.
const TReflectionEntry kSignatureInfo[] = {
    PropertyEntry("data", "BinaryObject"),
    PropertyEntry("signerCount", "Integer"),
    PropertyEntry("certificates", "Array"),
    ObjectMethodEntry("signer", "index: Integer", SignerReflector),
};

// Works as a running state: data go in through "update", "finish" ends the run, "reset" begins
// anew, and "value" is the result. kMAC has the same four members; "setParameter" is found here
// alone. "update" takes an optional code page, which matters for text, since text has to become
// bytes first.
const TReflectionEntry kDigest[] = {
    PropertyEntry("value", "BinaryObject"), MethodEntry("update", "data: Object[,codepage: String]", ""),
    MethodEntry("reset", "", ""),           MethodEntry("setParameter", "param: String", ""),
    MethodEntry("finish", "", ""),
};

// One object serves two directions: "initSign" with a private key goes with "sign", "initVerify"
// with a certificate goes with "verify". "update" is common to both. "sign" gives a BinaryObject,
// and "verify" takes one and gives a Boolean.
const TReflectionEntry kSignature[] = {
    MethodEntry("initSign", "key:PrivateKey", ""),
    MethodEntry("initVerify", "cert:Certificate", ""),
    MethodEntry("update", "data:Object[,codepage:String]", ""),
    MethodEntry("sign", "", "BinaryObject"),
    MethodEntry("verify", "BinaryObject", "Boolean"),
};

// Reached through "createMac" of a cipher, not from the Crypto object directly.
const TReflectionEntry kMAC[] = {
    PropertyEntry("value", "BinaryObject"),
    MethodEntry("update", "data:Object[,codepage: String]", ""),
    MethodEntry("reset", "", ""),
    MethodEntry("finish", "", ""),
};

// The methods come in pairs for the two directions. In the key pair, "encryptKey" gives a
// BinaryObject and "decryptKey" takes the wrapped key first and states no result. "decryptString"
// is the form of "decrypt" that gives text, hence its optional code page. "createMac" is the one
// entry that leads to another list.
const TReflectionEntry kCipher[] = {
    MethodEntry("encryptKey", "exchAlg,cipherAlg,iv", "BinaryObject"),
    MethodEntry("decryptKey", "wrapKey,exchAlg,cipherAlg,iv", ""),
    MethodEntry("initEncrypter", "cipherAlg,iv", "BinaryObject"),
    MethodEntry("initDecrypter", "cipherAlg,iv", ""),
    MethodEntry("encrypt", "data:Object[,codepage:String]", "BinaryObject"),
    MethodEntry("decrypt", "data:Object", "BinaryObject"),
    MethodEntry("decryptString", "data:Object[,codepage:String]", "String"),
    MethodEntry("generateIV", "length: Integer", "BinaryObject"),
    ObjectMethodEntry("createMac", "alg:String", MACReflector),
};

// Unlike kCipher there are no init methods: the transport and the algorithm are arguments of
// "encrypt" itself, and "decrypt" needs just the data.
const TReflectionEntry kXMLCipher[] = {
    MethodEntry("encrypt", "transport, alg, contentOnly, data, [codepage]", "BinaryObject"),
    MethodEntry("decrypt", "data: Object", "BinaryObject"),
};

// The two methods of kXMLCipher with the same parameter texts, and two setters for the envelope
// and the certificate. The texts are separate copies and have to be changed together.
const TReflectionEntry kSoapCipher[] = {
    MethodEntry("encrypt", "transport, alg, contentOnly, data, [codepage]", "BinaryObject"),
    MethodEntry("decrypt", "data: Object", "BinaryObject"),
    MethodEntry("setEnvelope", "data, [codepage]", ""),
    MethodEntry("setResponceCertificate", "certificate", ""),
};

// The overall answer and the single answers are kept apart: "ok" for the document, and "signers"
// with one value per signer. The array is given by type text, so a walk does not go into the
// single values.
const TReflectionEntry kXmlVerifyResult[] = {
    PropertyEntry("ok", "Boolean"),
    PropertyEntry("signers", "XMLVerifyValue[]"),
};

// The answer for one signer, with both the certificate and the public key as objects. It is listed
// through XmlVerifyValueReflector and not through any table here.
const TReflectionEntry kXmlVerifyValue[] = {
    PropertyEntry("ok", "Boolean"),
    ObjectPropertyEntry("certificate", CertificateReflector),
    ObjectPropertyEntry("publicKey", PublicKeyReflector),
};

// "initSigner" repeats "name,id" in its parameter text to show that further pairs may follow the
// key and the certificate. kSoapSignature shows three such pairs where this one shows two.
const TReflectionEntry kXMLSignature[] = {
    MethodEntry("initSign", "signAlg,digestAlg", ""),
    MethodEntry("initSigner", "key,cert,name,id,name,id", ""),
    MethodEntry("sign", "data[,codepage]", "BinaryObject"),
    ObjectMethodEntry("vefify", "data[,codepage]", XmlVerifyResultReflector),
};

const TReflectionEntry kSoapSignature[] = {
    MethodEntry("initSign", "signAlg,digestAlg", ""),
    MethodEntry("initSigner", "key,cert,name,id,name,id,name,id", ""),
    MethodEntry("sign", "data[,codepage]", "BinaryObject"),
    ObjectMethodEntry("vefify", "data[,codepage]", XmlVerifyResultReflector),
};

// The answer can be read as text in two ways: the property "asString", or the method "toString"
// with a chosen code page. Headers likewise come as a whole array or one by one by name.
const TReflectionEntry kHttpsResponse[] = {
    PropertyEntry("headers", "Object[]"),
    PropertyEntry("status", "Number"),
    PropertyEntry("ok", "Boolean"),
    PropertyEntry("asString", "String"),
    PropertyEntry("asBinary", "BinaryObject"),
    MethodEntry("toString", "codepage: String", "String"),
    MethodEntry("header", "name: String", "String"),
};

// "post" and "get" take just the URL, so a body has to be given beforehand through "write"; the
// encoding has its own setter too. Both lead to the same response list. The two key stores are not
// members here but arguments of "createHttpsRequest".
const TReflectionEntry kHttpsRequest[] = {
    PropertyEntry("headers", "Object[]"),
    MethodEntry("write", "data: Object", ""),
    MethodEntry("setEncoding", "codepage: String", ""),
    ObjectMethodEntry("post", "URL: String", TableReflector<"HttpsResponse", kHttpsResponse>),
    ObjectMethodEntry("get", "URL: String", TableReflector<"HttpsResponse", kHttpsResponse>),
};

// The constants are typed String, unlike those of most libraries here, because the methods take
// stores and algorithms as text: "keyStore" has "type:String" and "createDigest" has "alg:String".
// From this table a walk ends by itself: no list below leads back, and the longest path has three
// steps, for example from "keyStore" to "getCertificate" to "issuer".
const TReflectionEntry kCrypto[] = {
    PropertyEntry("STORE_HDD", "String"),
    PropertyEntry("STORE_FLOPPY", "String"),
    PropertyEntry("STORE_J6CF", "String"),
    PropertyEntry("STORE_OCF", "String"),
    PropertyEntry("STORE_RUTOKEN", "String"),
    PropertyEntry("GOST_DIGEST_NAME", "String"),
    PropertyEntry("GOST_DIGEST_2012_256_NAME", "String"),
    PropertyEntry("GOST_DIGEST_2012_512_NAME", "String"),
    PropertyEntry("GOST_EL_NAME", "String"),
    PropertyEntry("GOST_EL_2012_256_NAME", "String"),
    PropertyEntry("GOST_EL_2012_512_NAME", "String"),
    PropertyEntry("GOST_CIPHER_NAME", "String"),
    PropertyEntry("URI_GOST_TRANSPORT", "String"),
    PropertyEntry("URI_GOST_TRANSPORT_2012_256", "String"),
    PropertyEntry("URI_GOST_TRANSPORT_2012_512", "String"),
    PropertyEntry("URI_GOST_CIPHER", "String"),
    ObjectMethodEntry("keyStore", "type:String,pass1:String,pass2:String", KeyStoreReflector),
    ObjectMethodEntry("certStore", "file:String,pass:String", CertStoreReflector),
    ObjectMethodEntry("createHttpsRequest", "store1:KeyStore,store2:CertStore", HttpsRequestReflector),
    ObjectMethodEntry("certificateFromBase64", "value:String", CertificateReflector),
    ObjectMethodEntry("certificateFromBinary", "value:BinaryObject", CertificateReflector),
    ObjectMethodEntry("signatureInfo", "value:BinaryObject", SignatureInfoReflector),
    ObjectMethodEntry("createDigest", "alg:String", DigestReflector),
    ObjectMethodEntry("createSignature", "alg:String", SignatureReflector),
    ObjectMethodEntry("createCipher", "privateKey,certtificate[,algName]", CipherReflector),
    ObjectMethodEntry("createXMLCipher", "privateKey,certtificate,algExch[,algName]", XMLCipherReflector),
    ObjectMethodEntry("createXMLSignature", "", XMLSignatureReflector),
    ObjectMethodEntry("createSoapCipher", "privateKey,certtificate,algExch[,algName]", SoapCipherReflector),
    ObjectMethodEntry("createSoapSignature", "", SoapSignatureReflector),
};

// The global objects of server-side scripts.

const TReflectionEntry kServerSideGlobals[] = {
    ObjectPropertyEntry("Formats", FormatsReflector),
    ObjectPropertyEntry("Fonts", FontsReflector),
    ObjectPropertyEntry("Borders", BordersReflector),
    ObjectPropertyEntry("Aligns", AlignsReflector),
    ObjectPropertyEntry("Mail", MailReflector),
    ObjectPropertyEntry("Replications", ReplicationsReflector),
    ObjectPropertyEntry("Metadata", MetadataReflector),
    ObjectPropertyEntry("Dates", DatesReflector),
    ObjectPropertyEntry("Strings", StringsReflector),
    ObjectPropertyEntry("Log", LogReflector),
    ObjectPropertyEntry("TaggedIO", TaggedIOReflector),
    ObjectPropertyEntry("Permissions", PermissionsReflector),
    ObjectPropertyEntry("Text", TextLibraryReflector),
    ObjectPropertyEntry("SysLog", SysLogLibraryReflector),
    ObjectPropertyEntry("Server", ServerLibraryReflector),
    ObjectPropertyEntry("System", SystemLibraryReflector),
    ObjectPropertyEntry("Notifications", NotificationsLibraryReflector),
    ObjectPropertyEntry("Session", SessionLibraryReflector),
    ObjectPropertyEntry("DataTypes", DataTypesReflector),
    ObjectPropertyEntry("Debug", DebugLibraryReflector),
    ObjectPropertyEntry("Net", NetReflector),
    ObjectPropertyEntry("Colors", ColorsLibraryReflector),
    ObjectPropertyEntry("FileSystem", FileSystemLibraryReflector),
    ObjectPropertyEntry("Graphics", GraphicsReflector),
    ObjectPropertyEntry("Schemes", SchemesLibraryReflector),
    ObjectPropertyEntry("Xml", XmlLibraryReflector),
    ObjectPropertyEntry("DatabaseTypes", DatabaseTypesLibraryReflector),
    ObjectPropertyEntry("Soap", TableReflector<"Soap", kSoap>),
    ObjectPropertyEntry("Documents", TableReflector<"Documents", kDocuments>),
    // The constructor of decimal values: a call, not an object.
    ObjectMethodEntry("Decimal", "", DecimalReflector),
    ObjectPropertyEntry("Excel", ExcelLibraryReflector),
    ObjectPropertyEntry("Crypto", CryptoLibraryReflector),
    ObjectPropertyEntry("Pdf", PdfLibraryReflector),
};

}  // namespace

// From here on the functions are visible outside; the tables themselves stay private to this code
// and are reached through them. The usual pair is a listing function, for a caller that has a
// consumer and wants the members put straight into it, and a maker, for one that wants a provider
// with a type name. Both read the same table.
void DecimalReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDecimal, Consumer); }
// The name Decimal is also the type text that the arithmetic methods in kDecimal give as their
// result. Those are texts and not makers, so a walk does not circle here as it does for fonts in
// Excel.
ComPtr<IReflectionProvider> DecimalReflector() { return Reflector("Decimal", DecimalReflection); }

void FormatsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kFormats, Consumer); }
ComPtr<IReflectionProvider> FormatsReflector() { return Reflector("Formats", FormatsReflection); }

void FontsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kFonts, Consumer); }
ComPtr<IReflectionProvider> FontsReflector() { return Reflector("Fonts", FontsReflection); }

void BordersReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kBorders, Consumer); }
ComPtr<IReflectionProvider> BordersReflector() { return Reflector("Borders", BordersReflection); }

void AlignsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kAligns, Consumer); }
ComPtr<IReflectionProvider> AlignsReflector() { return Reflector("Aligns", AlignsReflection); }

// Returns a reference to one static view, so the caller neither owns nor frees it, and the
// reference stays valid while the program runs. Being constexpr, the view is ready before any code
// runs and needs no lock on first use.
const TColorTableView& ColorNamesTableView() noexcept {
    static constexpr TColorNamesView view;
    return view;
}

// Lists first the colours that are marked for the server, then the four methods. With a table of
// three colours, the second one without the mark, the consumer gets two properties and four
// methods, 6 members. An empty table leaves the methods alone. Taking the table as an argument
// keeps the filter apart from the source of the colours.
void ColorsLibraryReflection(IReflectionConsumer* Consumer, const TColorTableView& table) {
    // Read once before the loop, so the table must not shrink while it is being listed.
    const int count = table.Count();
    for (int i = 0; i < count; ++i) {
        const TColorEntry entry = table.Entry(i);
        // An entry without the mark is skipped and leaves no gap in the listing. The type text is
        // Color, whereas the methods in kColorsMethods speak of Number for the same values.
        if (entry.server) Consumer->AddProperty(entry.name, "Color");
    }
    ListReflectionTable(kColorsMethods, Consumer);
}

// The form with the usual signature, for callers that have no table at hand: it uses the built-in
// colour names.
void ColorsLibraryReflection(IReflectionConsumer* Consumer) {
    ColorsLibraryReflection(Consumer, ColorNamesTableView());
}
ComPtr<IReflectionProvider> ColorsLibraryReflector() {
    // The lambda chooses the form with one argument. The bare function name would stand for two
    // overloads, so it could not be handed over like the listing functions of the other makers.
    return Reflector("SctiptLibrary", [](IReflectionConsumer* consumer) { ColorsLibraryReflection(consumer); });
}

void StringsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kStrings, Consumer); }
// The type name Library is shared with the providers for Dates and Log. What tells them apart for
// a script is the name of the global object, "Strings" here, so the type name is not fit as a key.
ComPtr<IReflectionProvider> StringsReflector() { return Reflector("Library", StringsReflection); }

void TextLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kText, Consumer); }
ComPtr<IReflectionProvider> TextLibraryReflector() { return Reflector("Text", TextLibraryReflection); }

void DatesReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDates, Consumer); }
ComPtr<IReflectionProvider> DatesReflector() { return Reflector("Library", DatesReflection); }

void TaggedIOReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kTaggedIO, Consumer); }
ComPtr<IReflectionProvider> TaggedIOReflector() { return Reflector("TaggedIO", TaggedIOReflection); }

// Has no maker beside it: the global object "Documents" gets its provider from TableReflector with
// the same table.
void DocumentsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDocuments, Consumer); }

void DataSourceReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDataSource, Consumer); }
// The data source is not among the global objects, so this maker is the way to get its list as a
// provider. The way on from it leads over "database" to the maker below.
ComPtr<IReflectionProvider> DataSourceReflector() { return Reflector("Datasource", DataSourceReflection); }

void DataBaseReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDataBase, Consumer); }
// Used in three tables as well as by callers outside: by kDataSource and kSqlStatement, and
// through them by the ring that comes back to this provider.
ComPtr<IReflectionProvider> DataBaseReflector() { return Reflector("DataBase", DataBaseReflection); }

void SqlStatementReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSqlStatement, Consumer); }
ComPtr<IReflectionProvider> SqlStatementReflector() { return Reflector("SqlStatement", SqlStatementReflection); }

void CallableStatementReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kCallableStatement, Consumer); }
ComPtr<IReflectionProvider> CallableStatementReflector() {
    return Reflector("CallableStatement", CallableStatementReflection);
}

void FieldReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kField, Consumer); }
// The type name is the very text that "fieldByName" and its relatives in kDataSource give as their
// result. Those entries carry no maker, so this equal name is what connects a lookup with the
// members of a field.
ComPtr<IReflectionProvider> FieldReflector() { return Reflector("DataSourceField", FieldReflection); }

void StatisticsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kStatistics, Consumer); }
ComPtr<IReflectionProvider> StatisticsReflector() { return Reflector("Statistics", StatisticsReflection); }

void DataTypesReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDataTypes, Consumer); }
ComPtr<IReflectionProvider> DataTypesReflector() { return Reflector("DataTypes", DataTypesReflection); }

void DatabaseTypesLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDatabaseTypes, Consumer); }
ComPtr<IReflectionProvider> DatabaseTypesLibraryReflector() {
    return Reflector("SctiptLibrary", DatabaseTypesLibraryReflection);
}

// Unlike the other providers, this one has members that are known only at listing time: the names
// come from the procedure passed in. The procedure runs at each listing and not when the provider
// is made, so a later listing sees new parameters, and whatever the procedure refers to has to
// stay alive as long as the provider does.
ComPtr<IReflectionProvider> ParametersReflector(TParameterNamesProc GetNames) {
    // The procedure is moved into the lambda, so the provider owns it and the argument is not used
    // again afterwards.
    return Reflector("Parameters", [getNames = std::move(GetNames)](IReflectionConsumer* consumer) {
        std::vector<std::string> names;
        // An empty procedure is allowed: the names stay empty and the listing consists of "count"
        // alone.
        if (getNames) getNames(names);
        // Comes ahead of the parameters and does not depend on them. With the names Year and
        // Region the consumer gets three members: count, Year and Region, in this order. The names
        // are taken as they come, so a name given twice is listed twice.
        consumer->AddProperty("count", "Number");
        for (const std::string& name : names) {
            // The parameter's own name serves as the type name of its provider too, while the
            // members are the same for each one. A fresh provider is made on every pass.
            const ComPtr<IReflectionProvider> parameter = Reflector(name, ParameterReflection);
            // The consumer gets a raw pointer, and this loop's own reference is let go at the end
            // of the pass. A consumer that wants to keep the provider needs a reference of its
            // own.
            consumer->AddProperty(name, parameter.Get());
        }
    });
}

void MetadataReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kMetadata, Consumer); }
ComPtr<IReflectionProvider> MetadataReflector() { return Reflector("Metadata", MetadataReflection); }

void MetadataUserReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kMetadataUser, Consumer); }
// The type name is User, which sets this provider apart from TableUser, the editable kind that
// "createTableUser" gives.
ComPtr<IReflectionProvider> MetadataUserReflector() { return Reflector("User", MetadataUserReflection); }

void PermissionsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kPermissions, Consumer); }
ComPtr<IReflectionProvider> PermissionsReflector() { return Reflector("Permissions", PermissionsReflection); }

void ReplicationsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kReplications, Consumer); }
ComPtr<IReflectionProvider> ReplicationsReflector() { return Reflector("Replications", ReplicationsReflection); }

void MailReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kMail, Consumer); }
ComPtr<IReflectionProvider> MailReflector() { return Reflector("Mail", MailReflection); }

void SystemLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSystemLibrary, Consumer); }
ComPtr<IReflectionProvider> SystemLibraryReflector() { return Reflector("System", SystemLibraryReflection); }

void RunnableProcessReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kRunnableProcess, Consumer); }
// The type name Process is what "addArgument", "addFileArgument" and "addFileToArgument" state as
// their result text, which shows a reader that those calls can be chained.
ComPtr<IReflectionProvider> RunnableProcessReflector() { return Reflector("Process", RunnableProcessReflection); }

void ScriptMutexReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kScriptMutex, Consumer); }
ComPtr<IReflectionProvider> ScriptMutexReflector() { return Reflector("Mutex", ScriptMutexReflection); }

void ServerLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kServerLibrary, Consumer); }
ComPtr<IReflectionProvider> ServerLibraryReflector() { return Reflector("Server", ServerLibraryReflection); }

void ServerConnectionReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kServerConnection, Consumer); }
ComPtr<IReflectionProvider> ServerConnectionReflector() {
    return Reflector("ServerConnection", ServerConnectionReflection);
}

void SessionLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSessionLibrary, Consumer); }
ComPtr<IReflectionProvider> SessionLibraryReflector() { return Reflector("Session", SessionLibraryReflection); }

void LogReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kLog, Consumer); }
ComPtr<IReflectionProvider> LogReflector() { return Reflector("Library", LogReflection); }

void SysLogLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSysLogLibrary, Consumer); }
ComPtr<IReflectionProvider> SysLogLibraryReflector() { return Reflector("SysLog", SysLogLibraryReflection); }

void DebugLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDebugLibrary, Consumer); }
ComPtr<IReflectionProvider> DebugLibraryReflector() { return Reflector("SctiptLibrary", DebugLibraryReflection); }

void NotificationsLibraryReflection(IReflectionConsumer* Consumer) {
    ListReflectionTable(kNotificationsLibrary, Consumer);
}
ComPtr<IReflectionProvider> NotificationsLibraryReflector() {
    return Reflector("Notifications", NotificationsLibraryReflection);
}

void RequestStateReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kRequestState, Consumer); }
ComPtr<IReflectionProvider> RequestStateReflector() { return Reflector("RequestStateDialog", RequestStateReflection); }

void NetReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kNet, Consumer); }
ComPtr<IReflectionProvider> NetReflector() { return Reflector("Net", NetReflection); }

void NetLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kNetLibrary, Consumer); }
// Serves the short network list. The global object "Net" does not use it, so a change meant for
// server scripts belongs in kNet.
ComPtr<IReflectionProvider> NetLibraryReflector() { return Reflector("SctiptLibrary", NetLibraryReflection); }

void FileSystemLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kFileSystemLibrary, Consumer); }
ComPtr<IReflectionProvider> FileSystemLibraryReflector() {
    return Reflector("SctiptLibrary", FileSystemLibraryReflection);
}

void GraphicsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kGraphics, Consumer); }
ComPtr<IReflectionProvider> GraphicsReflector() { return Reflector("Graphics", GraphicsReflection); }

void SchemesLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSchemesLibrary, Consumer); }
ComPtr<IReflectionProvider> SchemesLibraryReflector() { return Reflector("SctiptLibrary", SchemesLibraryReflection); }

void SchemeReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kScheme, Consumer); }
ComPtr<IReflectionProvider> SchemeReflector() { return Reflector("Scheme", SchemeReflection); }

void PointReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kPoint, Consumer); }
ComPtr<IReflectionProvider> PointReflector() { return Reflector("Point", PointReflection); }

void ShapeReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kShape, Consumer); }
ComPtr<IReflectionProvider> ShapeReflector() { return Reflector("Shape", ShapeReflection); }

void BoundsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kBounds, Consumer); }
ComPtr<IReflectionProvider> BoundsReflector() { return Reflector("Bounds", BoundsReflection); }

void LayerReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kLayer, Consumer); }
ComPtr<IReflectionProvider> LayerReflector() { return Reflector("Layer", LayerReflection); }

// This and the next two are one-step makers: their listing comes straight from the template, so no
// separate listing function goes with them. They are used by both network tables, except for SNMP,
// which kNet alone has.
ComPtr<IReflectionProvider> BinaryFileReflector() { return TableReflector<"InternetBinaryFile", kBinaryFile>(); }
ComPtr<IReflectionProvider> TextFileReflector() { return TableReflector<"InternetTextFile", kTextFile>(); }
ComPtr<IReflectionProvider> NetSnmpReflector() { return TableReflector<"TSnmp", kNetSnmp>(); }

void XmlLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kXml, Consumer); }
ComPtr<IReflectionProvider> XmlLibraryReflector() { return Reflector("Xml", XmlLibraryReflection); }

void XmlWriterReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kXmlWriter, Consumer); }
// Gives the writer's list to callers that hold a writer without having gone through
// "createWriter". It does the same as the template instance in kXml.
ComPtr<IReflectionProvider> XmlWriterReflector() { return Reflector("XmlWriter", XmlWriterReflection); }

// This and the ten listings after it have no public makers. Inside the SOAP tables the providers
// come from TableReflector; these functions serve callers that want the members of one SOAP kind
// in their own consumer. For the element kinds the shared 18 members come along, so
// SoapFaultReflection, for example, gives 23.
void SoapLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoap, Consumer); }
void SoapMessageReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapMessage, Consumer); }
void SoapNameReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapName, Consumer); }
void SoapElementReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapElement, Consumer); }
void SoapEnvelopeReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapEnvelope, Consumer); }
void SoapHeaderReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapHeader, Consumer); }
void SoapHeaderElementReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapHeaderElement, Consumer); }
void SoapBodyReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapBody, Consumer); }
void SoapFaultReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapFault, Consumer); }
void SoapPartReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapPart, Consumer); }
void SoapAttachmentPartReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kAttachmentPart, Consumer); }

void ExcelLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kExcel, Consumer); }
ComPtr<IReflectionProvider> ExcelLibraryReflector() { return Reflector("Excel", ExcelLibraryReflection); }

void ExcelCellStyleReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kExcelCellStyle, Consumer); }
// The style's setters carry this maker, so each of them leads to a new provider with the same
// list. Workbooks and sheets use it too.
ComPtr<IReflectionProvider> ExcelCellStyleReflector() { return Reflector("ExcelCellStyle", ExcelCellStyleReflection); }

void ExcelFontReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kExcelFont, Consumer); }
// Reached from a workbook by "createFont" and from a style by "getFont".
ComPtr<IReflectionProvider> ExcelFontReflector() { return Reflector("ExcelFont", ExcelFontReflection); }

void PdfLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kPdf, Consumer); }
ComPtr<IReflectionProvider> PdfLibraryReflector() { return Reflector("Pdf", PdfLibraryReflection); }

void CryptoLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kCrypto, Consumer); }
ComPtr<IReflectionProvider> CryptoLibraryReflector() { return Reflector("Crypto", CryptoLibraryReflection); }

void PrivateKeyReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kPrivateKey, Consumer); }
ComPtr<IReflectionProvider> PrivateKeyReflector() { return Reflector("PrivateKey", PrivateKeyReflection); }

void PublicKeyReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kPublicKey, Consumer); }
ComPtr<IReflectionProvider> PublicKeyReflector() { return Reflector("PublicKey", PublicKeyReflection); }

void CertificateReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kCertificate, Consumer); }
ComPtr<IReflectionProvider> CertificateReflector() { return Reflector("Certificate", CertificateReflection); }

void SignatureInfoReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSignatureInfo, Consumer); }
ComPtr<IReflectionProvider> SignatureInfoReflector() { return Reflector("SignatureInfo", SignatureInfoReflection); }

void SignerReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSigner, Consumer); }
// The type name is SignerInfo. The method that leads here is "signer" of a signature's
// information.
ComPtr<IReflectionProvider> SignerReflector() { return Reflector("SignerInfo", SignerReflection); }

void CertStoreReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kCertStore, Consumer); }
ComPtr<IReflectionProvider> CertStoreReflector() { return Reflector("CertStore", CertStoreReflection); }

void KeyStoreReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kKeyStore, Consumer); }
ComPtr<IReflectionProvider> KeyStoreReflector() { return Reflector("KeyStore", KeyStoreReflection); }

void XmlVerifyValueReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kXmlVerifyValue, Consumer); }
ComPtr<IReflectionProvider> XmlVerifyValueReflector() { return Reflector("XmlVerifyValue", XmlVerifyValueReflection); }

void XmlVerifyResultReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kXmlVerifyResult, Consumer); }
ComPtr<IReflectionProvider> XmlVerifyResultReflector() {
    return Reflector("XmlVerifyValue", XmlVerifyResultReflection);
}

void XMLSignatureReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kXMLSignature, Consumer); }
ComPtr<IReflectionProvider> XMLSignatureReflector() { return Reflector("XMLSignature", XMLSignatureReflection); }

void SoapSignatureReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapSignature, Consumer); }
ComPtr<IReflectionProvider> SoapSignatureReflector() { return Reflector("SoapSignature", SoapSignatureReflection); }

void XMLCipherReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kXMLCipher, Consumer); }
ComPtr<IReflectionProvider> XMLCipherReflector() { return Reflector("XMLCipher", XMLCipherReflection); }

void SoapCipherReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSoapCipher, Consumer); }
ComPtr<IReflectionProvider> SoapCipherReflector() { return Reflector("SoapCipher", SoapCipherReflection); }

void MACReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kMAC, Consumer); }
ComPtr<IReflectionProvider> MACReflector() { return Reflector("MAC", MACReflection); }

void CipherReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kCipher, Consumer); }
ComPtr<IReflectionProvider> CipherReflector() { return Reflector("Cipher", CipherReflection); }

void SignatureReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSignature, Consumer); }
ComPtr<IReflectionProvider> SignatureReflector() { return Reflector("Signature", SignatureReflection); }

void DigestReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDigest, Consumer); }
ComPtr<IReflectionProvider> DigestReflector() { return Reflector("Digest", DigestReflection); }

void HttpsRequestReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kHttpsRequest, Consumer); }
ComPtr<IReflectionProvider> HttpsRequestReflector() { return Reflector("HttpsRequest", HttpsRequestReflection); }

// A listing for callers with their own consumer; the provider for a response is made by
// TableReflector inside kHttpsRequest.
void HttpsResponseReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kHttpsResponse, Consumer); }

// Puts the 33 global names straight into the caller's consumer without a provider around them, so
// the caller can add members of its own before or after. All are object properties except Decimal,
// which is a method because scripts call it. Lists such as those for a data source, query
// parameters or the request-state dialog are not included and have to be added by whoever needs
// them.
void AddCommonServerSideJSReflectors(IReflectionConsumer* Consumer) {
    ListReflectionTable(kServerSideGlobals, Consumer);
}

}  // namespace kiv
