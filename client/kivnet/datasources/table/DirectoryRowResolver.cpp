/*
 * Turns a link value in a row into the record at the end of a chain of tables. ResolveRow reads an
 * id from the row, FindRecord fetches the record of that id from the step's rows cache, and a link
 * field of that record gives the id for the next step. One constructor takes a finished chain, the
 * other builds it from a value path and may add table sources to the datamodel. GetChildRow and
 * HasChildRows put the lookup of a master row in front of the same walk.
 */
#include "kivnet/datasources/table/DirectoryRowResolver.h"

#include <exception>
#include <string>
#include <utility>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {
namespace {

// The lowest LoadState at which FindRecord hands a record out; one below it is treated like a
// record that is not there.
constexpr int32_t kLoaded = 2;

// The link field's value of the row as an id; false for a missing field, a failed read or null.
bool ReadLink(kiv::IDbRow& row, int32_t fieldId, double& id) {
    const int32_t index = row.IndexOfField(fieldId);
    if (index < 0) return false;
    // Starts as true, so a read that succeeds without setting the flag still counts as null.
    bool isNull = true;
    return row.GetDouble(index, id, isNull) && !isNull;
}

// The datamodel's source of the table, or a new hidden one, initialised.
DataSource& TableSourceFor(Datamodel& datamodel, double tableId) {
    if (DataSource* found = datamodel.FindTableDataSource(tableId)) return *found;
    // The maker is looked up in the kinds table at run time, so an empty entry has to be caught
    // before the call.
    auto make = TheDataSourceKinds().table;
    if (!make) throw std::runtime_error("DirectoryRowResolver: the table data source is not built yet");
    TableSourceArgs args;
    args.tableId = tableId;
    std::unique_ptr<DataSource> made = make(datamodel, args);
    if (!made) throw std::runtime_error("DirectoryRowResolver: no source for the table " + std::to_string(tableId));
    // Ownership passes to the datamodel here and made is empty afterwards, so the rest works
    // through the returned pointer.
    DataSource* source = datamodel.AddDataSource(std::move(made));
    source->InitDataSource();
    // Its first load selects a cursor, as a source's does after it was invalidated.
    source->MarkToSelect();
    return *source;
}

RecordRequester RequesterFor(DataSource& source) {
    RecordRequester requester;
    requester.ownerId = source.GetDatamodel().OwnerNodeId();
    requester.datamodel = source.GetDatamodel().GetId();
    requester.source = source.Uid();
    return requester;
}

// Metadata that exists but has no fields counts as missing too.
bool MetadataMissing(DataSource& source) {
    kiv::IDbRowsetMetadata* metadata = source.Metadata();
    return !metadata || metadata->GetFieldCount() == 0;
}

}  // namespace

DirectoryRowResolver::DirectoryRowResolver(DataSource& master, DataSource& detail, std::vector<Step> steps,
                                           int32_t linkFieldId)
    : GenericRowResolver(master, detail), steps_(std::move(steps)), linkFieldId_(linkFieldId) {}

// The base gets the source as both master and detail, because the last table is known only once
// the steps are built; detail_ is corrected at the end.
DirectoryRowResolver::DirectoryRowResolver(DataSource& source, const ValuePath& path)
    : GenericRowResolver(source, source), linkFieldId_(path.path.empty() ? 0 : path.path.front().field_id) {
    Datamodel& datamodel = source.GetDatamodel();
    for (size_t i = 0; i < path.path.size(); ++i) {
        const ValuePathStep& step = path.path[i];
        // The first path step gives no Step, since its field is read from the starting row. With
        // fields 10, 20, 30, linkFieldId_ is 10 and the steps carry 20 and 30, the latter then
        // replaced by kLastStep. The walk reads 10 from the row and 20 from the first record, and
        // answers with the second; field 30 is not read here.
        if (i == 0 && step.field_id == linkFieldId_) continue;
        DataSource& table = TableSourceFor(datamodel, step.table_id);
        steps_.push_back({table.GetRowsCache(), &table, step.field_id});
    }
    // A path of one field or none leaves no steps, and ResolveRow then answers null.
    if (!steps_.empty()) {
        steps_.back().linkFieldId = kLastStep;
        detail_ = steps_.back().source;
    }
}

RowRef DirectoryRowResolver::FindRecord(const Step& step, double id) {
    if (!step.rowsCache) return {};
    RowRef row = step.rowsCache->GetRow(id);
    if (row && row->LoadState() >= kLoaded) return row;
    // The buffer is a member so that its storage is reused; each lookup that gets this far
    // overwrites it.
    idBuffer_.assign(1, id);
    step.source->UpdateContentStamp();
    // A virtual cache is not asked to load, so only a record it already holds can be found.
    if (!step.rowsCache->IsVirtual()) step.rowsCache->LoadRecords(idBuffer_, 0, RequesterFor(*step.source));
    // Looked up again because the load may have brought a record that was absent before; this
    // second answer is final, with no further try.
    row = step.rowsCache->GetRow(id);
    if (!row || row->LoadState() < kLoaded) return {};
    return row;
}

// info is written only when a record is found; on null it keeps what the caller passed in.
Row* DirectoryRowResolver::ResolveRow(kiv::IDbRow& row, kiv::TRowInfo& info) {
    double id = 0;
    if (!ReadLink(row, linkFieldId_, id)) return nullptr;
    for (const Step& step : steps_) {
        RowRef record = FindRecord(step, id);
        if (!record) return nullptr;
        if (step.linkFieldId == kLastStep) {
            info = {};
            info.id = record->Id();
            info.flags = static_cast<uint32_t>(record->GetChangeState());
            info.index = 0;
            if (RowDataSource* rows = step.source->RowSource()) record->SetDataSource(rows);
            // record drops its own reference on return, so the caller needs one of its own.
            Row* result = record.Get();
            result->AddRef();
            return result;
        }
        // Overwrites id with the link to the next record, which the next turn of the loop looks
        // up.
        if (!ReadLink(*record.Get(), step.linkFieldId, id)) return nullptr;
    }
    // Reached when there are no steps, or when no step carries kLastStep.
    return nullptr;
}

Row* DirectoryRowResolver::ResolveRow(Row& row) {
    kiv::TRowInfo info;
    return ResolveRow(static_cast<kiv::IDbRow&>(row), info);
}

// The loads are synchronous: once ResolveRow answered, the record's load is over.
bool DirectoryRowResolver::LoadEnded(double) { return true; }

// Stops at the first table without metadata and returns its id; 0 means that nothing was appended.
double DirectoryRowResolver::AppendMissingMetadataText(adt::StringBuilder& text) {
    for (const Step& step : steps_) {
        if (!MetadataMissing(*step.source)) continue;
        const double tableId = step.source->BasedTableId();
        text.Append("Не найдены метаданные таблицы [").AppendDouble(tableId).Append("]");
        return tableId;
    }
    return 0;
}

void DirectoryRowResolver::GetChildRow(int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                                       int32_t detailIndex) noexcept {
    if (!row) return;
    *row = nullptr;
    // A master row leads to at most one record, so only detail index 0 can have an answer.
    if (detailIndex != 0) return;
    try {
        kiv::IDbRowset* rowset = master_->RowsetInterface();
        kiv::IDbRow* masterRow = nullptr;
        kiv::TRowInfo masterInfo;
        if (!rowset || !rowset->GetRow(masterIndex, &masterRow, &masterInfo) || !masterRow) {
            // A row delivered along with a failed GetRow still holds a reference that must be
            // given back.
            if (masterRow) masterRow->Release();
            return;
        }
        Row* found = nullptr;
        // The inner try exists only to release the master row before the exception reaches the
        // outer handler.
        try {
            found = ResolveRow(*masterRow, info);
        } catch (...) {
            masterRow->Release();
            throw;
        }
        masterRow->Release();
        *row = found;
    } catch (const std::exception& e) {
        // The failure ends here: *row is still null, so the caller sees a master row without a
        // child.
        adt::LogWrite(adt::kLogWarn, std::string("DirectoryRowResolver::GetChildRow: ") + e.what());
    }
}

// Runs the full walk, including any loads it needs, and gives the found row straight back.
int32_t DirectoryRowResolver::HasChildRows(int32_t masterIndex) noexcept {
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    GetChildRow(masterIndex, &row, info, 0);
    if (!row) return 0;
    row->Release();
    return 1;
}

}  // namespace kivnet
