/*
 * Implements the data source that shows the rows of a table. Load reads its stored settings,
 * InitDataSource picks the rows cache, metadata and cursor list, and from then on a cursor key
 * built from the master's row, the search values and the settings names the cursor to show.
 * LoadOrReload finds or makes that cursor and either completes it on the client or sends a request
 * for its rows. A search, a server-side table or a parameterized table may restrict the rows; each
 * is held by a counted reference. The later methods copy or replace a source and give it a cache
 * of its own.
 */
#include "kivnet/datasources/table/TableDataSource.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/DatamodelCommitCaches.h"
#include "kivnet/caches/records/FieldValuesRequest.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/cursors/DataSourceEvents.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/datasources/loads/PrefetchCursorSet.h"
#include "kivnet/datasources/keys/RelationKeys.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/loads/SmartLoadCursorRowsRequest.h"
#include "kivnet/datasources/queries/VOCParamConsumer.h"
#include "kivnet/datasources/table/ClipboardCopy.h"
#include "kivnet/datasources/table/ClipboardOperation.h"
#include "kivnet/datasources/table/RowResolvers.h"
#include "kivnet/datasources/table/TableRowset.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"
#include "kivnet/rowsets/cursors/CursorKey.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"
#include "kivnet/rowsets/metadata/Relation.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rows/RowShell.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {
namespace {

// The bit of the access mask that allows reading data. Without it the rows cache is asked for as
// virtual and the cursor is completed on the client, with no request sent.
constexpr int32_t kReadData = 0x4000000;

// Puts the number together low byte first, whatever the machine's own order: the bytes 44, 1, 0, 0
// give 300. The shifts are done unsigned so that a high bit in the last byte is no signed
// overflow.
int32_t IntAt(const uint8_t* bytes) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// The element after a marker: its header read, its data left for the caller.
uint8_t NextElement(adt::TaggedReader& reader) {
    const uint8_t tag = reader.NextTag();
    if (tag == 0) throw adt::TaggedReaderException("Tag stream unexpected eof");
    return tag;
}

// The datamodel's name for the texts that name it.
const char* DatamodelName(Datamodel& datamodel) { return datamodel.Description().c_str(); }

double NodeOf(SearchConditions& search) noexcept {
    // Stays 0 for a search without a node, which AttachSearchBlock takes as a search made in
    // memory.
    double node = 0;
    search.GetNodeId(node);
    return node;
}

}  // namespace

TableDataSource::TableDataSource(Datamodel& datamodel, bool scripted) : DataSource(datamodel), scripted_(scripted) {
    // Points into this object. The rows in a shared cache may hold the same pointer, which is why
    // the destructor makes the cache forget it.
    rowSource_ = &rowAccess_;
}

TableDataSource::~TableDataSource() {
    // The rows outlive the source in a cache the datamodel tree shares: none may point at it.
    if (rowsCache_) rowsCache_->ForgetSource(&rowAccess_);
    ReleaseAttached();
}

// Each pointer is cleared after its release, so a second call does nothing. The four objects are
// counted, and this gives up the source's own reference to each.
void TableDataSource::ReleaseAttached() noexcept {
    if (relation_) relation_->Release();
    relation_ = nullptr;
    if (paramTable_) paramTable_->Release();
    paramTable_ = nullptr;
    if (ssTable_) ssTable_->Release();
    ssTable_ = nullptr;
    if (search_) search_->Release();
    search_ = nullptr;
}

bool TableDataSource::SearchHasMode() const noexcept {
    // While this holds, the sort may use only the source's own fields: CanShareCursor and
    // SortSendable turn down a sort by fields of other sources.
    return search_ && (search_->SearchMode() != 0 || search_->FirstFlag());
}

// Stored settings.

void TableDataSource::Load(uint8_t tag, adt::TaggedReader& reader) {
    // The order of the tags in the stream matters. The search node (25) is read with the kind
    // (43), the extra parameters (50) and the table id (151) as they stand at that moment, and the
    // search values (26) need the object the node created. Tag 48 likewise takes the table id as
    // it is. Tags without a case belong to the base.
    switch (tag) {
        case 21: linkKind_ = reader.ReadInt(21); return;
        case 25: ReadSearchNode(reader); return;
        case 26: ReadSearchValues(reader); return;
        case 30: serverFlag24_ = true; return;
        case 31: fetchLimit_ = reader.ReadInt(31); return;
        case 32:
            isVirtual_ = true;
            serverFlag24_ = true;
            return;
        case 33: relationMode_ = reader.ReadInt(33); return;
        case 36: recordMode_ = reader.ReadInt(36); return;
        case 38: keyRelations_.Read(reader); return;
        case 41: ReadStampSource(reader); return;
        case 42:
            NextElement(reader);
            reader.ReadMemoryBuffer(reader.Tag(), tableFilterData_);
            return;
        case 43: {
            const int32_t kind = reader.ReadInt(43);
            // Only 48 and 49 select a server-side table in ReadSearchNode; any other stored number
            // is brought to 19 and leads to ordinary search conditions.
            searchKind_ = kind == 48 || kind == 49 ? kind : 19;
            return;
        }
        case 48: ReadParameterizedTable(reader); return;
        case 50: reader.ReadMemoryBuffer(50, ssParams_); return;
        case 51: serverFlag48_ = true; return;
        case 53: ReadPrefetch(reader); return;
        case 151: reader.ReadExpected(151, &tableId_, sizeof tableId_); return;
        default: DataSource::Load(tag, reader);
    }
}

void TableDataSource::ReadSearchNode(adt::TaggedReader& reader) {
    NextElement(reader);
    double nodeId = 0;
    reader.ReadExpected(151, &nodeId, sizeof nodeId);
    // A node id of 0 or below means no search is stored, and the source then shows its table
    // without one.
    if (nodeId <= 0) return;
    try {
        if (searchKind_ == 48 || searchKind_ == 49) {
            ServerSideTable* table = ssParams_.Size() > 0
                                         ? new ServerSideTable(datamodel_.ContentCache(), nodeId, uid_, searchKind_,
                                                               ssParams_.Data(), ssParams_.Size())
                                         : new ServerSideTable(datamodel_.ContentCache(), nodeId, uid_, searchKind_);
            SetServerSideTable(table);
            // The setter took its own reference, so the one from new is given back here. The same
            // holds for the search below, whether it was set or not.
            table->Release();
            return;
        }
        auto* search = new SearchConditions(datamodel_.ContentCache());
        const bool loaded = search->LoadFromNode(nodeId);
        if (loaded) SetSearchConditions(search);
        search->Release();
        // A search that could not be read disables the source instead of leaving it without its
        // restriction.
        if (!loaded) Disable();
    } catch (const adt::TaggedReaderException&) {
        // A broken tag stream concerns the whole load, so it goes on to the caller. Other failures
        // stop at this source: it is disabled and the reason is added to the datamodel's load
        // errors.
        throw;
    } catch (const std::exception& e) {
        // The source shows nothing rather than every row of the table.
        Disable();
        adt::StringBuilder& errors = datamodel_.LoadErrorsText();
        errors.Append("Источник данных(uid: ").AppendInt(uid_);
        errors.Append(") отключен, так произошла ошибка во время загрузки поиска: ").Append(e.what());
        errors.Append("\r\n");
    }
}

void TableDataSource::ReadSearchValues(adt::TaggedReader& reader) {
    const uint8_t tag = NextElement(reader);
    if (reader.Size() == 0) return;
    if (searchKind_ == 48 || searchKind_ == 49) {
        // The values go to the object ReadSearchNode made. If none was made, because the node was
        // 0 or its load failed, there is nothing to hold them.
        if (ssTable_) ssTable_->ReadLinks(reader);
        return;
    }
    if (!search_) return;
    adt::MemoryBuffer links;
    reader.ReadMemoryBuffer(tag == 202 ? tag : 202, links);
    search_->ReadLinks(links);
}

void TableDataSource::ReadStampSource(adt::TaggedReader& reader) {
    NextElement(reader);
    adt::MemoryBuffer block;
    reader.ReadMemoryBuffer(202, block);
    // Reset before the block is looked at, so a block of another shape leaves no stamp source
    // rather than the old one.
    stampSource_ = {};
    adt::TaggedBufferReader inner(block);
    const uint8_t first = inner.NextTag();
    if ((first != 1 && first != 2) || inner.Size() != 8) return;
    uint8_t bytes[8];
    inner.ReadFixed(bytes, 8);
    if (first == 1) {
        // Kind 1 holds two integers, the uid in bytes 0 to 3 and the field in bytes 4 to 7. Kind 2
        // keeps the eight bytes as the value itself.
        stampSource_.kind = 1;
        stampSource_.uid = IntAt(bytes);
        stampSource_.field = IntAt(bytes + 4);
    } else {
        stampSource_.kind = 2;
        std::memcpy(stampSource_.value, bytes, 8);
    }
}

void TableDataSource::ReadPrefetch(adt::TaggedReader& reader) {
    adt::MemoryBuffer block;
    reader.ReadMemoryBuffer(53, block);
    // The block is read whole and then walked by a reader of its own, so its tags 1 to 4 do not
    // mix with the tags of Load, and unknown ones are passed over.
    adt::TaggedBufferReader inner(block);
    for (uint8_t tag = inner.NextTag(); tag != 0; tag = inner.NextTag()) {
        switch (tag) {
            case 1: prefetchKeyField_ = inner.ReadInt(1); break;
            case 2: prefetchParam_ = inner.ReadInt(2); break;
            case 3: prefetchSource_ = inner.ReadInt(3); break;
            case 4: prefetchWindow_ = inner.ReadInt(4); break;
            default: break;
        }
    }
}

void TableDataSource::ReadParameterizedTable(adt::TaggedReader& reader) {
    // The stored values follow the marker; a source with a search keeps the search and skips them.
    NextElement(reader);
    if (search_ || ssTable_) return;
    auto* table = new ParameterizedTable(datamodel_.ContentCache(), tableId_, *this);
    if (paramTable_) paramTable_->Release();
    // The reference from new is kept as the source's own, with no AddRef and no Release, unlike
    // the objects that go through a setter.
    paramTable_ = table;
    table->ReadLinks(reader);
}

// Searches and computed tables.

void TableDataSource::SetSearchConditions(SearchConditions* search) {
    // A scripted source gives up its server-side table and its search before the new one is
    // considered, so the refusal for a server-side table below cannot stop it.
    if (scripted_) {
        if (ssTable_) ssTable_->Release();
        ssTable_ = nullptr;
        if (search_) search_->Release();
        search_ = nullptr;
    }
    // A new search has not been checked yet; CheckMisconfigured tests it at the next cursor key or
    // load and then sets this again.
    searchValidated_ = false;
    auto refuse = [this](const char* why) {
        datamodel_.LoadErrorsText()
            .Append("Для источника данных [uid=")
            .AppendInt(uid_)
            .Append("] нельзя использовать назначенный фильтр, так как он построен для ")
            .Append(why)
            .Append("\r\n");
        if (search_) search_->Release();
        search_ = nullptr;
    };
    // A server-side table already decides the rows, so a search is refused and the table stays.
    // This test comes before the null test: setting no search is refused with the same text.
    if (ssTable_) return refuse("расчетной таблицы.");
    filterChecksum_ = 0;
    if (!search) {
        if (search_) search_->Release();
        search_ = nullptr;
        return;
    }
    // A search built for another table cannot filter this one. The source is disabled as well as
    // refused, or it would show rows without the filter.
    if (search->TableId() != tableId_) {
        refuse("другой таблицы.");
        Disable();
        return;
    }
    // Taken before the release below, as the search set may be the one already held.
    search->AddRef();
    if (search_) search_->Release();
    search_ = search;
    const adt::MemoryBuffer& content = search->Content();
    // Content that is empty still gives 1, so that 0 is left to mean no search. The cursor keys
    // add the checksum only when it is not 0, which keeps an unfiltered source apart from one with
    // an empty search.
    filterChecksum_ =
        content.Size() == 0
            ? 1
            : static_cast<uint32_t>(adler32(1, static_cast<const Bytef*>(content.Data()), content.Size()));
}

void TableDataSource::SetServerSideTable(ServerSideTable* table) {
    // Drops the search, the old table and the parameterized table together, so the source has one
    // restriction at a time. A null argument leaves it with none.
    DropSearch();
    if (!table) return;
    table->AddRef();
    ssTable_ = table;
}

// Also clears the checksum and the checked flag, which describe the dropped search. Code that
// copies the checksum from another source must therefore do so after this call.
void TableDataSource::DropSearch() {
    searchValidated_ = false;
    filterChecksum_ = 0;
    if (search_) search_->Release();
    search_ = nullptr;
    if (ssTable_) ssTable_->Release();
    ssTable_ = nullptr;
    if (paramTable_) paramTable_->Release();
    paramTable_ = nullptr;
}

// Reads the node of the search without a test, so a search must be set; both callers return
// earlier when there is none.
std::string TableDataSource::MisconfiguredText(const char* reason) {
    adt::StringBuilder text;
    text.Append("Источник данных (uid: ").AppendInt(uid_).Append(", таблица: ").AppendDoubleText(tableId_);
    text.Append(", поиск: ").AppendDoubleText(NodeOf(*search_)).Append(")\r\nиз модели данных '");
    text.Append(DatamodelName(datamodel_)).Append("' (узел: ").AppendDoubleText(datamodel_.OwnerNodeId());
    text.Append(") отключен, так как неправильно настроен:").Append(reason);
    return text.c_str();
}

// The answer is true when the source must not load. Each search is tested once: the flag is set
// before the test, and a search found wrong disables the source, so later calls answer from the
// first line. Since the flag also covers the good result, the cost falls on the first key only.
bool TableDataSource::CheckMisconfigured() {
    if (disabled_) return true;
    if (!search_ || searchValidated_) return false;
    searchValidated_ = true;
    adt::StringBuilder reason;
    if (!search_->CheckLinkToDependent(*this, reason)) return false;
    const std::string text = MisconfiguredText(reason.c_str());
    AsyncErrors().Add(text.c_str());
    adt::LogWrite(adt::kLogError, text.c_str());
    Disable();
    return true;
}

// Makes the same test as CheckMisconfigured but for one caller: it ignores the checked flag,
// disables nothing, and puts the text into the error object instead of the log.
bool TableDataSource::ValidateSearch(kiv::IError** error) {
    if (disabled_) {
        SetErrorOut(error, "Источник отключен", nullptr, nullptr);
        return false;
    }
    if (!search_) return true;
    adt::StringBuilder reason;
    if (!search_->CheckLinkToDependent(*this, reason)) return true;
    const std::string text = MisconfiguredText(reason.c_str());
    SetErrorOut(error, text.c_str(), nullptr, nullptr);
    return false;
}

// Initialisation.

void TableDataSource::InitDataSource() {
    // The two flags are recomputed by TakeMetadata, so they are cleared for a repeated
    // initialisation.
    hasDefaults_ = false;
    hasSpecialFields_ = false;
    bool searchWithMode = false;
    if (search_) {
        try {
            // Read before MakeRowsCache, whose settings carry this database id. A search that
            // cannot be parsed is only logged, and it then counts as having no mode.
            searchDatabaseId_ = search_->ReadDatabaseId();
            searchWithMode = search_->SearchMode() != 0;
        } catch (const std::exception& e) {
            std::string text = "TableDataSource::InitDataSource() parse search conditions error: ";
            adt::LogWrite(adt::kLogError, text.append(e.what()));
        }
    }
    SetBasedTableId(tableId_);
    // Decides whether the cache is shared. A scripted or filtered source always gets its own, then
    // the stored mode counts, and mode 0 leaves it to the kind of source. Any of these ends in
    // mode 2: a server-side table of kind 48 under mode 0 sets forceNewCache_, the mode becomes 2,
    // and its cursor keys then carry the isolated mark with the unique number.
    if (scripted_) {
        isolationMode_ = 2;
        settings_.privateCursorList = 1;
        forceNewCache_ = true;
    } else if (HasFilter()) {
        forceNewCache_ = true;
    } else if (isolationMode_ == 2) {
        forceNewCache_ = true;
    } else if (isolationMode_ == 0) {
        forceNewCache_ = isVirtual_ || searchWithMode || (ssTable_ && ssTable_->Kind() == 48);
    }
    if (forceNewCache_) isolationMode_ = 2;
    // The order from here on is fixed: the metadata comes out of the cache, and the key relations
    // and the relation are looked up after it. The cursor list is attached last because its key
    // uses what was set before.
    MakeRowsCache();
    TakeMetadata();
    // A rowset that exists is kept, so initialising again does not take it away from those who
    // hold it.
    if (!rowset_) SetRowset(std::make_unique<TableRowset>(*this));
    if (relationMode_ == 1)
        keyRelations_.Resolve(*this);
    else
        keyRelations_.Clear();
    // Link kinds above 4 are ids of relations in the master's metadata; lower ones name no
    // relation.
    if (linkKind_ > 4) FindRelation();
    // With key relations resolved, the client picks the rows of each master row itself: one full
    // cursor is loaded, and the cursor of a master row is a part of it. The flag set here steers
    // the cursor keys, GetCursor and LoadOrReload.
    if (relationMode_ == 1 && !keyRelations_.Empty()) {
        serverFlag24_ = true;
        localRelations_ = true;
        allCursorRefresh_ = true;
    }
    if (recordMode_ == 1) fetchLimit_ = 1;
    // Has to be drawn before the list is attached, since AddToCursorKey puts it into the list's
    // key. A number that is already there, such as one copied from another source, is kept.
    if (uniqueNumber_ == 0 && (isVirtual_ || isolationMode_ == 2 || usesContentStamp_ || searchWithMode || scripted_))
        uniqueNumber_ = NextUniqueNumber();
    AttachCursorList();
    DataSource::InitDataSource();
}

void TableDataSource::MakeRowsCache() {
    // Table id 0 means there is nothing to cache. The source stays without a new cache, and later
    // code tests rowsCache_ for this.
    if (tableId_ == 0) return;
    RowCacheProvider& provider = CacheProvider();
    RowsCacheSettings settings;
    settings.tableId = tableId_;
    settings.isPrivate = isVirtual_ || (search_ && search_->SearchMode() != 0);
    settings.databaseId = search_ ? searchDatabaseId_ : 0;
    settings.isVirtual = (GetAccessMask() & kReadData) == 0;
    settings.isIsolated = forceNewCache_;
    settings.ownerId = datamodel_.OwnerNodeId();
    settings.ownerNumber = orgUid_;
    // The rows of such a table have the computed table's own columns, so the cache is keyed by its
    // node and given its field ids instead of relying on the table id alone.
    if (ssTable_ && ssTable_->Kind() == 48 && !ssTable_->FieldIds().empty()) {
        settings.key = ssTable_->NodeId();
        settings.columns = ssTable_->FieldIds();
    }
    rowsCache_ = provider.GetRowsCache(settings);
    double database = 0;
    int32_t session = -1;
    rowsCache_->GetDatabase(database, session);
    // A session below -1 makes the source virtual, which from here on changes its keys and keeps
    // it from sharing cursors. CreateAgentSession turns the session -9 into an error.
    if (session < -1 && !isVirtual_) isVirtual_ = true;
}

void TableDataSource::TakeMetadata() {
    if (!rowsCache_) return;
    TableMetadata* metadata = rowsCache_->GetTableMetadata();
    SetRowsetMetadata(metadata);
    if (!metadata) return;
    tableKind_ = metadata->GetKind();
    message_ = adt::String();
    // Only a scripted source needs an internal table; a table source also reads external tables and
    // the virtual ones (kind 2) whose rows the host fills.
    if (scripted_ && tableKind_ == 1)
        DisableWith(") отключен, так структура таблицы является внешней таблицей без стандартного первичного ключа");
    else if (scripted_ && tableKind_ != 0)
        DisableWith(") отключен, так структура таблицы не является внутренней или внешней таблицей");
    if (rowsCache_->Key() == 0 && tableKind_ == 2) isVirtual_ = true;
    // A virtual source gets neither flag. An auto value kind other than 0 sets hasDefaults_, for
    // which InitNewRow asks the server. A moved kind of 4 or 10, or an own kind from 6 to 9, sets
    // hasSpecialFields_: own kind 7 sets both, own kind 0 with moved kind 4 only the second.
    if (!isVirtual_) {
        for (const FieldDescriptor& field : metadata->Fields()) {
            if (field.auto_value_kind != 0) hasDefaults_ = true;
            const int32_t moved = field.moved_auto_value_kind;
            if (moved == 4 || moved == 10 || (field.auto_value_kind >= 6 && field.auto_value_kind <= 9))
                hasSpecialFields_ = true;
        }
    }
    usesContentStamp_ = metadata->Tag31();
}

void TableDataSource::DisableWith(const char* reason) {
    // The opening bracket before the uid is closed by the reason, which is why the reasons passed
    // in start with a bracket.
    adt::StringBuilder text;
    text.Append("Источник данных(uid: ").AppendInt(uid_).Append(reason);
    message_ = adt::String(text.c_str());
    adt::LogWrite(adt::kLogError, text.c_str());
    Disable();
}

void TableDataSource::AttachCursorList() {
    // A source keeps the list it has. Whoever changes a part of the list key, as IsolateCache does
    // with the unique number, must clear the pointer first.
    if (cursorList_) return;
    // The managers live in the root's shared data, so the whole tree of datamodels uses the same
    // ones; each is made at first use. The private manager is given the shared one, which must
    // therefore exist before it.
    DatamodelSharedData& shared = datamodel_.GetRootSharedData();
    if (!shared.cursors) shared.cursors = std::make_unique<CachedCursorManager>(&shared.notifications);
    if (settings_.privateCursorList) {
        if (!shared.privateCursors)
            shared.privateCursors =
                std::make_unique<PrivateCachedCursorManager>(&shared.notifications, shared.cursors.get());
        cursorList_ = shared.privateCursors->CreateList(tableId_, scripted_, uid_);
        return;
    }
    CursorKey key;
    AddToCursorKey(key);
    cursorList_ = shared.cursors->GetCursorList(key);
}

void TableDataSource::DetachCursorList() {
    // Only a private list can be detached, and only once: the result is remembered and blocks a
    // second call.
    if (!settings_.privateCursorList || !cursorList_ || detachedCursorList_) return;
    DatamodelSharedData& shared = datamodel_.GetRootSharedData();
    if (shared.privateCursors) detachedCursorList_ = shared.privateCursors->DetachList(cursorList_);
}

Relation* TableDataSource::RelationIn(kiv::IDbRowsetMetadata* masterMetadata, int32_t id, double masterTableId) {
    const auto* metadata = dynamic_cast<const RowsetMetadata*>(masterMetadata);
    if (!metadata) return nullptr;
    for (Relation* candidate : metadata->Relations()) {
        if (candidate->Id() != id) continue;
        // Writes the master's table into the relation object of the metadata before handing it
        // out. The pointer is returned without a reference of its own, so a caller that keeps it
        // must add one.
        candidate->SetMasterTableId(masterTableId);
        return candidate;
    }
    return nullptr;
}

// Every early return keeps the relation held so far. FixMaster differs: it clears the relation
// when none is found.
void TableDataSource::FindRelation() {
    if (!master_) return;
    DataSourceLinkInfo parent;
    master_->GetLinkInfo(parent);
    if (parent.tableId == 0) return;
    Relation* found = RelationIn(master_->Metadata(), linkKind_, parent.tableId);
    if (!found) return;
    // Added before the old one is released, because the lookup may find the relation already held.
    found->AddRef();
    if (relation_) relation_->Release();
    relation_ = found;
}

// Ties the source to a given master row instead of its master's current one. The cursor key,
// MasterRecord and the relation keys then use the fixed table and row. The metadata is passed in
// because a source tied this way need not have a master.
void TableDataSource::FixMaster(double table, double row, int32_t linkKind, kiv::IDbRowsetMetadata* masterMetadata) {
    SetFixedMaster(table, row);
    linkKind_ = linkKind;
    Relation* found = linkKind > 4 ? RelationIn(masterMetadata, linkKind, table) : nullptr;
    if (found) found->AddRef();
    if (relation_) relation_->Release();
    relation_ = found;
}

void TableDataSource::CheckSearchParams() {
    // Takes one link. Links to the source itself and to unknown sources are skipped, and a link to
    // a source below is logged and skipped, as the two would wait for each other.
    auto depend = [this](int32_t sourceUid, int32_t paramId) {
        if (sourceUid == uid_) return;
        DataSource* linked = datamodel_.FindDataSourceByUid(sourceUid);
        if (!linked) return;
        if (IsSelfOrBelow(*this, linked)) {
            adt::StringBuilder text;
            text.Append(
                "Ошибка инициализации модели данных: Неверно настроены параметры поиска: параметру "
                "поиска(источник:");
            text.AppendInt(sourceUid).Append(")сопоставлено поле из нижестоящего источника");
            adt::LogWrite(adt::kLogError, text.c_str());
            return;
        }
        // One dependency per source, however many links lead to it. Parameter ids are kept only
        // for the root (uid -1), each once. Three links to source 12 give one entry without ids;
        // two links to root parameter 5 give one entry holding a single 5.
        auto it = std::find_if(dependencyIds_.begin(), dependencyIds_.end(),
                               [linked](const auto& entry) { return entry.first == linked; });
        if (it == dependencyIds_.end()) {
            dependencyIds_.push_back({linked, {}});
            AddDependency(*linked, 0);
            it = std::prev(dependencyIds_.end());
        }
        if (sourceUid == -1 && std::find(it->second.begin(), it->second.end(), paramId) == it->second.end())
            it->second.push_back(paramId);
    };
    if (ssTable_ || paramTable_) {
        // The server-side table goes before the parameterized one, and the search counts only when
        // neither exists. This is the order in which the requests are written too.
        const ParamItemList& links = (ssTable_ ? static_cast<ServerSideTable*>(ssTable_) : paramTable_)->Links();
        for (uint32_t i = 0; i < links.Count(); ++i) depend(links[i].source_uid, links[i].param_id);
    } else if (search_) {
        const ParamLinkList& links = search_->Links();
        for (uint32_t i = 0; i < links.Count(); ++i) depend(links[i].source_uid, links[i].param_id);
    }
    // A content stamp read from a root parameter is a dependency like any link, or a change of
    // that parameter would not reach this source.
    if (usesContentStamp_ && stampSource_.kind == 1 && stampSource_.uid == -1) depend(-1, stampSource_.field);
    // Done after all links are read, when the lists of ids are complete.
    for (auto& [linked, ids] : dependencyIds_) linked->AddParamConsumer(*this, ids);
    DataSource::CheckSearchParams();
}

bool TableDataSource::CreateAgentSession(kiv::IError** error) {
    try {
        if (!rowsCache_) return true;
        double database = 0;
        int32_t session = -1;
        rowsCache_->GetDatabase(database, session);
        // Session -9 is the failure reported here. A table of kind 2 passes all the same, and so
        // does a source without a cache.
        if (session != -9 || tableKind_ == 2) return true;
        adt::StringBuilder text;
        text.Append("Не возможно создать сессию для источника данных(uid:").AppendInt(uid_);
        text.Append(" узел: ").AppendDoubleText(basedTableId_).AppendChar(')');
        SetErrorOut(error, text.c_str(), nullptr, nullptr);
        return false;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

bool TableDataSource::HasRelation() { return relation_ && !relation_->Items().empty(); }

bool TableDataSource::InitNewRow(kiv::IDbRow* row, int32_t flag, kiv::IError** error) {
    if (!row) return true;
    try {
        // The defaults come from the server, so they are asked for only when the caller wants them
        // and the metadata showed fields with auto values.
        if (flag != 0 && hasDefaults_) {
            double database = 0;
            int32_t session = -1;
            if (rowsCache_) rowsCache_->GetDatabase(database, session);
            FieldValuesRequest request(datamodel_.OwnerNodeId(), tableId_, datamodel_.OwnerContentStamp(), session);
            if (const auto* metadata = dynamic_cast<const RowsetMetadata*>(metadata_))
                request.AddAutoValueItems(*metadata);
            kiv::IError* failure = nullptr;
            const std::vector<FieldValuesRequest::Result>& values = request.Execute(&failure);
            // The failure object goes to the caller together with its reference; a caller that
            // passed no place for it makes the release necessary here.
            if (failure) {
                if (error)
                    *error = failure;
                else
                    failure->Release();
                return false;
            }
            for (const FieldValuesRequest::Result& value : values) {
                const int32_t index = row->IndexOfField(value.fieldId);
                // The server may answer for a field this row does not show; such a value is
                // dropped.
                if (index < 0) continue;
                if (value.isText)
                    row->SetString(index, value.text.c_str());
                else
                    row->SetDouble(index, value.value);
            }
        }
        if (hasSpecialFields_) {
            IGetRowObject* inner = nullptr;
            if (row->QueryInterface(IGetRowObject::IID, reinterpret_cast<void**>(&inner)) == kiv::S_OK && inner) {
                if (Row* object = inner->GetRowObject()) object->SetAutoColumns(true, -1);
                // A successful QueryInterface added a reference, which is given back whether or
                // not a row object was found behind it.
                inner->Release();
            }
        }
        // The row is made this source's own before the relation writes to it. The relation comes
        // after the defaults, so what it writes stands over a default for the same field. Without
        // a current master row it is left out and the call still succeeds.
        if (relation_ && rowSource_) RowShell::MarkRowAsOwn(*rowSource_, *row);
        kiv::IDbRowset* masterRows = master_ ? master_->RowsetInterface() : nullptr;
        if (relation_ && masterRows) {
            kiv::IDbRow* masterRow = nullptr;
            kiv::TRowInfo info;
            if (masterRows->GetCurrentRow(&masterRow, &info) && masterRow) {
                FillRelationRow(*relation_, masterRow, info.id, *row);
                masterRow->Release();
            }
        }
        return true;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

bool TableDataSource::RowKeyOf(double rowId, KeyRecord& key) {
    // Three things can be missing: the relations, the cache, and the row in it. The key is filled
    // only when the answer is true.
    if (keyRelations_.Empty() || !rowsCache_) return false;
    const RowRef row = rowsCache_->GetRow(rowId);
    if (!row) return false;
    keyRelations_.KeyFromRow(*row.Get(), rowId, key);
    return true;
}

// The overridden answers.

bool TableDataSource::HasSearchParams() {
    // Covers more than parameters: a replaced source, a persistent one and one whose rowset was
    // edited by hand answer true as well.
    if (replacement_ || persist_) return true;
    if (auto* rows = dynamic_cast<kivnet::Rowset*>(rowset_.get()); rows && rows->HandEdited()) return true;
    if (ssTable_ && (ssTable_->Kind() == 48 || ssTable_->QueryValue() > 1)) return true;
    return search_ && search_->SearchMode() != 0;
}

void TableDataSource::AppendCursorText(adt::StringBuilder& text) {
    DataSource::AppendCursorText(text);
    if (message_.IsEmpty()) return;
    if (text.Length() > 0) text.AppendChar('\n');
    text.Append(message_);
}

void TableDataSource::ReleaseBlobValues() {
    if (!rowsCache_) return;
    if (BlobValueList* blobs = rowsCache_->BlobValues()) blobs->Clear(true);
}

void TableDataSource::GetLinkInfo(DataSourceLinkInfo& info) {
    info = {};
    info.tableId = tableId_;
    // A row id of 0 stands for no current row, and hasCurrentRow is derived from it.
    const double rowId = rowset_ ? rowset_->CurrentRowId() : 0;
    info.rowId = rowId;
    info.link = linkKind_;
    info.hasCurrentRow = rowId != 0;
    info.flag = relation_ && relation_->SecondFlag();
}

void TableDataSource::GetMasterInfo(DataSourceLinkInfo& info) {
    const bool flag = relation_ && relation_->SecondFlag();
    // A fixed master wins over the real one.
    if (fixedMasterTable_ != 0) {
        info.tableId = fixedMasterTable_;
        info.rowId = fixedMasterRow_;
    } else {
        info = {};
        if (master_) {
            DataSourceLinkInfo parent;
            master_->GetLinkInfo(parent);
            info.tableId = parent.tableId;
            // A master that has no master is the root. It holds parameters and no table rows, so
            // 1.0 stands for its one row.
            info.rowId = master_->Master() ? parent.rowId : 1.0;
        }
    }
    info.link = linkKind_;
    info.hasCurrentRow = flag;
}

// A cursor is shared only if every source using it would show the same rows in the same order.
// Sources with private rows are out, and so is a cursor the server left unsorted or the client has
// modified. With no sort the rest may share; with one, a local sort prevents it, and a search with
// a mode allows own fields only.
bool TableDataSource::CanShareCursor(CachedCursor* cursor) {
    if (IsPersistent() || isVirtual_ || replacement_ || scripted_) return false;
    if (rowsCache_ && rowsCache_->IsVirtual()) return false;
    if (cursor && (cursor->server_unsorted.load() || cursor->modified)) return false;
    if (sortFields_.empty()) return true;
    if (LocalSortFlag()) return false;
    if (SearchHasMode())
        for (const kiv::TSortFieldInfo& field : sortFields_)
            if (field.uid != uid_) return false;
    return true;
}

void TableDataSource::WriteLinkParams(adt::MemoryBuffer& buffer) {
    // Emptied first, so a return without writing gives an empty block. With local relations the
    // key tags describe the link, otherwise the relation's key does, and only while this source
    // has a current row.
    buffer.SetSize(0);
    if (master_ && master_->GetSourceType() == 1) return;
    if (localRelations_ && !keyRelations_.Empty()) return keyRelations_.WriteKeyTags(buffer);
    DataSourceLinkInfo own;
    GetLinkInfo(own);
    if (own.hasCurrentRow && relation_) WriteRelationKeyParams(*relation_, *this, buffer);
}

bool TableDataSource::SupportsValueGetterSort() noexcept {
    try {
        // Without a getter only a search with a mode sets a limit, and there uid 0 counts as this
        // source too. With a getter the cursor decides, unless it is missing or not yet sorted by
        // a getter, which is accepted.
        if (!valueGetter_) {
            if (!SearchHasMode()) return true;
            for (const kiv::TSortFieldInfo& field : sortFields_)
                if (field.uid != uid_ && field.uid != 0) return false;
            return true;
        }
        CachedCursor* cursor = GetCursor();
        if (!cursor || !cursor->getter_sort.items.empty()) return true;
        return CachedCursor::CanSortLocally(*cursor, CanShareCursor(cursor));
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
        return false;
    }
}

// A search without a node gives 0, and AppendDescription then leaves the node out. A source with
// neither search nor server-side table answers with its table id.
double TableDataSource::SearchNode() { return search_ ? NodeOf(*search_) : ssTable_ ? ssTable_->NodeId() : tableId_; }

void TableDataSource::AppendDescription(adt::StringBuilder& text) {
    DataSource::AppendDescription(text);
    if (const double node = SearchNode(); node != 0) text.Append(", поиск: ").AppendDoubleText(node);
}

void TableDataSource::GetProfile(kiv::TDMProfDatasource& profile) {
    DataSource::GetProfile(profile);
    profile.node = SearchNode();
}

bool TableDataSource::HasFilter() {
    if (tableFilterData_.Size() > 0) return true;
    if (search_ && search_->SecondFlag()) return true;
    if (ssTable_) {
        // Asked before the state is read, so that the state belongs to the query as it is now.
        ssTable_->CheckQueryFilter();
        return ssTable_->QueryFilterState() == 2;
    }
    return false;
}

int32_t TableDataSource::GetDefaultExecutionType() {
    // A default other than 0 makes this source the owner of the execution type. Without one, all
    // three methods turn to the master, so a type set on such a source lands on the nearest owner
    // above it, and is dropped when there is none.
    if (defaultExecutionType_ != 0) return defaultExecutionType_;
    return master_ ? master_->GetDefaultExecutionType() : 0;
}

int32_t TableDataSource::GetExecutionType() {
    if (defaultExecutionType_ != 0) return executionType_;
    return master_ ? master_->GetExecutionType() : 0;
}

void TableDataSource::SetExecutionType(int32_t type) {
    if (defaultExecutionType_ != 0)
        executionType_ = type;
    else if (master_)
        master_->SetExecutionType(type);
}

// Cursor keys.

void TableDataSource::AddToCursorKey(CursorKey& key) {
    // Names the cursor list and not one cursor in it, so neither the master's row nor the
    // parameter values enter. Parts that are 0 are left out. The unique number, where there is
    // one, gives the source a list apart from other sources of the same table.
    key.AddInt64(tableId_);
    key.table_id = tableId_;
    if (linkKind_ != 0) key.AddInt(linkKind_);
    if (filterChecksum_ != 0) key.AddInt(static_cast<int32_t>(filterChecksum_));
    key.scripted = scripted_;
    if (uniqueNumber_ != 0) {
        key.AddInt(static_cast<int32_t>(uniqueNumber_));
        key.unique_number = static_cast<int32_t>(uniqueNumber_);
    }
}

bool TableDataSource::MasterRowMissing() const {
    // A disabled master is not waited for.
    if (!master_ || master_->Disabled()) return false;
    SourceRowset* rows = master_->Rowset();
    if (!rows) return false;
    const bool noRow = rows->CurrentRowIndex() < 0 || rows->CurrentRowId() == 0;
    // Tells waiting from empty. A master without a row whose load state is not 2 may still get
    // one, so the detail waits. In state 2 the master has no row for good, and LoadOrReload shows
    // an empty detail.
    return noRow && rows->LoadState() != 2;
}

void TableDataSource::AddSearchBlock(CursorKey& key, bool& misconfigured) {
    misconfigured = false;
    // The key takes the resolved values and not the links, so each set of parameter values leads
    // to a cursor of its own. The restrictions are tried in the same order as in WriteSearchPart;
    // only the first one present enters the key.
    if (ssTable_) {
        key.AddInt(static_cast<int32_t>(uniqueNumber_));
        adt::MemoryBuffer block;
        ssTable_->WriteResolvedRequest(&datamodel_, block, orgUid_, nullptr);
        key.AddBytes(block.Data(), block.Size());
    } else if (search_) {
        if (search_->SearchMode() != 0) key.AddInt(static_cast<int32_t>(uniqueNumber_));
        // The check comes before the links are resolved, and the out parameter tells the caller to
        // give the key up.
        if (CheckMisconfigured()) {
            misconfigured = true;
            return;
        }
        search_->Resolve(&datamodel_, orgUid_);
        const adt::MemoryBuffer& block = search_->ResolvedParams();
        if (block.Size() > 0) key.AddBytes(block.Data(), block.Size());
    } else if (paramTable_) {
        adt::MemoryBuffer block;
        paramTable_->WriteResolvedRequest(&datamodel_, block, orgUid_, nullptr);
        key.AddBytes(block.Data(), block.Size());
    }
}

// Steps 11 and 12 of the cursor key, shared by the full-cursor key.
static void AddFilterAndAccess(CursorKey& key, const DataSource& source, int32_t access) {
    if (source.SendsFilterBytes()) key.AddBytes(source.LocalFilterBytes().Data(), source.LocalFilterBytes().Size());
    key.AddInt(access & 0x4000000);
}

bool TableDataSource::MakeCursorKey(CursorKey& key) {
    // A replaced source shows the other's rows, so the other's key counts.
    if (replacement_) return replacement_->MakeCursorKey(key);
    // False stands for no key yet: the master has no row but may still get one. The callers then
    // wait or show no cursor.
    if (MasterRowMissing()) return false;
    DataSourceLinkInfo parent;
    if (master_) master_->GetLinkInfo(parent);
    const bool underRoot = master_ && master_->Uid() == -1;
    // The rows of a scripted source are made on the client, so its key is short: the master's row,
    // the link, its unique number and the read bit. Search values do not enter.
    if (scripted_) {
        if (underRoot && !search_ && !ssTable_) parent.rowId = 1.0;
        if (linkKind_ != 0) key.AddInt64(parent.rowId);
        key.AddString("scripted");
        if (parent.tableId > 0)
            key.Set(parent.tableId, parent.rowId, {}, linkKind_, search_ || isVirtual_ || ssTable_ || paramTable_);
        else if (underRoot)
            key.Set(0, 0, {}, 0, true);
        key.AddInt(linkKind_);
        key.AddInt(static_cast<int32_t>(uniqueNumber_));
        key.AddInt(GetAccessMask() & kReadData);
        return true;
    }
    // From here on a fixed master stands in for the real one, also in a source that has no master.
    if (fixedMasterTable_ != 0) {
        parent.tableId = fixedMasterTable_;
        parent.rowId = fixedMasterRow_;
    }
    if (isVirtual_ && underRoot && !search_ && !ssTable_) parent.rowId = 1.0;
    // Two keys name the same cursor only if they hold the same parts in the same order, so a
    // setting that changes the rows has to enter here. GetCursorKey starts with the same parts for
    // the full cursor; a setting that matters to both has to be added to both.
    key.AddInt(linkKind_);
    key.AddInt(fetchLimit_);
    key.AddInt(GetExecutionType());
    if (isVirtual_) {
        key.SetVirtual(static_cast<int32_t>(uniqueNumber_));
    } else if (isolationMode_ == 2) {
        key.AddString("isolatedCache");
        key.AddInt(static_cast<int32_t>(uniqueNumber_));
    }
    if (ssTable_) {
        key.AddString("serverside");
        if (ssTable_->Kind() == 48) key.AddInt(static_cast<int32_t>(uniqueNumber_));
        key.AddInt(ssTable_->Kind());
        key.AddInt64(ssTable_->NodeId());
    }
    key.first_word = static_cast<int32_t>(filterChecksum_);
    if (filterChecksum_ != 0) key.AddInt(static_cast<int32_t>(filterChecksum_));
    KeyRecord keyBytes;
    if (!keyRelations_.Empty()) {
        // The values of the master fields are taken now, from the masters' current rows. Each
        // entry's type and field pair follow in the key, so equal values under different relations
        // stay apart.
        keyRelations_.KeyFromMasters(keyBytes);
        for (const KeyRelation& entry : keyRelations_.Entries()) {
            key.AddInt(entry.fixed_type);
            key.AddInt(entry.master_field);
            key.AddInt(entry.own_field);
        }
    }
    if (parent.tableId > 0)
        key.Set(parent.tableId, parent.rowId, keyBytes, linkKind_, search_ || isVirtual_ || ssTable_ || paramTable_);
    else if (underRoot || !keyBytes.IsEmpty())
        key.Set(0, 0, keyBytes, 0, Restricted());
    // What ties the cursor to its master: the key values when the relations are resolved on the
    // client, else the master's row id. With link kind 7 and the master on row 42, the number 42
    // goes in; with link kind 0 and no key relations, neither does.
    if (!keyBytes.IsEmpty() || localRelations_)
        key.AddBytes(keyBytes.bytes.data(), keyBytes.bytes.size());
    else if (linkKind_ != 0)
        key.AddInt64(parent.rowId);
    bool misconfigured = false;
    AddSearchBlock(key, misconfigured);
    if (misconfigured) return false;
    AddFilterAndAccess(key, *this, GetAccessMask());
    if (usesContentStamp_) key.AddInt(static_cast<int32_t>(uniqueNumber_));
    if (hostSource_) key.AddInt(hostSource_->Uid());
    return true;
}

// Builds the key of the full cursor, which holds the rows for all master rows. It carries the word
// full, a master row of 0 and only the shape of the key relations, no values, so it stays the same
// when the master moves.
void TableDataSource::GetCursorKey(CursorKey& key) {
    if (auto* table = dynamic_cast<TableDataSource*>(replacement_)) return table->GetCursorKey(key);
    key.AddInt(linkKind_);
    key.AddInt(fetchLimit_);
    key.AddInt(GetExecutionType());
    if (isVirtual_) {
        key.SetVirtual(static_cast<int32_t>(uniqueNumber_));
        key.AddInt(uid_);
        key.AddInt(datamodel_.GetId());
    }
    if (isolationMode_ == 2) {
        key.AddString("isolatedCache");
        key.AddInt(static_cast<int32_t>(uniqueNumber_));
        key.AddInt(datamodel_.GetId());
    }
    if (ssTable_) {
        key.AddString("serverside");
        if (ssTable_->Kind() == 48) key.AddInt(static_cast<int32_t>(uniqueNumber_));
        key.AddInt(ssTable_->Kind());
        key.AddInt64(ssTable_->NodeId());
    }
    key.first_word = static_cast<int32_t>(filterChecksum_);
    if (filterChecksum_ != 0) key.AddInt(static_cast<int32_t>(filterChecksum_));
    key.AddString("full");
    DataSourceLinkInfo parent;
    if (master_) master_->GetLinkInfo(parent);
    key.Set(parent.tableId, 0, {}, 0, Restricted());
    if (!keyRelations_.Empty()) keyRelations_.AddShapeToKey(key);
    bool misconfigured = false;
    AddSearchBlock(key, misconfigured);
    if (misconfigured) return;
    AddFilterAndAccess(key, *this, GetAccessMask());
}

CachedCursor* TableDataSource::GetCursor() {
    // Without a list the source has not been initialised or has given its caches up.
    if (!cursorList_) return nullptr;
    CursorKey key;
    if (MakeCursorKey(key)) {
        // The lock covers the lookup alone; the key is built before it, as that step asks the
        // master and resolves parameters.
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
        if (CachedCursor* cursor = cursorList_->FindCursor(key)) return cursor;
    }
    // With local relations a missing cursor may still be cut from the full one, which needs no
    // request.
    if (!localRelations_) return nullptr;
    CursorKey fullKey;
    GetCursorKey(fullKey);
    CachedCursor* full = nullptr;
    {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
        full = cursorList_->FindCursor(fullKey);
    }
    // A full cursor that carries another source's uid is not used; uid 0 belongs to no single
    // source.
    if (!full || (full->uid != 0 && full->uid != orgUid_)) return nullptr;
    CursorKey partialKey;
    if (!MakeCursorKey(partialKey)) return nullptr;
    // The new cursor is made under the key of the current master row and then joined to the full
    // one, which gives it its rows.
    CachedCursor* partial = cursorList_->GetCursor(tableId_, partialKey, orgUid_);
    full->AddPartialCursor(datamodel_.OwnerNodeId(), partial);
    return partial;
}

int32_t TableDataSource::GetCursorId() {
    if (!localRelations_) return DataSource::GetCursorId();
    if (!cursorList_) return 0;
    CursorKey fullKey;
    GetCursorKey(fullKey);
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
    // The rows come in through the full cursor, so its id is the one given out, not that of the
    // part on show.
    CachedCursor* full = cursorList_->FindCursor(fullKey);
    return full ? full->id : 0;
}

bool TableDataSource::GetServerRequestState(std::vector<uint8_t>& bytes) {
    if (!ssTable_ || ssTable_->Kind() != 48) return false;
    const int32_t id = datamodel_.GetId();
    // A request is in one of the two queues, so both are asked, first the one of requests awaiting
    // an answer.
    return AwaitingQueue().GetServerRequestState(id, orgUid_, bytes) ||
           SendQueue().GetServerRequestState(id, orgUid_, bytes);
}

void RegisterTableDataSource() {
    DataSourceKinds& kinds = TheDataSourceKinds();
    kinds.table = [](Datamodel& datamodel, const TableSourceArgs& args) -> std::unique_ptr<DataSource> {
        auto source = std::make_unique<TableDataSource>(datamodel, args.variant == 1);
        // The table id goes in before the search, because SetSearchConditions refuses a search
        // whose table differs from it.
        source->SetTableId(args.tableId);
        source->SetLinkKind(args.link);
        if (args.search) source->SetSearchConditions(args.search);
        return source;
    };
    // Plain means that nothing restricts the rows: no search, no server-side table, no
    // parameterized table.
    kinds.isPlainTableSource = [](DataSource& source, double tableId, int32_t) {
        auto* table = dynamic_cast<TableDataSource*>(&source);
        return table && table->TableId() == tableId && !table->Search() && !table->ServerTable() &&
               !table->ParamTable();
    };
    kinds.isSharedTableSource = [](DataSource& source, double tableId) {
        auto* table = dynamic_cast<TableDataSource*>(&source);
        return table && table->TableId() == tableId && !table->VirtualSource() && table->GetRowsCache() &&
               !table->GetRowsCache()->IsVirtualCache();
    };
    kinds.addLinkRecord = [](DataSource& source, int32_t kind, double tableId, double rowId, double linkedTableId,
                             double linkedRowId) {
        RowsCache* cache = source.GetRowsCache();
        // The cache keeps the link records, so a source without one cannot take any, and the
        // caller learns this by an exception.
        if (!cache) throw adt::Exception("Источник данных не хранит строки: связь записать невозможно");
        Datamodel& datamodel = source.GetDatamodel();
        const int32_t uid = source.OrgUid();
        if (kind == kLinkRowKind6Modification)
            cache->AddLinkModificationKind6(tableId, datamodel, uid, rowId, linkedTableId, linkedRowId);
        else if (kind == kLinkElementRowModification)
            cache->AddLinkElementModification(tableId, datamodel, uid, rowId, linkedTableId, linkedRowId);
        else
            cache->AddLinkModification(tableId, datamodel, uid, rowId, linkedTableId, linkedRowId);
    };
    kinds.hasVirtualRowsCache = [](DataSource& source) {
        const RowsCache* cache = source.GetRowsCache();
        return cache && cache->IsVirtual();
    };
    kinds.loadRowRecords = [](DataSource& source, const std::vector<double>& rowIds) {
        RowsCache* cache = source.GetRowsCache();
        // A virtual cache has no server records to load, so it is left alone. The caller finds out
        // by asking for the row again.
        if (cache && !cache->IsVirtual()) cache->LoadRecords(rowIds, 0, RequesterOf(source));
    };
    kinds.copyRows = [](DataSource& source, kiv::IRowList* rows, int32_t mode, kiv::IClipboardWriter& writer) {
        auto* table = dynamic_cast<TableDataSource*>(&source);
        if (table) CopyRowsToClipboard(rows, writer, mode, *table);
        // False tells the caller that the source is no table source and nothing was copied.
        return table != nullptr;
    };
    kinds.clipboardPasting = MakeClipboardPasting;
    kinds.childRowResolver = [](Datamodel& datamodel, DataSource& master,
                                DataSource& detail) -> kiv::IChildRowResolver* {
        return MakeChildRowResolver(datamodel, master, detail);
    };
}

}  // namespace kivnet

namespace kivnet {
namespace {

// The kinds table learns the table kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterTableDataSource(), true);

}  // namespace
}  // namespace kivnet

// Loading.

namespace kivnet {

// Notes why no request was sent. The state is set by the caller, so this text changes nothing
// about the load.
void TableDataSource::Refused(const std::string& reason, CachedCursor* cursor) {
    std::string text = DatamodelRefreshReason(reason.c_str());
    if (cursor) {
        adt::StringBuilder dump;
        cursor->Dump(dump);
        text.append(dump.c_str());
    }
    AddRefreshText(std::move(text));
}

void TableDataSource::BindTo(CachedCursor& cursor) {
    // Binding again would start the rowset over on the cursor it already shows, so equal ids are
    // left alone.
    if (rowset_->CursorId() != cursor.id) rowset_->BindCursor(cursor);
}

std::string TableDataSource::ClientCompleteReasons() {
    // Text for the refresh notes only. The decision is made by CompletedOnClient and by the
    // execution type, so a condition changed there needs its text changed here.
    std::string reasons;
    if (fetchLimit_ == 0) reasons += " fetch_limit==0";
    if (const int32_t type = GetExecutionType(); type != 0) reasons += " execution_type==" + std::to_string(type);
    if (isVirtual_ && !search_ && !ssTable_) reasons += " is_virtual && !search_conditions && !ssTable";
    if (localCursorsMode_) reasons += "local_cursors_mode";
    if ((GetAccessMask() & kReadData) == 0) reasons += "(GetAccessMask()&AB_READ_DATA)==0";
    return reasons;
}

bool TableDataSource::CompletedOnClient(bool tableComplete) {
    // True when no rows are to be fetched. A virtual source counts only without a search or
    // server-side table, and not after MakeVirtualRowsCache, whose source still loads. The last
    // case is a parameterized table that found its parameters already decide the result, for table
    // kind 0.
    return fetchLimit_ == 0 || (isVirtual_ && !virtualCacheMade_ && !search_ && !ssTable_) || localCursorsMode_ ||
           (GetAccessMask() & kReadData) == 0 || (tableComplete && tableKind_ == 0);
}

bool TableDataSource::MasterRecord(DataSourceLinkInfo& parent) {
    parent = {};
    if (fixedMasterTable_ != 0) {
        parent.tableId = fixedMasterTable_;
        parent.rowId = fixedMasterRow_;
        return true;
    }
    // The root holds the datamodel's parameters: its row always exists.
    if (!master_ || !master_->Master()) return true;
    master_->GetLinkInfo(parent);
    // The link info is filled even when the answer is false, so only the answer tells whether the
    // row exists.
    return parent.hasCurrentRow;
}

void TableDataSource::ReloadCursor() {
    // Synchronous sources and tables that cannot be reloaded keep their rows; the others take the
    // smart request.
    if (IsSynchronousLoad()) return;
    if (ssTable_ && !ssTable_->CanReload()) return;
    LoadOrReload(true);
}

void TableDataSource::LoadOrReload(bool smart) {
    // A nested call returns at once. The steps below move rows of other sources and wait for their
    // cursors, and a load started from there would work on half-made state.
    if (!rowset_ || !cursorList_ || building_) return;
    building_ = true;
    // Clears the flag on each of the many returns and when an exception passes; left set, it would
    // block every later load.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{building_};
    if (replacement_) {
        // A substitute shows the other source's cursor.
        if (CachedCursor* cursor = replacement_->GetCurrentCachedCursor())
            BindTo(*cursor);
        else
            rowset_->ClearRows();
        state_ = replacement_->State();
        return;
    }
    if (CheckMisconfigured()) return;
    // A reload shows the rows it has until the new ones replace them.
    if (!smart) rowset_->SetLoadState(1);
    CursorKey key;
    if (!MakeCursorKey(key)) {
        // No key can mean a master still without a row, so the source waits and keeps what it
        // shows.
        state_ = DSS_WAITING_PARENT;
        return Refused("!GetCursorKey(cursor_key)", nullptr);
    }
    DataSourceLinkInfo parent;
    if (!MasterRecord(parent) && !localRelations_) {
        // The same missing row has two outcomes: while the master may still get one the source
        // waits, otherwise it shows an empty list and counts as bound.
        if (MasterRowMissing()) {
            state_ = DSS_WAITING_PARENT;
            return Refused("!parent_info.recordExists && !local_relations => state=DSS_WAITING_PARENT", nullptr);
        }
        rowset_->ClearRows();
        state_ = DSS_BOUND;
        return Refused("!parent_info.recordExists && !local_relations && parent->IsCursorLoaded()", nullptr);
    }
    // Prefetching through a parameter, the parameters are collected as a list that takes the
    // neighbours' values before its block is written.
    const bool paramPrefetch = !smart && prefetchParam_ != 0 && !localRelations_;
    adt::MemoryBuffer paramBlock;
    VOCParamConsumer paramList;
    bool tableComplete = false;
    // Both ways report through tableComplete whether the table still needs the server. They run
    // before the cursor is chosen because CompletedOnClient needs the answer.
    if (paramTable_ && paramPrefetch)
        paramTable_->CollectParams(&datamodel_, paramList, &tableComplete);
    else if (paramTable_)
        paramTable_->WriteResolvedRequest(&datamodel_, paramBlock, orgUid_, &tableComplete);
    const std::string reasons = ClientCompleteReasons();
    const bool clientComplete = GetExecutionType() != 0 || CompletedOnClient(tableComplete);
    // Gives the cursor of this key and makes it if there is none, so from here on the cursor
    // exists, loaded or not.
    CachedCursor* cursor = cursorList_->GetCursor(tableId_, key, orgUid_);
    if (localCursorsMode_ && !scripted_) {
        // The parent-link resolver fills these cursors: a new one (made complete and empty) stays
        // unloaded until it does, or it would show an empty detail for good.
        {
            adt::MutexLock lock(CachedCursorMutex(), "TableDataSource::LocalCursor");
            if (cursor->clear_count == 0 && cursor->state == CachedCursor::COMPLETE && cursor->rows.empty())
                cursor->Clear(CachedCursor::CLEARED, false);
        }
        state_ = DSS_BOUND;
        BindTo(*cursor);
        rowset_->SyncWithCursor(*cursor);
        return Refused(reasons, cursor);
    }
    // No request is needed: the cursor is marked complete, so its readers do not wait for rows
    // that nobody will send.
    if (scripted_ || clientComplete) {
        cursor->SetComplete();
        const int32_t old = state_;
        state_ = DSS_BOUND;
        BindTo(*cursor);
        if (old != DSS_BOUND) IsCurrentCursorEmpty();
        if (!scripted_) Refused(reasons, cursor);
        return;
    }
    // A request for this cursor is already under way, perhaps for another source. This source
    // binds to it and gets the rows with the answer.
    if (CursorStateOf(*cursor) == CachedCursor::LOADING) {
        BindTo(*cursor);
        state_ = DSS_BOUND;
        return Refused("cursor->state==CachedCursor::LOADING", cursor);
    }
    adt::MemoryBuffer relationKeys;
    std::unique_ptr<PrefetchCursorSet> prefetch;
    PrefetchValues prefetchValues;
    if (relation_ && !localRelations_ && fixedMasterTable_ != 0) {
        // A fixed master row has no rowset of neighbours to prefetch.
        WriteRelationKeyBlock(*relation_, relationKeys, fixedMasterRow_);
    } else if (relation_ && !localRelations_) {
        // This prefetch is for the relation's own key field; the one through a parameter is made
        // later, with the search part. A reload never prefetches.
        if (!smart && prefetchKeyField_ != 0 && prefetchParam_ == 0 && ServerTakesPrefetch())
            prefetch = PrefetchNeighbourCursors(prefetchValues, *cursor);
        WriteRelationKeyParams(*relation_, *this, relationKeys, prefetch ? &prefetchValues : nullptr);
        // An empty block for a real link means the master gave no key values. Sent like this, the
        // request would not be limited to the master, so the source waits or shows nothing.
        if (relationKeys.Size() == 0 && linkKind_ > 0) {
            if (MasterRowMissing()) {
                state_ = DSS_WAITING_PARENT;
            } else {
                rowset_->ClearRows();
                state_ = DSS_BOUND;
            }
            return;
        }
    }
    // Two cursors can be in play: the rowset is bound to cursor, while the request fills loaded.
    // They differ only with local relations, where loaded is the full cursor.
    CachedCursor* loaded = cursor;
    if (localRelations_) {
        CursorKey fullKey;
        GetCursorKey(fullKey);
        CachedCursor* full = nullptr;
        {
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
            full = cursorList_->FindCursor(fullKey);
        }
        // The full cursor is there or on its way, so the part is joined to it and no request goes
        // out.
        if (full) {
            full->AddPartialCursor(datamodel_.OwnerNodeId(), cursor);
            BindTo(*cursor);
            state_ = DSS_BOUND;
            return;
        }
        full = cursorList_->GetCursor(tableId_, fullKey, orgUid_);
        {
            // A full cursor made just now has no sort yet; it takes the source's order so that its
            // parts can be cut in that order.
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::SetSortFields");
            full->sort_fields.entries = sortFields_;
            full->sort_fields.local = LocalSortFlag();
        }
        full->AddPartialCursor(datamodel_.OwnerNodeId(), cursor);
        loaded = full;
    }
    double database = 0;
    int32_t session = -1;
    if (rowsCache_) rowsCache_->GetDatabase(database, session);
    // The session stays -1 when there is no cache to ask.
    const CursorRowsRequest::Header header{&datamodel_, session, loaded, IsSynchronousLoad(), tableId_};
    std::unique_ptr<CursorRowsRequest, RequestDestroyer> request;
    if (smart)
        request.reset(new SmartLoadCursorRowsRequest(header));
    else
        request.reset(new LoadCursorRowsRequest(header));
    request->SetContext(
        {tableId_, search_ ? NodeOf(*search_) : 0, datamodel_.OwnerNodeId(), datamodel_.GetId(), orgUid_, uid_});
    if (paramPrefetch && Restricted())
        prefetch = WritePrefetchSearchPart(*request, paramList, *cursor);
    else
        WriteSearchPart(*request, paramBlock);
    // The cast holds because a prefetch set is made only when smart is false, and then the request
    // is a LoadCursorRowsRequest.
    if (prefetch) static_cast<LoadCursorRowsRequest&>(*request).SetPrefetch(std::move(prefetch));
    WriteLoadParams(*request, *loaded, parent, relationKeys);
    // The rowset is bound and the state set before the request goes out, so that an answer
    // arriving during the send, as with a synchronous load, finds them in place.
    BindTo(*cursor);
    state_ = DSS_BOUND;
    SendRequest(*request.release());
}

bool TableDataSource::ServerTakesPrefetch() {
    NodeContentCache* cache = datamodel_.ContentCache();
    // Without a content cache the server's version is unknown and no prefetch is made.
    return cache && cache->ServerAtLeast(5, 2, 134);
}

namespace {

// The master rowset's current value at the column as a prefetch number; false for a null, no row
// or a type that is no number.
bool CurrentNumber(DataSource& master, int32_t column, int32_t type, double& out) {
    kiv::IDbRowset* rowset = master.RowsetInterface();
    if (!rowset) return false;
    kiv::TRowInfo info;
    rowset->GetCurrentRowInfo(info);
    if (info.index < 0) return false;
    if (type == -1) {
        // Type -1 is the row id itself, which the row info gives without loading the record.
        out = info.id;
        return true;
    }
    // Attach takes over the reference that TakeCurrentRow returned, so the row is released on each
    // return below.
    const auto row = kiv::ComPtr<kiv::IDbRow>::Attach(TakeCurrentRow(master, *rowset, info.id));
    if (!row) return false;
    bool isNull = true;
    if (type == 1 || type == 7) {
        int32_t value = 0;
        if (!row->GetInt(column, value, isNull) || isNull) return false;
        out = value;
        return true;
    }
    if (type != 2 && type != 4 && type != 5 && type != 6 && type != 10) return false;
    return row->GetDouble(column, out, isNull) && !isNull;
}

}  // namespace

// Finds which field of which source the prefetch key is filled from. With no prefetch parameter it
// is the relation item for the key field; otherwise it is the link of that parameter. Field -1
// means the master's row id; a field still 0 at the end was not resolved and makes the answer
// false.
bool TableDataSource::PrefetchMasterField(DataSource*& master, int32_t& field) {
    master = nullptr;
    field = 0;
    int32_t uid = 0;
    if (prefetchParam_ == 0) {
        if (!relation_ || !master_) return false;
        const Relation::Item* item = nullptr;
        for (const Relation::Item& candidate : relation_->Items())
            if (candidate.detail_field == prefetchKeyField_) item = &candidate;
        if (!item) return false;
        if (item->kind == Relation::kMasterRowId)
            field = -1;
        else if (item->kind == Relation::kCopyMasterField)
            field = item->master_field;
        uid = master_->Uid();
        master = master_;
    } else {
        // A server-side or parameterized table's items and a search's links name it alike.
        auto linkOf = [&](const auto& links) {
            // The comma expression stores the uid and the field and then returns true; a parameter
            // without a link leaves both at 0.
            for (uint32_t i = 0; i < links.Count(); ++i)
                if (links[i].param_id == prefetchParam_)
                    return uid = links[i].source_uid, field = links[i].field_id, true;
            return false;
        };
        const bool found = (ssTable_ && linkOf(ssTable_->Links())) || (paramTable_ && linkOf(paramTable_->Links())) ||
                           (search_ && linkOf(search_->Links()));
        if (!found || uid == 0) return false;
        master = datamodel_.FindDataSourceByUid(uid);
    }
    return master && uid != 0 && field != 0;
}

// Collects the cursors of the rows around the current one, so that one request can load them
// together. A null answer means an ordinary load. The value list and the set grow in step: each
// value sent has its cursor waiting for the rows.
std::unique_ptr<PrefetchCursorSet> TableDataSource::PrefetchNeighbourCursors(PrefetchValues& values,
                                                                             CachedCursor& current) {
    values.values.clear();
    DataSource* master = nullptr;
    int32_t masterField = 0;
    if (!PrefetchMasterField(master, masterField)) return nullptr;
    DataSource* walked = prefetchSource_ != 0 ? datamodel_.FindDataSourceByUid(prefetchSource_) : master_;
    kiv::IDbRowset* walkedRows = walked ? walked->RowsetInterface() : nullptr;
    if (!walkedRows || !master->RowsetInterface()) return nullptr;
    // A parameterized table's parameters are its own fields: the parameter names the key column.
    const int32_t keyField = prefetchKeyField_ != 0 ? prefetchKeyField_ : paramTable_ ? prefetchParam_ : 0;
    if (keyField == 0) return nullptr;
    int32_t keyType = 0;
    const int32_t keyColumn = FindColumn(*this, keyField, keyType);
    // The value -2 is no column. A result of -1 is let through, as it stands for the row id.
    if (keyColumn == -2) return nullptr;
    int32_t masterType = 0;
    const int32_t masterColumn = FindColumn(*master, masterField, masterType);
    if (masterColumn == -2) return nullptr;
    values.field = keyField;
    values.type = masterType;
    double value = 0;
    if (!CurrentNumber(*master, masterColumn, masterType, value)) return nullptr;
    auto set = std::make_unique<PrefetchCursorSet>(keyColumn);
    // The cursor being loaded comes first, so it is in the set even when no neighbour can be
    // added.
    set->Add(value, &current);
    values.values.push_back(value);
    kiv::TRowInfo info;
    walkedRows->GetCurrentRowInfo(info);
    const int32_t at = info.index;
    // Without a current row in the walked rowset there are no neighbours, and the set keeps its
    // one cursor.
    if (at < 0) return set;
    const int32_t window = prefetchWindow_ < 1 ? 200 : prefetchWindow_;
    const int32_t count = walkedRows->GetRowCount();
    auto visit = [&](int32_t index) {
        // The position is really moved, because MakeCursorKey reads the key from the masters'
        // current rows. When the walked source lies above the direct master, the master's rows
        // have to follow first, hence the wait.
        walkedRows->SetCurrentRow(index, nullptr);
        if (master_) master_->WaitCurrentCursor(0, 0);
        CursorKey key;
        if (!MakeCursorKey(key)) return;
        {
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
            // A neighbour whose cursor exists is loaded or loading already and is not asked for
            // twice.
            if (cursorList_->FindCursor(key)) return;
        }
        double next = 0;
        if (!CurrentNumber(*master, masterColumn, masterType, next)) return;
        values.values.push_back(next);
        set->Add(next, cursorList_->GetCursor(tableId_, key, orgUid_));
    };
    // Rows after the current one come first, then those before it, nearest first. At row 10 of 12
    // rows with a window of 3, row 11 is visited, then 9, 8 and 7. A window below 1 is taken as
    // 200.
    for (int32_t i = at + 1; i <= std::min(count - 1, at + window); ++i) visit(i);
    for (int32_t i = at - 1; i >= std::max(at - window, 0); --i) visit(i);
    walkedRows->GetCurrentRowInfo(info);
    // The walk was only a means, so the user's row is put back.
    if (info.index != at) walkedRows->SetCurrentRow(at, nullptr);
    return set;
}

std::unique_ptr<PrefetchCursorSet> TableDataSource::PrefetchThroughParam(ParamList& params, CachedCursor& current) {
    ParamEntry* entry = params.FindEntry(prefetchParam_);
    // A value bound to a function or a constant is no master value.
    if (!entry || entry->bind_kind != 0 || !ServerTakesPrefetch()) return nullptr;
    PrefetchValues values;
    std::unique_ptr<PrefetchCursorSet> set = PrefetchNeighbourCursors(values, current);
    // Without the prefetch the parameter keeps the value its link gave it.
    if (!set) return nullptr;
    // The entry changes from one value to the list of all neighbours' values, with the type of the
    // master field. Master values 5, 6 and 7 make one parameter with three values, the current
    // row's value first.
    entry->ignored = false;
    entry->data_type = values.type;
    entry->values.Clear();
    for (const double value : values.values) {
        if (values.type == 1 || values.type == 7)
            entry->values.Add().SetInteger(static_cast<int32_t>(value));
        else
            entry->values.Add().SetDouble(value);
    }
    return set;
}

std::unique_ptr<PrefetchCursorSet> TableDataSource::WritePrefetchSearchPart(CursorRowsRequest& request,
                                                                            VOCParamConsumer& list,
                                                                            CachedCursor& current) {
    // The entries of a server-side table or a search are collected here; those of a parameterized
    // table are already in the list, filled by LoadOrReload.
    if (ssTable_) {
        ssTable_->CollectParams(&datamodel_, list, nullptr);
    } else if (search_) {
        search_->Params().ResolveLinks(search_->Links(), datamodel_);
        const ParamList& params = search_->Params();
        // The entries are copied into the list, so the neighbours' values replace the entry there
        // and not in the search itself.
        for (int32_t i = 0; i < params.GetCount(); ++i) list.Add(params[i].id) = params[i];
    }
    ParamList& entries = list.Entries();
    // Has to run before the block is written, since it changes the entry the block is made from.
    // If it gives no set, the entries are unchanged and the block is that of an ordinary load.
    std::unique_ptr<PrefetchCursorSet> prefetch = PrefetchThroughParam(entries, current);
    adt::MemoryBuffer block;
    if (ssTable_)
        ssTable_->WriteRequestBody(&datamodel_, entries, block, orgUid_);
    else if (search_)
        search_->WriteResolvedParams(&datamodel_, block, orgUid_, entries);
    else
        paramTable_->WriteRequestBody(&datamodel_, entries, block, orgUid_);
    AttachSearchBlock(request, block);
    return prefetch;
}

void TableDataSource::SendRequest(CursorRowsRequest& request) {
    request.Send();
    // The caller has already released its pointer, so the request must not be touched after this
    // call.
    request.LetGo();
}

void TableDataSource::WriteLoadParams(CursorRowsRequest& request, CachedCursor& cursor,
                                      const DataSourceLinkInfo& parent, const adt::MemoryBuffer& relationKeys) {
    if (SendsFilterBytes()) request.AddParam(46, localFilter_.Data(), localFilter_.Size());
    request.SetLink({linkKind_, tableId_, parent.tableId, parent.rowId});
    if (settings_.blobReceiving != 0) request.AddParam(39, &settings_.blobReceiving, 4);
    if (settings_.geoFormat != 0) request.AddParam(43, &settings_.geoFormat, 4);
    // With local relations the server is told how the rows are related and sends the rows for all
    // masters; otherwise it gets the key of the one master row.
    if (localRelations_ && (!keyRelations_.Empty() || relation_))
        request.SetRelatedRows(&keyRelations_.Entries());
    else if (relation_)
        request.SetFieldValue(relationKeys);
    if (tableFilterData_.Size() > 0) request.AddParam(29, tableFilterData_.Data(), tableFilterData_.Size());
    if (usesContentStamp_) {
        uint8_t stamp[8];
        const bool resolved = ResolveStampSource(stamp);
        int64_t value = 0;
        std::memcpy(&value, stamp, 8);
        // The cache learns the stamp even when it could not be resolved, then as 0 with false. The
        // request carries it only when it was resolved.
        if (rowsCache_) rowsCache_->SetContentStamp(value, resolved);
        if (resolved) request.AddParam(33, stamp, 8);
    }
    SetRequestSort(cursor, request);
    request.SetReceiver(rowsCache_, this);
    // A limit of 0 or more is sent; a negative one means the source has none.
    if (fetchLimit_ >= 0) request.AddParam(23, &fetchLimit_, 4);
    if (serverFlag24_) request.AddParam(24, nullptr, 0);
    if (serverFlag48_) request.AddParam(48, nullptr, 0);
    auto* load = dynamic_cast<LoadCursorRowsRequest*>(&request);
    if (auto* rows = dynamic_cast<kivnet::Rowset*>(rowset_.get()); load && rows && rows->Silent())
        load->SetRestricted(true);
    if (requestOption_ != 0) request.AddParam(50, &requestOption_, 4);
}

// The server gets the whole sort or none of it. One field that cannot go, because its source is
// unknown, the field is among the source's included fields, or a search with a mode meets a
// foreign field, makes the answer false.
bool TableDataSource::SortSendable() {
    if (sortFields_.empty() || LocalSortFlag()) return false;
    const bool withMode = SearchHasMode();
    for (const kiv::TSortFieldInfo& field : sortFields_) {
        if (withMode && field.uid != uid_) return false;
        DataSource* owner = field.uid == uid_ ? this : datamodel_.FindDataSourceByUid(field.uid);
        if (!owner) return false;
        const std::vector<int32_t>& included = owner->IncludedFields();
        if (std::find(included.begin(), included.end(), field.field_id) != included.end()) return false;
    }
    return true;
}

void TableDataSource::AddRequestSorts(CursorRowsRequest& request) {
    for (const kiv::TSortFieldInfo& field : sortFields_) {
        if (field.uid == uid_) {
            request.SetSort(field.field_id, field.ascending, {});
            continue;
        }
        // Fields of other sources only along a chain of directory sources up to this one.
        std::vector<SortPathEntry> path;
        bool reached = false;
        // Climbs from the field's source to this one and notes each directory on the way. If D2
        // lies under D1 and D1 under this source, a field of D2 gets the path D2, D1. Any other
        // kind of source on the way ends the climb, and the field is left out of the request.
        for (DataSource* walk = datamodel_.FindDataSourceByUid(field.uid); walk; walk = walk->Master()) {
            if (walk == this) {
                reached = true;
                break;
            }
            if (walk->GetSourceType() != 3) break;
            // The cast relies on source type 3, tested just above.
            auto* directory = static_cast<TableDataSource*>(walk);
            path.push_back({directory->TableId(), directory->GetLink()});
        }
        if (reached && !path.empty()) request.SetSort(field.field_id, field.ascending, path);
    }
}

void TableDataSource::SetRequestSort(CachedCursor& cursor, CursorRowsRequest& request) {
    {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::SetSortFields");
        // The old order is wiped first. If no sort is sent, the cursor must not claim an order its
        // rows will not have.
        cursor.sort_fields.entries.clear();
        cursor.sort_fields.local = false;
        cursor.getter_sort = {};
    }
    if (cursor.server_unsorted.load() || !SortSendable()) return;
    {
        // The order is recorded only now that it is certain to be sent. The lock is not held
        // during SortSendable, which looks up other sources.
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::SetSortFields");
        cursor.sort_fields.entries = sortFields_;
        cursor.sort_fields.local = LocalSortFlag();
        cursor.sorted_filter.clear();
    }
    AddRequestSorts(request);
}

void TableDataSource::SetSqlRequestSort(LoadCursorRowsRequest& request) {
    // The SQL text is asked for without a cursor, so only the sort of the request is written and
    // no cursor is marked.
    if (SortSendable()) AddRequestSorts(request);
}

void TableDataSource::WriteSearchPart(CursorRowsRequest& request, const adt::MemoryBuffer& paramBlock) {
    if (ssTable_) {
        adt::MemoryBuffer block;
        ssTable_->WriteResolvedRequest(&datamodel_, block, orgUid_, nullptr);
        AttachSearchBlock(request, block);
    } else if (search_) {
        search_->Resolve(&datamodel_, orgUid_);
        AttachSearchBlock(request, search_->ResolvedParams());
    } else if (paramTable_) {
        // The parameterized table's block comes from the caller, who had to write it earlier to
        // learn whether the table was complete.
        AttachSearchBlock(request, paramBlock);
    }
}

void TableDataSource::AttachSearchBlock(CursorRowsRequest& request, const adt::MemoryBuffer& block) {
    if (ssTable_) {
        request.SetServerSideTable(*ssTable_, block);
    } else if (search_ && NodeOf(*search_) == 0) {
        // A search made in memory has no node the server could read it from: it travels whole, its
        // content and its values, as the table reader sends a search.
        request.SetFilter(&search_->Content(), search_->ContentChangeNo(), &block, 0);
    } else if (search_) {
        // A search with a node is sent as its node id with the resolved values as the filter
        // block; the change number goes with either form.
        request.SetFilter(&block, search_->ContentChangeNo(), nullptr, NodeOf(*search_));
    } else if (paramTable_ && block.Size() > 0) {
        request.SetCommand(static_cast<uint32_t>(paramTable_->GetCommandCode()));
        request.SetNodeId(paramTable_->NodeId());
        request.AddParam(45, nullptr, 0);
        request.AddParam(36, block.Data(), block.Size());
    }
}

// Asks the server for the SQL text of the load this source would do. It repeats the checks of
// LoadOrReload, but each reason for not loading becomes an error text. Parameters added to
// WriteLoadParams have to be added here too, or the text will not match the real load.
void TableDataSource::GetSqlRepresentation(double databaseId, int32_t databaseType, int32_t language, adt::String& text,
                                           kiv::IError** error) {
    text = adt::String();
    if (error) *error = nullptr;
    try {
        if (replacement_) return SetErrorOut(error, "Источник передан из другой модели данных", nullptr, nullptr);
        if (!ValidateSearch(error)) return;
        CursorKey key;
        if (!MakeCursorKey(key)) {
            state_ = DSS_WAITING_PARENT;
            return SetErrorOut(error, "Ошибка получения ключа выборки(GetCursorKey)", nullptr, nullptr);
        }
        DataSourceLinkInfo parent;
        if (!MasterRecord(parent) && !localRelations_)
            return SetErrorOut(error, "Пустой вышестоящий источник", nullptr, nullptr);
        adt::MemoryBuffer paramBlock;
        bool tableComplete = false;
        if (paramTable_) paramTable_->WriteResolvedRequest(&datamodel_, paramBlock, orgUid_, &tableComplete);
        if (scripted_)
            return SetErrorOut(error, "Скриптовый источник(не содержит запросов загрузки данных)", nullptr, nullptr);
        if (CompletedOnClient(tableComplete))
            return SetErrorOut(error, "Источник(не содержит запросов загрузки данных)", nullptr, nullptr);
        if (ssTable_ && ssTable_->GetCommandCode() == 504)
            return SetErrorOut(error, "Расчетная таблиц не имеет sql представления", nullptr, nullptr);
        double database = 0;
        int32_t session = -1;
        if (rowsCache_) rowsCache_->GetDatabase(database, session);
        std::unique_ptr<SqlRepresentationRequest, RequestDestroyer> request(
            new SqlRepresentationRequest({&datamodel_, session, nullptr, true, tableId_}));
        request->SetContext(
            {tableId_, search_ ? NodeOf(*search_) : 0, datamodel_.OwnerNodeId(), datamodel_.GetId(), orgUid_, uid_});
        adt::StringBuilder note;
        note.Append(language != 0 ? "java" : "c++").Append(" db: ").AppendDoubleText(databaseId);
        note.Append(" dbType: ").AppendInt(databaseType);
        request->SetNote(note.c_str());
        request->SetParams(language, databaseId, databaseType);
        WriteSearchPart(*request, paramBlock);
        if (SendsFilterBytes()) request->AddParam(46, localFilter_.Data(), localFilter_.Size());
        request->SetLink({linkKind_, tableId_, parent.tableId, parent.rowId});
        if (settings_.blobReceiving != 0) request->AddParam(39, &settings_.blobReceiving, 4);
        if (settings_.geoFormat != 0) request->AddParam(43, &settings_.geoFormat, 4);
        if (localRelations_) request->SetRelatedRows(&keyRelations_.Entries());
        if (tableFilterData_.Size() > 0) request->AddParam(29, tableFilterData_.Data(), tableFilterData_.Size());
        SetSqlRequestSort(*request);
        request->SetReceiver(rowsCache_, this);
        if (fetchLimit_ >= 0) request->AddParam(23, &fetchLimit_, 4);
        if (serverFlag24_) request->AddParam(24, nullptr, 0);
        if (serverFlag48_) request->AddParam(48, nullptr, 0);
        request->SetRestricted(true);
        if (requestOption_ != 0) request->AddParam(50, &requestOption_, 4);
        // The command the search part chose is passed along as parameter 53 and must be read
        // before the next lines replace it with 562.
        const auto code = static_cast<int32_t>(request->Command());
        request->AddParam(53, &code, 4);
        request->SetCommand(562);
        request->Send();
        if (request->GetState() == Request::kFailed) {
            return SetErrorOut(error, request->Message().c_str(), request->ExtraText().c_str(),
                               request->Detailing().c_str());
        }
        adt::StreamTaggedReader reader(*request);
        for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            // Only tag 25 carries the text, and the last one wins.
            if (tag != 25) continue;
            adt::String part;
            reader.ReadString(part);
            text = part;
        }
    } catch (const std::exception& e) {
        // Part of an answer may have been stored already, so it is cleared to keep the text and
        // the error from appearing together.
        text = adt::String();
        SetErrorFromException(error, e);
    }
}

}  // namespace kivnet

// Copies, replacement and private caches.

namespace kivnet {
namespace {

constexpr const char* kScriptedNotReplaced = "Невозможно заместить скриптовый источник другим источником";

}  // namespace

RowCacheProvider& TableDataSource::CacheProvider() { return DatamodelCommitCaches::TreeRowsCaches(datamodel_); }

RowsCacheSettings TableDataSource::OwnCacheSettings(bool isolated) {
    RowsCacheSettings settings;
    settings.tableId = tableId_;
    settings.isPrivate = isVirtual_;
    int32_t session = -1;
    // The database is taken over from the present cache, so a cache of its own reads from the same
    // place.
    if (rowsCache_) rowsCache_->GetDatabase(settings.databaseId, session);
    settings.isVirtual = disabled_;
    settings.isIsolated = isolated;
    settings.ownerId = datamodel_.OwnerNodeId();
    settings.ownerNumber = orgUid_;
    return settings;
}

void TableDataSource::TakeOwnCache(RowsCache* cache) {
    rowsCache_ = cache;
    // The metadata belongs to the cache, so both change together.
    SetRowsetMetadata(cache ? cache->GetTableMetadata() : nullptr);
}

void TableDataSource::RenumberUnique() {
    if (uniqueNumber_ != 0) {
        // The cursors under the old number are emptied first, as nothing would find them by it
        // once the number has changed.
        if (CachedCursorManager* cursors = datamodel_.GetRootSharedData().cursors.get())
            cursors->ClearRowsCacheOf(static_cast<int32_t>(uniqueNumber_));
    }
    uniqueNumber_ = NextUniqueNumber();
}

bool TableDataSource::CacheIsOwn() {
    if (!rowsCache_) return false;
    if (rowsCache_->IsPrivate()) return true;
    if (!rowsCache_->HasOwnOwner()) return false;
    // A cache with its own owner is marked private on the first call, so this question can change
    // the cache.
    rowsCache_->MarkPrivate();
    return true;
}

// True means the source had its own cache before the call, false that it has just been given one.
bool TableDataSource::IsolateCache() {
    if (CacheIsOwn()) return true;
    isVirtual_ = true;
    RenumberUnique();
    if (!settings_.privateCursorList) {
        // The list key carries the unique number: the source belongs to another list now.
        cursorList_ = nullptr;
        AttachCursorList();
    }
    if (isolationMode_ == 0) forceNewCache_ = true;
    TakeOwnCache(CacheProvider().GetRowsCache(OwnCacheSettings(forceNewCache_)));
    return false;
}

RowsCache* TableDataSource::MakeVirtualRowsCache() {
    // A cache that is already the source's own is returned as it is. Otherwise the present cache
    // is passed to the provider for the new one, and virtualCacheMade_ keeps the source, now
    // virtual, from being completed on the client.
    if (CacheIsOwn()) return rowsCache_;
    isVirtual_ = true;
    virtualCacheMade_ = true;
    isVirtualResult_ = true;
    forceNewCache_ = true;
    RenumberUnique();
    TakeOwnCache(CacheProvider().GetVirtualRowsCache(OwnCacheSettings(true), rowsCache_));
    return rowsCache_;
}

std::unique_ptr<DataSource> TableDataSource::CreateLinkedSource(int32_t link, kiv::IError** error) {
    std::unique_ptr<DataSource> source = DataSource::CreateLinkedSource(link, error);
    // Link 0 means that the caller names none, and the new source takes over this one's link.
    if (auto* table = dynamic_cast<TableDataSource*>(source.get())) table->linkKind_ = link != 0 ? link : linkKind_;
    return source;
}

std::unique_ptr<DataSource> TableDataSource::CreateEmptyCopy() {
    return std::make_unique<TableDataSource>(datamodel_, scripted_);
}

void TableDataSource::RemapSourceUids(const std::vector<std::pair<DataSource*, DataSource*>>& pairs) {
    for (const auto& [from, to] : pairs) {
        if (!from || !to) continue;
        const int32_t oldUid = from->Uid();
        const int32_t newUid = to->Uid();
        // Only the restriction in force is remapped, in the usual order of server-side table,
        // search and parameterized table.
        if (ssTable_)
            ssTable_->ReplaceLinkSource(oldUid, newUid);
        else if (search_)
            search_->ReplaceLinkSource(oldUid, newUid);
        else if (paramTable_)
            paramTable_->ReplaceLinkSource(oldUid, newUid);
        if (!keyRelations_.Owner()) continue;
        RenameKeyMasters(oldUid, newUid);
    }
}

void TableDataSource::RenameKeyMasters(int32_t oldUid, int32_t newUid) noexcept {
    for (KeyRelation& entry : keyRelations_.Entries())
        if (entry.master_uid == oldUid) {
            entry.master_uid = newUid;
            // The pointer led to the old master, so it is cleared together with the change of uid.
            entry.master = nullptr;
        }
}

void TableDataSource::ReplaceLinkSource(int32_t oldUid, int32_t newUid) {
    if (oldUid == newUid) return;
    if (search_) search_->ReplaceLinkSource(oldUid, newUid);
    if (ssTable_) ssTable_->ReplaceLinkSource(oldUid, newUid);
    if (paramTable_) paramTable_->ReplaceLinkSource(oldUid, newUid);
    RenameKeyMasters(oldUid, newUid);
    if (!keyRelations_.Empty()) keyRelations_.SetCopied(true);
    // The walked source is named by uid as well and has to follow the change, or the prefetch
    // would go on moving the old one.
    if (prefetchSource_ == oldUid) prefetchSource_ = newUid;
}

void TableDataSource::CopySettingsFrom(DataSource& source) {
    DataSource::CopySettingsFrom(source);
    auto* other = dynamic_cast<TableDataSource*>(&source);
    if (!other) return;
    stampSource_ = other->stampSource_;
    usesContentStamp_ = other->usesContentStamp_;
    fetchLimit_ = other->fetchLimit_;
    defaultExecutionType_ = other->defaultExecutionType_;
    executionType_ = other->executionType_;
    serverFlag24_ = other->serverFlag24_;
    scripted_ = other->scripted_;
}

void TableDataSource::AttachCopiesOf(TableDataSource& other) {
    if (other.ssTable_) {
        auto* copy = new ServerSideTable(uid_, *other.ssTable_);
        SetServerSideTable(copy);
        // The setters add their own reference, so the one from the copy is given back. The
        // parameterized table is stored directly and keeps its first reference, so the old one
        // must be gone already; both callers run DropSearch before.
        copy->Release();
    } else if (other.search_) {
        SearchConditions* copy = other.search_->Copy();
        SetSearchConditions(copy);
        copy->Release();
    } else if (auto* table = dynamic_cast<ParameterizedTable*>(other.paramTable_)) {
        paramTable_ = new ParameterizedTable(*this, *table);
    }
}

void TableDataSource::CopySearchFrom(DataSource& source, int32_t initialise) {
    auto* other = dynamic_cast<TableDataSource*>(&source);
    if (!other) return;
    persist_ = other->persist_;
    isVirtual_ = other->isVirtual_;
    uniqueNumber_ = other->uniqueNumber_;
    sortFields_ = other->sortFields_;
    sortFlag_ = other->sortFlag_;
    isolationMode_ = other->isolationMode_;
    forceNewCache_ = other->forceNewCache_;
    settings_.accessMask = other->settings_.accessMask;
    settings_.inheritAccessMask = other->settings_.inheritAccessMask;
    // Set before the search is copied, because SetSearchConditions compares the table ids and
    // would refuse the copy and disable the source.
    tableId_ = other->tableId_;
    linkKind_ = other->linkKind_;

    // Added before the release, since both sources may hold the same relation.
    if (other->relation_) other->relation_->AddRef();
    if (relation_) relation_->Release();
    relation_ = other->relation_;

    DropSearch();
    AttachCopiesOf(*other);

    prefetchKeyField_ = other->prefetchKeyField_;
    prefetchParam_ = other->prefetchParam_;
    prefetchSource_ = other->prefetchSource_;
    prefetchWindow_ = other->prefetchWindow_;
    // Comes after the search copies, since dropping and setting a search both change the checksum.
    filterChecksum_ = other->filterChecksum_;
    fixedMasterTable_ = other->fixedMasterTable_;
    fixedMasterRow_ = other->fixedMasterRow_;
    fetchLimit_ = other->fetchLimit_;
    defaultExecutionType_ = other->defaultExecutionType_;
    executionType_ = other->executionType_;
    serverFlag24_ = other->serverFlag24_;
    relationMode_ = other->relationMode_;

    keyRelations_.Assign(other->keyRelations_);
    stampSource_ = other->stampSource_;
    scripted_ = other->scripted_;
    ids_ = other->ids_;

    // With 0 only the settings are copied and the caller initialises later. Rows can be copied
    // only after InitDataSource, which makes the rowset.
    if (initialise == 0) return;
    InitDataSource();
    if (rowset_ && other->rowset_) rowset_->CopyRowsFrom(*other->rowset_);
}

bool TableDataSource::ReplaceWith(DataSource& source, bool keep, kiv::IError** error) {
    // The rows of a scripted source are not loaded by a request, so another source cannot take its
    // place.
    if (scripted_) {
        SetErrorOut(error, kScriptedNotReplaced, nullptr, nullptr);
        return false;
    }
    try {
        if (!DataSource::ReplaceWith(source, keep, error)) return false;
        auto* other = dynamic_cast<TableDataSource*>(&source);
        // A source of another kind still replaces this one through the base; there are just no
        // table settings to take over.
        if (!other) return true;
        serverFlag24_ = other->serverFlag24_;
        relationMode_ = other->relationMode_;
        fetchLimit_ = other->fetchLimit_;
        defaultExecutionType_ = other->defaultExecutionType_;
        executionType_ = other->executionType_;
        hasDefaults_ = other->hasDefaults_;
        hasSpecialFields_ = other->hasSpecialFields_;
        linkKind_ = other->linkKind_;
        localCursorsMode_ = other->localCursorsMode_;
        localRelations_ = other->localRelations_;
        fixedMasterTable_ = other->fixedMasterTable_;
        fixedMasterRow_ = other->fixedMasterRow_;
        if (other->relation_) other->relation_->AddRef();
        if (relation_) relation_->Release();
        relation_ = other->relation_;
        DropSearch();
        if (other->search_ && !other->ssTable_) {
            // The same search object: a change of the other's search is this one's.
            SetSearchConditions(other->search_);
        } else {
            // A server-side or parameterized table is copied, unlike the shared search above, so
            // its values can change without touching the other source.
            AttachCopiesOf(*other);
        }
        filterChecksum_ = other->filterChecksum_;
        // With the same unique number both sources build equal keys and find the same cursors.
        uniqueNumber_ = other->uniqueNumber_;
        tableFilterData_.Assign(other->tableFilterData_.Data(), other->tableFilterData_.Size());
        return true;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

bool TableDataSource::ResetSearchState() {
    bool answer = false;
    if (search_) {
        // Asked before the state is restored, since afterwards there is nothing left to restore.
        // The tables below follow the same order.
        answer = search_->CanRestoreState();
        search_->RestoreState();
    }
    for (ServerSideTable* table : {ssTable_, static_cast<ServerSideTable*>(paramTable_)}) {
        if (!table) continue;
        answer = table->HasOverrides();
        table->ClearOverrides();
    }
    if (DataSource::ResetSearchState()) answer = true;
    return answer;
}

void TableDataSource::ReleaseCaches(CachedCursorManager* manager) {
    // What a replaced source shows belongs to the other source, so its caches are left alone.
    if (replacement_) return;
    if (!datamodel_.Closed()) {
        const int32_t flags = datamodel_.Flags();
        // The rows of local relations are cleared by the datamodel they belong to: one without a
        // parent, or with flag 0x10, and never with flag 0x20.
        const bool ownsRelations = !datamodel_.Parent() || (flags & 0x10);
        if (localRelations_ && ownsRelations && !(flags & 0x20) && cursorList_)
            cursorList_->ClearRowsCache(orgUid_, true, nullptr, basedTableId_);
        // The manager may delete the list, so the pointer is dropped when it reports the removal.
        if (uniqueNumber_ != 0 && manager && manager->RemoveListsOf(static_cast<int32_t>(uniqueNumber_), cursorList_))
            cursorList_ = nullptr;
    }
    // No other source is ever given such a cache; the provider deletes it with the others.
    if (rowsCache_ && rowsCache_->HasOwnOwner()) rowsCache_ = nullptr;
}

void TableDataSource::ReleaseUniqueCursors(CachedCursorManager* manager, std::vector<CachedCursorList*>* lists) {
    if (settings_.privateCursorList) {
        if (!lists || !cursorList_) return;
        // Taken out of the caller's lists and emptied here, so the caller does not deal with it a
        // second time.
        std::erase(*lists, cursorList_);
        cursorList_->ClearRowsCache(0, true, nullptr, 0);
        return;
    }
    // Without a unique number the cursors may belong to other sources too and are not touched.
    if (uniqueNumber_ != 0 && !replacement_ && !datamodel_.Closed() && manager)
        manager->ClearRowsCacheOf(static_cast<int32_t>(uniqueNumber_));
}

bool TableDataSource::ResolveStampSource(uint8_t value[8]) {
    // Zeroed first, so the bytes are defined when the answer is false; UpdateContentStamp and
    // WriteLoadParams read them in that case too.
    std::memset(value, 0, 8);
    if (stampSource_.kind == 2) {
        std::memcpy(value, stampSource_.value, 8);
        return true;
    }
    if (stampSource_.kind != 1) return false;
    double stamp = 0;
    if (stampSource_.uid == -1) {
        BaseRootDataSource* root = datamodel_.Root();
        const ParamEntry* entry = root ? root->Params().FindEntry(stampSource_.field) : nullptr;
        // A root parameter gives a stamp only when it is present, in use, not empty and of type 4;
        // the first value counts.
        if (!entry || entry->ignored || entry->values.Empty() || entry->data_type != 4) return false;
        stamp = entry->values[0].as_double;
    } else {
        // Neither 0 nor the row id (-1) is a field a stamp can be read from.
        if (stampSource_.uid == 0 || stampSource_.field == 0 || stampSource_.field == -1) return false;
        DataSource* source = datamodel_.FindDataSourceByUid(stampSource_.uid);
        if (!source || !source->RowsetInterface() || !RowFieldValue(*source, stampSource_.field, stamp)) return false;
    }
    // The stamp travels as the raw bytes of the double, and the callers read them as a 64-bit
    // integer.
    std::memcpy(value, &stamp, 8);
    return true;
}

bool TableDataSource::RowFieldValue(DataSource& source, int32_t fieldId, double& value) {
    // The rowset is used without a test; ResolveStampSource has checked it.
    kiv::IDbRowset& rowset = *source.RowsetInterface();
    kiv::TRowInfo info;
    rowset.GetCurrentRowInfo(info);
    if (info.index < 0) return false;
    kiv::IDbRow* row = nullptr;
    rowset.GetCurrentRow(&row, nullptr);
    // The row can be known by id while its record is not in the cache. It is loaded and asked for
    // once more; if it is still missing, there is no value.
    if (!row && info.id != 0) {
        LoadRecordOf(source, info.id);
        rowset.GetCurrentRow(&row, nullptr);
    }
    if (!row) return false;
    bool isNull = true;
    const int32_t column = row->IndexOfField(fieldId);
    // The column test comes first, so an unknown field never reaches the read.
    const bool read = column >= 0 && row->GetDouble(column, value, isNull) && !isNull;
    row->Release();
    return read;
}

void TableDataSource::LoadRecordOf(DataSource& source, double rowId) {
    RowsCache* cache = source.GetRowsCache();
    if (!cache || cache->IsVirtual() || !cache->Storage()) return;
    std::vector<double> ids;
    // The storage may know the rows under other ids, so they are translated first; an empty result
    // means there is nothing to load.
    cache->TranslateRowIDs({rowId}, ids);
    if (ids.empty()) return;
    kiv::IError* error = nullptr;
    cache->Storage()->LoadRecords(ids, RequesterOf(source), &error);
    // The error is given up without a report. The caller sees the failure as a row that is still
    // missing.
    if (error) error->Release();
}

bool TableDataSource::HasContentStamp() {
    uint8_t value[8];
    return usesContentStamp_ && ResolveStampSource(value);
}

void TableDataSource::UpdateContentStamp() {
    // A directory's records live in its inner source's cache.
    RowsCache* cache = GetRowsCache();
    if (!usesContentStamp_ || !cache || !cache->Storage()) return;
    RecordContentStorage& storage = *cache->Storage();
    uint8_t value[8];
    const bool resolved = ResolveStampSource(value);
    int64_t stamp = 0;
    std::memcpy(&stamp, value, 8);
    // A storage that never had a stamp keeps its records when none can be found now.
    if (!resolved && !storage.StampSet()) return;
    // Records are dropped only on a change, compared bit by bit. With stamp 10 in the storage, a
    // new 10 keeps them and 12 clears them; a stamp that can no longer be resolved counts as 0 and
    // clears them too.
    if (stamp == storage.ContentStamp()) return;
    storage.SetContentStamp(stamp, resolved);
    storage.Clear();
}

void TableDataSource::SendQueuedReloads() {
    RowsCache* cache = GetRowsCache();
    if (!cache || cache->IsVirtual() || !cache->Storage()) return;
    // The storage sends the reloads it has queued in the name of this source, so the requester
    // names the datamodel, its content stamp and the source.
    RecordRequester requester;
    requester.ownerId = datamodel_.OwnerNodeId();
    requester.contentStamp = datamodel_.OwnerContentStamp();
    requester.datamodel = datamodel_.GetId();
    requester.source = Uid();
    cache->Storage()->ApplyReplications(requester);
}

}  // namespace kivnet
