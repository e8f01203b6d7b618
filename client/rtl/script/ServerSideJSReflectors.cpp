#include "rtl/script/ServerSideJSReflectors.h"

#include <utility>

#include "rtl/core/Reflector.h"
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

ComPtr<IReflectionProvider> MakeFontProvider() {
    return Reflector("Font", [](IReflectionConsumer* consumer) { ListReflectionTable(kFont, consumer); });
}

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

const TReflectionEntry kBorders[] = {
    PropertyEntry("NONE", "Number"),   PropertyEntry("DOTTED", "Number"), PropertyEntry("THIN", "Number"),
    PropertyEntry("MEDIUM", "Number"), PropertyEntry("THICK", "Number"),  PropertyEntry("DOUBLE", "Number"),
};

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

class TColorNamesView final : public TColorTableView {
public:
    constexpr TColorNamesView() = default;
    int Count() const override { return GetColorCount(); }
    TColorEntry Entry(int index) const override { return GetColorEntry(index); }
};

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

const TReflectionEntry kTaggedIO[] = {
    MethodEntry("createReader", "binaryObject: Object", "TaggedReader"),
    MethodEntry("serialize", "jsObject: Object", "BinaryObject"),
    MethodEntry("deserialize", "binaryObject: BinaryObject", "jsObject"),
    BulkFieldsEntry(kTaggedIOTags),
};

const TReflectionEntry kDocuments[] = {
    MethodEntry("convertToPlainText", "document: BinaryObject", "String"),
};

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

const TReflectionEntry kDataBase[] = {
    PropertyEntry("id", "Number"),
    PropertyEntry("type", "Number"),
    ObjectMethodEntry("createSqlStatement", "", SqlStatementReflector),
    ObjectMethodEntry("createCallableStatement", "", CallableStatementReflector),
};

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

void ParameterReflection(IReflectionConsumer* consumer) { ListReflectionTable(kParameter, consumer); }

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

ComPtr<IReflectionProvider> MakeProfilerProvider() {
    return Reflector("Profiler", [](IReflectionConsumer* consumer) { ListReflectionTable(kProfiler, consumer); });
}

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

const TReflectionEntry kDatabaseTypes[] = {
    PropertyEntry("ORACLE", "Number"), PropertyEntry("PGSQL", "Number"), PropertyEntry("MSSQL", "Number"),
    PropertyEntry("MYSQL", "Number"),  PropertyEntry("H2", "Number"),
};

}  // namespace

void DecimalReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDecimal, Consumer); }
ComPtr<IReflectionProvider> DecimalReflector() { return Reflector("Decimal", DecimalReflection); }

void FormatsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kFormats, Consumer); }
ComPtr<IReflectionProvider> FormatsReflector() { return Reflector("Formats", FormatsReflection); }

void FontsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kFonts, Consumer); }
ComPtr<IReflectionProvider> FontsReflector() { return Reflector("Fonts", FontsReflection); }

void BordersReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kBorders, Consumer); }
ComPtr<IReflectionProvider> BordersReflector() { return Reflector("Borders", BordersReflection); }

void AlignsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kAligns, Consumer); }
ComPtr<IReflectionProvider> AlignsReflector() { return Reflector("Aligns", AlignsReflection); }

const TColorTableView& ColorNamesTableView() noexcept {
    static constexpr TColorNamesView view;
    return view;
}

void ColorsLibraryReflection(IReflectionConsumer* Consumer, const TColorTableView& table) {
    const int count = table.Count();
    for (int i = 0; i < count; ++i) {
        const TColorEntry entry = table.Entry(i);
        if (entry.server) Consumer->AddProperty(entry.name, "Color");
    }
    ListReflectionTable(kColorsMethods, Consumer);
}

void ColorsLibraryReflection(IReflectionConsumer* Consumer) {
    ColorsLibraryReflection(Consumer, ColorNamesTableView());
}
ComPtr<IReflectionProvider> ColorsLibraryReflector() {
    return Reflector("SctiptLibrary", [](IReflectionConsumer* consumer) { ColorsLibraryReflection(consumer); });
}

void StringsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kStrings, Consumer); }
ComPtr<IReflectionProvider> StringsReflector() { return Reflector("Library", StringsReflection); }

void TextLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kText, Consumer); }
ComPtr<IReflectionProvider> TextLibraryReflector() { return Reflector("Text", TextLibraryReflection); }

void DatesReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDates, Consumer); }
ComPtr<IReflectionProvider> DatesReflector() { return Reflector("Library", DatesReflection); }

void TaggedIOReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kTaggedIO, Consumer); }
ComPtr<IReflectionProvider> TaggedIOReflector() { return Reflector("TaggedIO", TaggedIOReflection); }

void DocumentsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDocuments, Consumer); }

void DataSourceReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDataSource, Consumer); }
ComPtr<IReflectionProvider> DataSourceReflector() { return Reflector("Datasource", DataSourceReflection); }

void DataBaseReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDataBase, Consumer); }
ComPtr<IReflectionProvider> DataBaseReflector() { return Reflector("DataBase", DataBaseReflection); }

void SqlStatementReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kSqlStatement, Consumer); }
ComPtr<IReflectionProvider> SqlStatementReflector() { return Reflector("SqlStatement", SqlStatementReflection); }

void CallableStatementReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kCallableStatement, Consumer); }
ComPtr<IReflectionProvider> CallableStatementReflector() {
    return Reflector("CallableStatement", CallableStatementReflection);
}

void FieldReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kField, Consumer); }
ComPtr<IReflectionProvider> FieldReflector() { return Reflector("DataSourceField", FieldReflection); }

void StatisticsReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kStatistics, Consumer); }
ComPtr<IReflectionProvider> StatisticsReflector() { return Reflector("Statistics", StatisticsReflection); }

void DataTypesReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDataTypes, Consumer); }
ComPtr<IReflectionProvider> DataTypesReflector() { return Reflector("DataTypes", DataTypesReflection); }

void DatabaseTypesLibraryReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDatabaseTypes, Consumer); }
ComPtr<IReflectionProvider> DatabaseTypesLibraryReflector() {
    return Reflector("SctiptLibrary", DatabaseTypesLibraryReflection);
}

ComPtr<IReflectionProvider> ParametersReflector(TParameterNamesProc GetNames) {
    return Reflector("Parameters", [getNames = std::move(GetNames)](IReflectionConsumer* consumer) {
        std::vector<std::string> names;
        if (getNames) getNames(names);
        consumer->AddProperty("count", "Number");
        for (const std::string& name : names) {
            const ComPtr<IReflectionProvider> parameter = Reflector(name, ParameterReflection);
            consumer->AddProperty(name, parameter.Get());
        }
    });
}

}  // namespace kiv
