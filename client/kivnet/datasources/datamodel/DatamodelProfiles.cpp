/*
 * Answers profiling and debug queries about live datamodels and about closed ones kept in a
 * history. Live data comes from the datamodel tree, closed data from a ring of slots that
 * RecordProfile fills. The profile queries first write identities into the caller's array, then
 * walk the request inspector once and add the figures of matching requests. The history is shared
 * by the whole process and has no lock of its own, so its users have to stay on one thread.
 */
#include "kivnet/datasources/datamodel/DatamodelProfiles.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/diagnostics/RequestInspector.h"

namespace kivnet {
namespace {

// Plain numbers copied from a source, so that the history never points at a source already
// destroyed.
struct SourceEntry {
    int32_t uid = 0;
    int32_t orgUid = 0;
    double node = 0;
    uint32_t accessCount = 0;
};

// An id of 0 marks a slot that has not been filled; the enumerations pass over it.
struct Slot {
    int32_t id = 0;
    double node = 0;
    // The library's strings come from the host's heap, which may change while the library lives;
    // the history outlives any of them.
    std::string description;
    double creationTime = 0;
    double shutdownTime = 0;
    std::vector<SourceEntry> sources;
};

struct History {
    std::array<Slot, DatamodelProfiles::kHistorySlots> slots;
    // The slot RecordProfile writes next. Once the ring is full this is the oldest record.
    size_t next = 0;
};

History& TheHistory() {
    static History history;
    return history;
}

SourceEntry EntryOf(DataSource& source) {
    return {source.Uid(), source.OrgUid(), source.ProfileNode(), source.AccessCount()};
}

// The filled records by key, in a table that also gathers the counts: the inspector's walk costs
// one look-up per request while its lock is held, and the records are written once afterwards.
// Keys close together (datamodel ids are handed out in order) index the table directly; others go
// to an open-addressed table at most half full. The first record of a key wins.
template <class Record>
class RecordIndex {
public:
    RecordIndex(int64_t lowest, int64_t highest, size_t count) {
        // Ten keys from 100 to 163 span 63, below 10 * 4 + 64 = 104, and get a direct table of 64
        // slots. Two keys 1 and 1000 span 999, above 72, and are hashed.
        if (highest - lowest < static_cast<int64_t>(count) * 4 + 64) {
            direct_ = true;
            lowest_ = lowest;
            slots_.resize(static_cast<size_t>(highest - lowest + 1));
            return;
        }
        // The size must stay a power of two for the mask to work, and being at least twice the
        // count it leaves empty slots that end each probe. For 20 records it goes from 16 over 32
        // to 64.
        size_t size = 16;
        while (size < count * 2) size *= 2;
        slots_.resize(size);
        mask_ = size - 1;
    }
    // The key must lie within the range given to the constructor, since the direct table is
    // indexed here without a check.
    void Add(int64_t key, Record* record) {
        if (direct_) {
            Slot& slot = slots_[static_cast<size_t>(key - lowest_)];
            if (!slot.record) slot.key = key, slot.record = record;
            return;
        }
        for (size_t i = Hash(key);; i = (i + 1) & mask_) {
            if (!slots_[i].record) {
                slots_[i].key = key;
                slots_[i].record = record;
                return;
            }
            if (slots_[i].key == key) return;
        }
    }
    void Count(int64_t key, const kiv::TRequestInspecting& r) {
        if (direct_) {
            // Unlike Add, this gets keys from arbitrary requests, so those outside the table are
            // turned away first.
            if (key < lowest_ || key - lowest_ >= static_cast<int64_t>(slots_.size())) return;
            Slot& slot = slots_[static_cast<size_t>(key - lowest_)];
            // A slot without a record is a gap between the known keys.
            if (slot.record) Counted(slot, r);
            return;
        }
        for (size_t i = Hash(key);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.record) return;
            if (slot.key != key) continue;
            Counted(slot, r);
            return;
        }
    }
    // Counts and times are added to what the record holds, so callers have to zero them
    // beforehand. Records with no matching request are not touched.
    void WriteBack() {
        for (const Slot& slot : slots_) {
            if (!slot.counted) continue;
            slot.record->rq_count += slot.count;
            slot.record->rq_time += slot.time;
            slot.record->loaded_rows = slot.rows;
        }
    }

private:
    // Within this class the name hides the history's Slot.
    struct Slot {
        int64_t key = 0;
        Record* record = nullptr;
        uint32_t count = 0;
        uint32_t time = 0;
        uint32_t rows = 0;
        bool counted = false;
    };
    static void Counted(Slot& slot, const kiv::TRequestInspecting& r) {
        ++slot.count;
        slot.time += r.endReceive - r.createTime;
        // Overwritten, not summed: the record ends up with the rows of the matching request
        // visited last.
        slot.rows = r.recordCount;
        slot.counted = true;
    }
    // Takes the upper half of the product, whose bits depend on more of the key than the lowest
    // ones do, and masks it down to a slot number.
    size_t Hash(int64_t key) const {
        return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    bool direct_ = false;
    int64_t lowest_ = 0;
};

// Indexes the filled records by their key and walks the inspector once; match answers the key a
// request counts for, or false when it counts for none.
template <class Record, class Key, class Match>
void CountRequests(Record* items, int32_t filled, Key key, Match match) {
    // Without records there is no first key to start the range from, and the inspector is not
    // walked at all.
    if (filled <= 0) return;
    int64_t lowest = key(items[0]), highest = lowest;
    for (int32_t i = 1; i < filled; ++i) {
        lowest = std::min(lowest, key(items[i]));
        highest = std::max(highest, key(items[i]));
    }
    RecordIndex<Record> index(lowest, highest, static_cast<size_t>(filled));
    for (int32_t i = 0; i < filled; ++i) index.Add(key(items[i]), &items[i]);
    TheRequestInspector().ForEachRequest([&](const kiv::TRequestInspecting& r) {
        int64_t k = 0;
        if (match(r, k)) index.Count(k, r);
    });
    index.WriteBack();
}

// filled is both the next free position and the running total, so the caller can go on from it.
void AppendLiveSources(Datamodel& datamodel, kiv::TDMProfDatasource* items, int32_t count, int32_t& filled) {
    for (const auto& source : datamodel.DataSources()) {
        if (filled >= count) return;
        const SourceEntry e = EntryOf(*source);
        items[filled++] = {e.uid, e.orgUid, e.node, 0, 0, e.accessCount, 0};
    }
}

}  // namespace

void DatamodelProfiles::GetProfile(Datamodel& datamodel, kiv::TDMProfDatamodel* profile) {
    if (!profile) return;
    profile->id = static_cast<uint32_t>(datamodel.GetId());
    profile->node = datamodel.OwnerNodeId();
    profile->closed = false;
    profile->description = std::string(datamodel.Description().View());
    // WriteBack adds to these fields, so a record the caller uses again would otherwise keep its
    // former totals.
    profile->rq_count = profile->rq_time = profile->loaded_rows = 0;
    // With one record the range is a single key, so the table has one slot and requests of other
    // datamodels fail its range check.
    CountRequests(
        profile, 1, [](const kiv::TDMProfDatamodel& p) { return int64_t{p.id}; },
        [](const kiv::TRequestInspecting& r, int64_t& k) {
            // The same cast as for the profile's id, so that both sides agree even for a negative
            // id: -1 becomes 4294967295 on each.
            k = static_cast<uint32_t>(r.datamodel);
            return true;
        });
}

// Live datamodels come first, so a short array loses the closed ones before them. Returns the
// number of records written.
int32_t DatamodelProfiles::EnumProfiles(kiv::TDMProfDatamodel* items, int32_t count) {
    if (!items || count <= 0) return 0;
    int32_t filled = 0;
    for (Datamodel* datamodel : DatamodelTree::Live()) {
        if (filled >= count) break;
        kiv::TDMProfDatamodel& p = items[filled++];
        p = {};
        p.id = static_cast<uint32_t>(datamodel->GetId());
        p.node = datamodel->OwnerNodeId();
        p.description = std::string(datamodel->Description().View());
        p.creation_time = datamodel->CreationTime();
        p.shutdown_time = datamodel->ShutdownTime();
    }
    // Goes by slot position, which is no longer the order of closing once the ring has wrapped.
    for (const Slot& slot : TheHistory().slots) {
        if (filled >= count) break;
        if (slot.id == 0) continue;
        kiv::TDMProfDatamodel& p = items[filled++];
        p = {};
        p.id = static_cast<uint32_t>(slot.id);
        p.node = slot.node;
        p.description = slot.description;
        p.closed = true;
        p.creation_time = slot.creationTime;
        p.shutdown_time = slot.shutdownTime;
    }
    CountRequests(
        items, filled, [](const kiv::TDMProfDatamodel& p) { return int64_t{p.id}; },
        [](const kiv::TRequestInspecting& r, int64_t& k) {
            k = static_cast<uint32_t>(r.datamodel);
            return true;
        });
    return filled;
}

// The history is searched only when no live datamodel has the id. An id found in neither gives 0.
int32_t DatamodelProfiles::EnumDatasourceProfiles(int32_t datamodelId, kiv::TDMProfDatasource* items, int32_t count) {
    if (!items || count <= 0) return 0;
    int32_t filled = 0;
    bool found = false;
    for (Datamodel* datamodel : DatamodelTree::Live()) {
        if (datamodel->GetId() != datamodelId) continue;
        found = true;
        AppendLiveSources(*datamodel, items, count, filled);
        break;
    }
    if (!found) {
        for (const Slot& slot : TheHistory().slots) {
            // The test for 0 keeps a query for id 0 from matching an unused slot.
            if (slot.id == 0 || slot.id != datamodelId) continue;
            for (const SourceEntry& e : slot.sources) {
                if (filled >= count) break;
                items[filled++] = {e.uid, e.orgUid, e.node, 0, 0, e.accessCount, 0};
            }
            break;
        }
    }
    CountRequests(
        items, filled, [](const kiv::TDMProfDatasource& p) { return int64_t{p.uid}; },
        [datamodelId](const kiv::TRequestInspecting& r, int64_t& k) {
            k = r.datasource;
            // Source uids can repeat between datamodels, so the uid counts only together with the
            // datamodel's id.
            return r.datamodel == datamodelId;
        });
    return filled;
}

void DatamodelProfiles::ClearProfileHistory() {
    History& history = TheHistory();
    // A fresh Slot has id 0 and therefore reads as unused.
    for (Slot& slot : history.slots) slot = Slot{};
    history.next = 0;
}

// Has to run while the datamodel still holds its sources, because their numbers are copied from
// the live list.
void DatamodelProfiles::RecordProfile(Datamodel& datamodel, double shutdownTime) {
    History& history = TheHistory();
    Slot& slot = history.slots[history.next];
    slot.id = datamodel.GetId();
    slot.node = datamodel.OwnerNodeId();
    slot.description = std::string(datamodel.Description().View());
    slot.creationTime = datamodel.CreationTime();
    slot.shutdownTime = shutdownTime;
    // The slot may hold an older datamodel's sources, and the loop below appends.
    slot.sources.clear();
    for (const auto& source : datamodel.DataSources()) slot.sources.push_back(EntryOf(*source));
    history.next = (history.next + 1) % history.slots.size();
}

void DatamodelProfiles::AppendDebugText(Datamodel& datamodel, adt::StringBuilder& text) {
    text.Append("Datamodel(id:").AppendInt(datamodel.GetId());
    text.Append(",owner_node_id:").AppendDouble(datamodel.OwnerNodeId());
    text.Append(",description:").Append(datamodel.Description()).Append(")\r\n");
    for (const auto& source : datamodel.StaticDataSources()) source->AppendDebugText(text, 1);
    // Of the placed sources just the first is asked; what is printed beneath it is up to its own
    // AppendDebugText.
    if (!datamodel.DataSources().empty()) datamodel.DataSources().front()->AppendDebugText(text, 1);
}

void DatamodelProfiles::AppendAllDebugText(adt::StringBuilder& text) {
    for (Datamodel* datamodel : DatamodelTree::Live()) AppendDebugText(*datamodel, text);
}

// Adds no line break, so the text can stand inside a longer message.
void DatamodelProfiles::AppendIdentity(Datamodel& datamodel, adt::StringBuilder& text) {
    text.Append(datamodel.Description()).Append(" id ").AppendInt(datamodel.GetId());
    text.Append(" форма ").AppendDouble(datamodel.OwnerNodeId());
}

}  // namespace kivnet
