/*
 * Prepares a read of the distinct values at the end of a table path for a set of key rows and
 * turns the returned value list into a QVariant. Prepare fills TParamDistinctValues and makes the
 * filter. A caller that sends the request itself packs it with FillParamsForGetDistinctValues,
 * puts the answer's bytes in values.data and calls GetDistinctParamsValues, while GetPrimeKeyValue
 * does it all in one call. The reading half depends on what Prepare left in the struct (key rows,
 * adjusted path, multi-lookup pointers), so the struct must stay as it is between the two calls.
 */
#include "rtl/core/params/DistinctValues.h"

#include <algorithm>
#include <string>

#include "platform/text/CodePages.h"
#include "rtl/core/params/DisplayPaths.h"
#include "rtl/core/params/RefFieldValues.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// The first is compared both with a field's DataType and with the column type of a value list, the
// second with a field's Kind.
constexpr int32_t kDirectoryType = 6, kMultiLookupKind = 1;
// The first buffer of a text is the size the old client read into; a longer text doubles it, up to
// what one answer can hold.
constexpr size_t kFirstTextBuffer = 5121, kLastTextBuffer = size_t{1} << 28;

std::vector<TDataPathStep> StepsOf(const TTableFieldPath& path) {
    std::vector<TDataPathStep> steps;
    for (const TFieldPathItem& item : path) steps.push_back({item.table_id, item.field_id});
    return steps;
}

// The two refusals are kept apart because GetPrimeKeyValue answers unassigned for the first and
// Null for the second; FillParamsForGetDistinctValues folds both into false.
enum class TPrepared { NoAssociation, NoField, Ready };

// Fills values for the request and makes its filter: one key-row condition per key row id on the
// key table's rows.
TPrepared Prepare(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect,
                  TParamDistinctValues& values, const TTableFieldPath& association,
                  const std::vector<uint8_t>& filterData, ComPtr<IDataDirectFilter>& filter) {
    // Nothing is written to values here, so a fresh struct keeps an empty lockAssociation, which
    // GetDistinctParamsValues answers with an unassigned value.
    if (association.empty()) return TPrepared::NoAssociation;
    values.lockAssociation = association;
    values.metadata = TableMetadataOf(factory, association.back().table_id);
    double keyTable = 0;
    if (!filterData.empty()) {
        if (values.metadata) values.metadata->GetFieldByID(association.back().field_id, values.descriptor);
        // With a filter block the path shrinks to one step. If the path {10,3},{20,5} ends in a
        // field of type 6 with DirectoryID 30, it becomes {30,-1} and the key rows are rows of
        // table 30; for another type it becomes {20,5} and they are rows of table 20.
        values.lockAssociation = {values.descriptor.DataType == kDirectoryType
                                      ? TFieldPathItem{values.descriptor.DirectoryID, -1}
                                      : association.back()};
        keyTable = values.lockAssociation.front().table_id;
    } else {
        // A reference into lockAssociation: what is assigned to last below changes the path that
        // is sent, while the caller's association stays as given.
        TFieldPathItem& last = values.lockAssociation.back();
        if (last.field_id == -1) {
            // A step with field -1 names no field yet. GetParameterField picks one and its ID
            // replaces the -1, so {10,-1} with a picked field 7 is requested as {10,7}.
            if (!GetParameterField(values.metadata.Get(), values.descriptor)) return TPrepared::NoField;
            last.field_id = values.descriptor.ID;
        } else if (!values.metadata || !values.metadata->GetFieldByID(last.field_id, values.descriptor)) {
            return TPrepared::NoField;
        }
        // A multi-lookup field is read as the rows of its table; each shows the row its first set
        // kind links to.
        if (values.descriptor.Kind == kMultiLookupKind) {
            // The extra data is fetched by last.field_id, so this must come before that id is
            // overwritten with -1 below. RecordValue takes the multi-lookup way only if both
            // pointers set here are there.
            ComPtr<IUnknown> extra;
            values.metadata->GetFieldExtraData(last.field_id, extra.Put());
            if (extra)
                extra->QueryInterface(IMultiLookupFieldKindInfo::IID,
                                      reinterpret_cast<void**>(values.multiLookupFieldKindInfo.Put()));
            last.field_id = -1;
            values.multiTableRowLookup = TableRowLookup(session, last.table_id);
        }
        // Without a block the key rows belong to the table the path starts from, not to the one it
        // ends in.
        keyTable = association.front().table_id;
    }
    // Tested this late so that an empty association or a lacking field still gets its quiet answer
    // without direct reads.
    if (!dataDirect) throw Exception("no direct reads for the distinct values");
    dataDirect->CreateFilter(filter.Put());
    const TDataPathStep keyRow{keyTable, -1};
    for (double id : values.KeyRowID) filter->AddIdCondition(&keyRow, 1, id, kKeyRowOperation);
    return TPrepared::Ready;
}

// The cell's whole text: the buffer grows until the text ends inside it.
template <class Char, class Read>
std::basic_string<Char> WholeText(Read read) {
    std::basic_string<Char> buffer(kFirstTextBuffer, Char{});
    for (;;) {
        // A text that fills the buffer cannot be told from a cut one, so it is read again with
        // twice the room: 5119 characters are returned from the first buffer, 5120 lead to a read
        // into 10242. The doubling ends at 5121 * 65536 = 335609856, which still fits the int32_t
        // size passed here.
        read(buffer.data(), static_cast<int32_t>(buffer.size()));
        const size_t length = std::char_traits<Char>::length(buffer.data());
        if (length + 1 < buffer.size() || buffer.size() >= kLastTextBuffer) return buffer.substr(0, length);
        buffer.assign(buffer.size() * 2, Char{});
    }
}

// A row id of the directory the association's last field refers to shows that directory row's
// reference field; a fetch that fails is Null, or raises when raise is set. Any other row id is its
// own value. lookup keeps the directory's row lookup for the next records of the read.
QVariant RowIdValue(IKivoraSession* session, ITableFactory* factory, const TParamDistinctValues& values, double rowId,
                    bool raise, ComPtr<ITableRowLookup>& lookup) {
    const TFieldPathItem& last = values.lockAssociation.back();
    TFieldDescriptor field;
    const ComPtr<ITableMetadata> metadata =
        last.table_id != 0 && last.field_id != 0 ? TableMetadataOf(factory, last.table_id) : nullptr;
    if (!metadata || !metadata->GetFieldByID(last.field_id, field) || field.DataType != kDirectoryType)
        return QVariant(rowId);
    ComPtr<IDbRow> row;
    try {
        // The lookup is made at the first directory value and shared by the later records, whose
        // row ids belong to the same directory.
        if (!lookup) lookup = TableRowLookup(session, field.DirectoryID);
        ComPtr<IError> error;
        lookup->GetRow(rowId, row.Put(), error.Put());
        CheckError(error);
    } catch (const std::exception&) {
        if (raise) throw;
    }
    // Also guards the next line: when TableRowLookup raised and the exception was swallowed,
    // lookup is null as well as row.
    if (!row) return VarNull();
    const QVariant value = RowFieldValue(lookup.Get(), row.Get(), field.ReferenceFieldID);
    return value.isValid() ? value : VarNull();
}

// The display value of a multi-lookup field's row: the directory value of the first kind whose
// link field the row has set; Null when none has or the row cannot be had.
QVariant MultiLookupValue(IKivoraSession* session, const TParamDistinctValues& values, IValueList* list) {
    if (list->IsFirstNull()) return VarNull();
    double rowId = 0;
    list->GetFirstDouble(rowId);
    ComPtr<IDbRow> row;
    ComPtr<IError> error;
    // The error is not raised, whatever the raise choice of ReadValues: a row that cannot be had
    // reads as Null.
    values.multiTableRowLookup->GetRow(rowId, row.Put(), error.Put());
    if (!row) return VarNull();
    IMultiLookupFieldKindInfo* kinds = values.multiLookupFieldKindInfo.Get();
    // The order of the kinds decides. If the kinds link through fields 11, 12 and 13 and the row
    // has 12 and 13 set, the value comes from 12.
    for (int32_t kind = 0, count = kinds->GetKindCount(); kind < count; ++kind) {
        int32_t link = 0;
        kinds->GetKindFieldID(kind, link);
        const QVariant linked = RowFieldValue(values.multiTableRowLookup.Get(), row.Get(), link);
        if (!linked.isValid()) continue;
        return GetDirectoryFieldValue(session, values.metadata.Get(), link, link, VarNumber(linked));
    }
    return VarNull();
}

QVariant RecordValue(IKivoraSession* session, ITableFactory* factory, const TParamDistinctValues& values,
                     IValueList* list, bool raise, ComPtr<ITableRowLookup>& directory) {
    // This test comes first because the first column is then a row id of the field's own table,
    // which the branches below would show as a directory row or a bare number.
    if (values.multiLookupFieldKindInfo && values.multiTableRowLookup) return MultiLookupValue(session, values, list);
    if (!list->IsFirstNull() && list->GetFirstColumnType() == kDirectoryType) {
        double number = 0;
        list->GetFirstDouble(number);
        return RowIdValue(session, factory, values, number, raise, directory);
    }
    return FirstValueOfRecord(list);
}

// One value per key row, placed by the row id the list gives before each record.
QVariant ReadValues(IKivoraSession* session, ITableFactory* factory, const TParamDistinctValues& values,
                    IValueList* list, bool raise) {
    const size_t count = values.KeyRowID.size();
    // The slots start as unassigned QVariants and keep that state where no record comes. Key rows
    // 5, 9, 7 with records for 9 and then 5 give [value of 5, value of 9, unassigned].
    QVariantList array(count >= 2 ? static_cast<qsizetype>(count) : 0);
    size_t placed = 0;
    ComPtr<ITableRowLookup> directory;
    while (list && list->Next()) {
        double rowId = 0;
        list->GetTotal(rowId);
        // An exact comparison of doubles: the list must give the row id just as it stands in
        // KeyRowID. A record of another row is passed over, not an error.
        const auto key = std::find(values.KeyRowID.begin(), values.KeyRowID.end(), rowId);
        if (key == values.KeyRowID.end()) continue;
        QVariant value = RecordValue(session, factory, values, list, raise, directory);
        if (count == 1) return value;
        array[key - values.KeyRowID.begin()] = std::move(value);
        if (++placed == count) break;
    }
    return count >= 2 ? QVariant(array) : QVariant();
}

}  // namespace

QVariant FirstValueOfRecord(IValueList* list) {
    if (list->IsFirstNull()) return VarNull();
    double number = 0;
    // The column type decides which getter may be called. Type 6 stays a bare row id here, since
    // resolving it needs a session; RecordValue does that before it comes to this function.
    switch (list->GetFirstColumnType()) {
        case 1:
        case 7: return QVariant(static_cast<int32_t>(list->GetFirstInt()));
        case 2:
        case 5:
        case 6:
        case 10: list->GetFirstDouble(number); return QVariant(number);
        case 4: list->GetFirstDouble(number); return VarFromDateTime(number);
        case 3:
        case 12:
            return VarFromText(
                AnsiToString(WholeText<char>([list](char* b, int32_t n) { list->GetFirstString(b, n); })));
        case 13:
            return VarFromText(platform::Utf16ToUtf8(
                WholeText<char16_t>([list](char16_t* b, int32_t n) { list->GetFirstWideString(b, n); })));
        default: return QVariant();
    }
}

bool FillParamsForGetDistinctValues(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect,
                                    TParamDistinctValues& values, double* actualPoint,
                                    const TTableFieldPath& association, const std::vector<uint8_t>& filterData) {
    ComPtr<IDataDirectFilter> filter;
    if (Prepare(session, factory, dataDirect, values, association, filterData, filter) != TPrepared::Ready)
        return false;
    const std::vector<TDataPathStep> steps = StepsOf(values.lockAssociation);
    ComPtr<IError> error;
    // The vector serves for the request and later for the answer, so bytes of an earlier round are
    // dropped before packing.
    values.data.clear();
    dataDirect->PackDistinctValuesRequest(steps.data(), static_cast<int32_t>(steps.size()), filterData, filter.Get(),
                                          actualPoint, values.data, &values.dbId, error.Put());
    CheckError(error);
    return true;
}

QVariant GetDistinctParamsValues(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect,
                                 TParamDistinctValues& values) {
    if (values.lockAssociation.empty()) return QVariant();
    if (!dataDirect) throw Exception("no direct reads for the distinct values");
    ComPtr<IValueList> list;
    ComPtr<IError> error;
    dataDirect->LoadValueList(values.data, list.Put(), error.Put());
    CheckError(error);
    // Here a directory row that cannot be fetched becomes Null and the other values are still
    // returned; GetPrimeKeyValue passes true and raises instead.
    return ReadValues(session, factory, values, list.Get(), false);
}

QVariant GetPrimeKeyValue(IKivoraSession* session, ITableFactory* factory, IDataDirect* dataDirect, double* actualPoint,
                          const TTableFieldPath& association, const std::vector<uint8_t>& filterData,
                          const std::vector<double>& keyRowIds) {
    TParamDistinctValues values;
    values.KeyRowID = keyRowIds;
    ComPtr<IDataDirectFilter> filter;
    switch (Prepare(session, factory, dataDirect, values, association, filterData, filter)) {
        case TPrepared::NoAssociation: return QVariant();
        case TPrepared::NoField: return VarNull();
        case TPrepared::Ready: break;
    }
    const std::vector<TDataPathStep> steps = StepsOf(values.lockAssociation);
    const int32_t count = static_cast<int32_t>(steps.size());
    ComPtr<IValueList> list;
    ComPtr<IError> error;
    // The choice must follow the same test as in Prepare: with a block the path has been cut to
    // one step and the key rows belong to its table.
    if (!filterData.empty())
        dataDirect->GetDistinctValuesWithBlock(steps.data(), count, filterData, filter.Get(), actualPoint, list.Put(),
                                               error.Put());
    else
        dataDirect->GetDistinctValuesOpt3(steps.data(), count, filter.Get(), actualPoint, list.Put(), error.Put());
    CheckError(error);
    return ReadValues(session, factory, values, list.Get(), true);
}

}  // namespace kiv
