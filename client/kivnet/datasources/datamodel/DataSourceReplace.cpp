/*
 * Lets one data source of a datamodel take over the query state of another in place: the target
 * keeps its own uid and rowset object, while settings, sort, filter host and rows cache come from
 * the other source. Replace runs Check, then prepares the sort lists with RemapSortUids, and
 * writes to the target only after both have passed. The target's rowset, when it has one, gets its
 * list stamp advanced last, once the new state is complete.
 */
#include "kivnet/datasources/datamodel/DataSourceReplace.h"

#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/requests/Error.h"

namespace kivnet {
namespace {

// The entries of the other source become this source's; entries of sources outside this source's
// subtree would need a lookup source under it, which the directory kind makes.
bool RemapSortUids(const DataSource& target, const DataSource& source, SortFields& fields, kiv::IError** error) {
    // With target 3 and source 7, an entry naming 7 becomes 3, while entries naming 0, 3 or a
    // descendant of 3 pass as they are. An entry for any other uid stops the loop with entries
    // before it already changed, so the caller must pass a copy.
    for (kiv::TSortFieldInfo& field : fields) {
        if (field.uid == source.Uid()) field.uid = target.Uid();
        if (field.uid == 0 || field.uid == target.Uid() || target.HasDescendant(field.uid)) continue;
        SetNotBuiltError(error, "The lookup data source of a sort field");
        return false;
    }
    return true;
}

}  // namespace

// Each test overwrites the message of the ones before it, so later tests take precedence. A
// disabled source checked against itself is reported as a replacing source that is not active, and
// not as two equal sources.
const char* DataSourceReplace::Check(DataSource& target, DataSource& source) {
    const char* message = nullptr;
    if (&target == &source)
        message = "Ошибка замещения источника данных: замещаемый и замещающий источники данных совпадают";
    if (target.Master() != source.Master())
        message =
            "Ошибка замещения источника данных: не совпадают вышестоящие источники у замещаемого и замещающего "
            "источников данных";
    if (target.Disabled()) message = "Ошибка замещения источника данных: замещаемый источник данных не активен";
    if (source.Disabled()) message = "Ошибка замещения источника данных: замещающий источник данных не активен";
    if (&target.GetDatamodel() != &source.GetDatamodel())
        message =
            "Ошибка замещения источника данных: замещаемый и замещающий источники данных из разных моделей данных";
    if (target.BasedTableId() != source.BasedTableId())
        message =
            "Ошибка замещения источника данных: не совпадают таблицы у замещаемого и замещающего источников данных";
    return message;
}

bool DataSourceReplace::Replace(DataSource& target, DataSource& source, bool keep, kiv::IError** error) {
    if (const char* message = Check(target, source)) {
        SetErrorOut(error, message, nullptr, nullptr);
        return false;
    }
    // Both lists are copied because the remapping edits them in place: a refusal on the second
    // list must leave the source's own sort as it was.
    SortFields defaultSort = source.settings_.defaultSort;
    SortFields sortFields = source.sortFields_;
    if (!RemapSortUids(target, source, defaultSort, error) || !RemapSortUids(target, source, sortFields, error))
        return false;

    // A source kept by an earlier replacement gets the target's present sort and manual order back
    // before the link is dropped. Sort entries naming the target are renamed to the held source's
    // uid.
    if (DataSource* held = target.replacement_) {
        held->sortFields_ = target.sortFields_;
        DataSource::RenameSortUid(held->sortFields_, target.uid_, held->uid_);
        held->settings_.manualOrderActive = target.settings_.manualOrderActive;
        target.replacement_ = nullptr;
    }
    if (keep) target.replacement_ = &source;

    DataSourceSettings& mine = target.settings_;
    const DataSourceSettings& theirs = source.settings_;
    mine.accessMask = source.GetAccessMask();
    // The mask just stored is the source's answer at this moment, so the target must stop
    // inheriting for it to count.
    mine.inheritAccessMask = false;
    mine.blobReceiving = theirs.blobReceiving;
    mine.geoFormat = theirs.geoFormat;
    target.allCursorRefresh_ = source.allCursorRefresh_;
    mine.defaultSort = std::move(defaultSort);
    target.sortFields_ = std::move(sortFields);
    target.filterHost_ = source.filterHost_;
    mine.CopyBlobFrom(theirs);
    target.lookupFlag_ = source.lookupFlag_;
    mine.manualOrderActive = theirs.manualOrderActive;
    mine.defaultOrderManual = theirs.manualOrderActive;
    target.isVirtual_ = source.isVirtual_;
    mine.cacheMode = theirs.cacheMode;
    mine.privateCursorList = theirs.privateCursorList;
    target.mapped_ = source.mapped_;
    target.persist_ = source.persist_;
    target.persistedIds_ = source.persistedIds_;
    target.noWait_ = source.noWait_;
    target.rowsCache_ = source.rowsCache_;
    // Appends the decimal digit 2 to the source's kind: 0 gives 2, 3 gives 32, and replacing by a
    // source that already has 32 gives 322.
    target.mappingKind_ = source.mappingKind_ * 10 + 2;
    target.dependencies_.clear();
    target.listeners_.clear();

    target.notRestorable_ = true;
    if (target.rowset_) target.rowset_->AdvanceListStamp();
    return true;
}

}  // namespace kivnet
