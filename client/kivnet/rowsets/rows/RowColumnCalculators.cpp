/*
 * Computes columns whose values come from other columns of the row or from linked directory rows.
 * MakeColumnCalculator picks a calculator by field; its constructor turns the field's value paths
 * into resolvers once, and Calculate then runs against each row. Both lookups leave a row that is
 * not loaded untouched, set the column to NULL first, and try their sources in order until one
 * supplies a value. They write straight into the row's store, bypassing its setters, and return a
 * load state: 2 even when no source supplied anything.
 */
#include "kivnet/rowsets/rows/RowColumnCalculators.h"

#include <chrono>
#include <thread>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivnet {
namespace {

constexpr uint32_t kLoadPollMs = 50;

// The result points into the metadata's own field list. A calculator that keeps it relies on that
// list staying in place for as long as the calculator is used.
const FieldDescriptor* FieldAt(RowsetMetadata& metadata, int32_t column) noexcept {
    if (column < 0 || size_t(column) >= metadata.Fields().size()) return nullptr;
    return &metadata.Fields()[size_t(column)];
}

// One poll of a directory row's load: false when the calling operation was cancelled.
bool PauseForLoad() {
    // Cancellation is tested before the sleep, so a request made during a pause is noticed at the
    // next poll, about 50 ms later.
    if (AllRequestsCancelled()) return false;
    if (adt::Thread* thread = adt::Thread::Current()) {
        if (thread->StopRequested()) return false;
        thread->Sleep(kLoadPollMs);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLoadPollMs));
    }
    return true;
}

void SetVariantSource(Row& row, int32_t index, int32_t sourceColumn) {
    RecordStore& store = row.Store();
    const ColumnEntry& c = store.columns[size_t(index)];
    // Only a variant column that already has a slot can carry the tag, so callers copy the value
    // first.
    if (c.type == kVariantField && c.slot >= 0) store.variants[size_t(c.slot)].tag = sourceColumn;
}

}  // namespace

// The fallback leaves the column NULL and returns 0, which is not the loaded state 2.
int32_t RowColumnValueCalculator::Calculate(int32_t index, Row& row) {
    row.MarkNullChanged(index);
    return 0;
}

MultiLookupCalculator::MultiLookupCalculator(RowDataSource& source, int32_t column, RowsetMetadata& metadata)
    : RowColumnValueCalculator(column), field_(FieldAt(metadata, column)) {
    if (!field_ || !field_->value_paths) return;
    // Resolvers are stored one per path, null ones included, because Calculate pairs them with the
    // paths by index.
    for (const ValuePath& path : *field_->value_paths) resolvers_.push_back(source.CreateDirectoryRowResolver(path));
}

int32_t MultiLookupCalculator::Calculate(int32_t index, Row& row) {
    if (row.LoadState() != 2) return row.LoadState();
    row.MarkNullChanged(index);
    if (resolvers_.empty() || !field_ || !field_->value_paths || field_->value_paths->empty()) return 2;
    const std::vector<ValuePath>& paths = *field_->value_paths;
    RowRef found;
    size_t foundPath = 0;
    // The first usable path wins: if path 0 has a NULL link and path 1 gives a loaded row, path 2
    // is never tried.
    for (size_t i = 0; i < paths.size() && i < resolvers_.size() && !found; ++i) {
        LinkPathResolver* resolver = resolvers_[i].get();
        if (!resolver) continue;
        const int32_t link = row.IndexOfField(paths[i].field_id);
        double linked = 0;
        bool isNull = true;
        if (!row.GetDouble(link, linked, isNull) || isNull) continue;
        RowRef target = RowRef::Adopt(resolver->ResolveRow(row));
        // The load of a row the server does not have ends too: the wait never outlasts it.
        while (target && target->LoadState() != 2 && !resolver->LoadEnded(target->Id())) {
            // Cancellation ends the whole calculation with the column still NULL; the remaining
            // paths are not tried.
            if (!PauseForLoad()) return 2;
            target = RowRef::Adopt(resolver->ResolveRow(row));
        }
        // The wait can also end with no row or an unloaded one, and then the next path gets its
        // turn. An empty path is refused because back() is called on it below.
        if (target && target->LoadState() == 2 && !paths[i].path.empty()) {
            found = target;
            foundPath = i;
        }
    }
    if (!found) return 2;
    const int32_t from = found->IndexOfField(paths[foundPath].path.back().field_id);
    // CopyValue reads the store directly, so the linked row's own calculated columns must be
    // computed beforehand.
    found->CalcPendingColumns();
    row.Store().CopyValue(index, from, found->Store());
    return 2;
}

VariantCalculator::VariantCalculator(RowDataSource& source, int32_t column, RowsetMetadata& metadata)
    : RowColumnValueCalculator(column) {
    const FieldDescriptor* field = FieldAt(metadata, column);
    if (!field || !field->value_paths) return;
    const std::vector<ValuePath>& paths = *field->value_paths;
    for (size_t i = 0; i < paths.size(); ++i) {
        const ValuePath& path = paths[i];
        Item item;
        metadata.IndexOfFieldID(ValuePathSourceField(path), item.sourceColumn);
        if (ValuePathIsLinked(path)) {
            resolvers_.push_back(source.CreateDirectoryRowResolver(path));
            // The item borrows the pointer; resolvers_ owns the object, which stays put when the
            // vector grows.
            item.resolver = resolvers_.back().get();
            item.targetFieldId = path.path.back().field_id;
            adt::StringBuilder text;
            const double missing = item.resolver ? item.resolver->AppendMissingMetadataText(text) : 0;
            if (missing != 0) {
                text.Append(" в настройке вариантного поля ").AppendChar('"').Append(field->caption.c_str());
                text.AppendChar('"').AppendChar(' ').AppendChar('\n');
                text.Append("(id поля: ").AppendInt(field->id);
                if (field->code.empty()) text.Append(", имя поля: ").Append(field->name.c_str());
                text.Append(", индекс исходного значения: ").AppendInt(int32_t(i));
                text.Append(", ключ исходного значения: ").AppendDouble(path.key);
                source.AppendDescription(text);
                text.AppendChar(')');
                adt::WriteLogMessage(adt::kLogWarn, text.c_str());
                source.ReportToInspector(missing, text.c_str());
            }
        }
        // The item is kept even after a warning, so the order of the items remains that of the
        // paths.
        items_.push_back(item);
    }
}

int32_t VariantCalculator::Calculate(int32_t index, Row& row) {
    if (row.LoadState() != 2) return row.LoadState();
    row.MarkNullChanged(index);
    for (const Item& item : items_) {
        // An empty source passes the turn on: with sources NULL and 7, the second one supplies the
        // value.
        if (item.sourceColumn < 0 || !row.Store().HasValue(item.sourceColumn)) continue;
        if (!item.resolver) {
            row.Store().CopyValue(index, item.sourceColumn, row.Store());
            SetVariantSource(row, index, item.sourceColumn);
            return 2;
        }
        double linked = 0;
        bool isNull = true;
        if (!row.GetDouble(item.sourceColumn, linked, isNull) || isNull) continue;
        RowRef target = RowRef::Adopt(item.resolver->ResolveRow(row));
        if (!target) continue;
        const int32_t from = target->IndexOfField(item.targetFieldId);
        if (from < 0 || from >= target->Store().ColumnCount()) continue;
        target->CalcPendingColumns();
        row.Store().CopyValue(index, from, target->Store());
        // The tag names the link column in this row, not the column read in the linked row.
        SetVariantSource(row, index, item.sourceColumn);
        return 2;
    }
    return 2;
}

std::unique_ptr<RowColumnValueCalculator> MakeColumnCalculator(RowDataSource& source, int32_t column,
                                                               RowsetMetadata& metadata) {
    const FieldDescriptor* field = FieldAt(metadata, column);
    if (!field) return nullptr;
    // The type is tested first, so a variant field gets the variant calculator even when its
    // calc_kind is 1.
    if (field->type == kVariantField) return std::make_unique<VariantCalculator>(source, column, metadata);
    if (field->calc_kind == 1) return std::make_unique<MultiLookupCalculator>(source, column, metadata);
    return nullptr;
}

}  // namespace kivnet
