/*
 * Builds the tagged body of a commit and reads its reply. FindCommitRequest picks or makes the
 * request for a database and agent session, AddModification turns each record into items in that
 * database's section, and PrepareBody joins the sections behind the head. ProcessChunck gathers
 * the values the server returns, and CollectCommitted hands them over by change number. The stream
 * has a memory: the table id and the delete text are written when they change, so records must be
 * added in the order the server is to apply them, and before PrepareBody.
 */
#include "kivnet/datasources/commit/CommitRequest.h"

#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/commit/Modifications.h"

namespace kivnet {
namespace {

enum CommitTag : uint8_t {
    kRowIdTag = 1,
    kNewRowIdTag = 2,
    kDeleteRowIdTag = 3,
    kTableTag = 5,
    kLinkTag = 6,
    kLinkKind6Tag = 7,
    kReferenceValueTag = 12,
    kCopyRowIdTag = 16,
    kCopySourceTag = 17,
    kCloneTag = 18,
    kParentLinkTag = 19,
    kReferenceFieldTag = 20,
    kChangedKeyTag = 23,
    kAuditEventTag = 28,
    kOwnerTag = 29,
    kRecordOwnerTag = 30,
    kRecordSourceTag = 31,
    kDeleteKeyTag = 33,
    kDeleteTextTag = 36,
    kChangeNoTag = 38,
    kSilentTag = 42,
    kDatabaseTag = 55,
    kSectionsTag = 56,
    // These two repeat the numbers of the row id tags above; they are used inside the nested
    // stream of tag 18, where they cannot be confused with them.
    kCloneLinkTag = 1,
    kCloneTextTag = 2,
};

// Tags of the reply, a numbering apart from the body's, though 38 carries a change number in both.
enum ReplyTag : uint8_t { kReplyRecord = 38, kReplyField = 39, kReplyNumber = 40, kReplyText = 41 };

// Little-endian pieces of a fixed item.
class Fixed {
public:
    Fixed& D(double v) { return Put(&v, 8); }
    Fixed& I(int32_t v) { return Put(&v, 4); }
    void To(adt::TaggedWriter& out, uint8_t tag) const { out.WriteTag(tag, bytes_, size_); }

private:
    Fixed& Put(const void* v, uint32_t n) {
        std::memcpy(bytes_ + size_, v, n);
        size_ += n;
        return *this;
    }
    // Room for the largest item built here, four doubles and an int (36 bytes). Put does not test
    // the bound, so a longer item needs a larger array.
    uint8_t bytes_[40] = {};
    uint32_t size_ = 0;
};

void WriteId(adt::TaggedWriter& out, uint8_t tag, double id) { out.WriteTag(tag, &id, 8); }

// A key change whose row the rows cache no longer holds: the commit is refused rather than sent
// without the change.
[[noreturn]] void FailKeyChangeWithoutRow(const ChangePriKeyModification& change) {
    adt::StringBuilder message;
    message.Append("Смена ключа записи ").AppendDoubleText(change.previous_row_id).Append(" на ");
    message.AppendDoubleText(change.row_id).Append(" не может быть сохранена: запись не загружена");
    adt::StringBuilder detail;
    detail.Append("[ид таблицы: ").AppendDoubleText(change.table_id).Append(", форма: ").AppendDoubleText(change.owner_id);
    detail.Append(", источник: ").AppendInt(change.source_uid).Append("]");
    throw adt::DetailedException(message.c_str(), detail.c_str());
}

// The lengths are compared first, which keeps memcmp within both texts.
bool SameText(const adt::String& a, const adt::String& b) noexcept {
    return a.Length() == b.Length() && std::memcmp(a.c_str(), b.c_str(), a.Length()) == 0;
}

}  // namespace

CommitRequest::CommitRequest(uint32_t agentVersion, CommitRows* rows) : values_{agentVersion, rows} {
    SetCommand(kCommand);
}

CommitRequest::CommitRequest(const CommitOrigin& origin, double databaseId, int32_t agentSession)
    : CommitRequest(origin.agentVersion, origin.rows) {
    SetNodeId(databaseId);
    // A session of -1 becomes the largest unsigned value; FindCommitRequest casts the same way
    // when it compares.
    SetSessionId(static_cast<uint32_t>(agentSession));
    kiv::TExecutorContext context;
    context.table = databaseId;
    context.datamodel = origin.datamodelId;
    context.owner = origin.ownerNodeId;
    SetContext(context);
    SetOwnerContentStamp(origin.ownerContentStamp);
    // The head goes straight into the body, ahead of the sections that PrepareBody appends later.
    // The flush is needed because this writer ends with the constructor.
    adt::TaggedBufferWriter head(body_);
    WriteId(head, kOwnerTag, origin.ownerNodeId);
    WriteId(head, kAuditEventTag, origin.auditEventId);
    head.Flush();
}

CommitRequest::~CommitRequest() = default;

CommitRequest::Section& CommitRequest::SectionOf(double databaseId) {
    for (const auto& s : sections_)
        if (s->databaseId == databaseId) return *s;
    // Sections are held by pointer because each one's writer refers to the buffer beside it, so a
    // section must not move when the vector grows.
    auto made = std::make_unique<Section>();
    made->databaseId = databaseId;
    // A request to such an agent may carry several databases, so each section opens with its own
    // id. For older agents FindCommitRequest keeps a request to one database.
    if (values_.agentVersion >= kAgentAllInOneCommit) WriteId(made->writer, kDatabaseTag, databaseId);
    sections_.push_back(std::move(made));
    return *sections_.back();
}

void CommitRequest::AddModification(double databaseId, const Modification& record) {
    adt::TaggedWriter& out = SectionOf(databaseId).writer;
    double tableId = record.table_id;
    if (record.rows_cache && values_.rows) {
        const double keyedOwner = values_.rows->KeyedOwnerId(*record.rows_cache);
        // A cache with a keyed owner has its records sent under that owner's table id instead of
        // the record's own.
        if (keyedOwner != 0) tableId = keyedOwner;
    }
    // The record's items are complete or absent: a refused value leaves nothing of it.
    adt::MemoryTaggedWriter items;
    // WriteCommonItems moves these two on before the values are written. If a value is then
    // refused, its items are dropped, and without the restore the next record of the same table
    // would go out with no table item.
    const double lastTableId = lastTableId_;
    const adt::String lastDeleteText = lastDeleteText_;
    try {
        WriteCommonItems(items, record, tableId);
        WriteKindItems(items, record);
    } catch (...) {
        lastTableId_ = lastTableId;
        lastDeleteText_ = lastDeleteText;
        throw;
    }
    out.WriteData(items.Data(), items.Size());
    // Joined last, so a refused record is not reported as committed. A record whose row was not
    // found still joins, with its common items alone.
    changeNumbers_.push_back(record.change_no);
}

void CommitRequest::WriteCommonItems(adt::TaggedWriter& out, const Modification& record, double tableId) {
    WriteId(out, kRecordOwnerTag, record.owner_id);
    out.WriteInt(kRecordSourceTag, record.source_uid);
    // The table item holds for the records after it until another one is written.
    if (tableId != lastTableId_) {
        WriteId(out, kTableTag, tableId);
        lastTableId_ = tableId;
    }
    // The delete text stays in force in the same way, so an empty item must end it before a record
    // of another kind. Two deletes with the same text and then an edit give the text once,
    // nothing, and an empty item. A direct delete counts as another kind here.
    if (record.kind == kDeleteModification) {
        const adt::String& text = static_cast<const DeleteModification&>(record).text;
        if (!SameText(text, lastDeleteText_)) {
            out.WriteTag(kDeleteTextTag, text.c_str(), text.Length());
            lastDeleteText_ = text;
        }
    } else if (lastDeleteText_.Length() > 0) {
        out.WriteTag(kDeleteTextTag, nullptr, 0);
        lastDeleteText_ = adt::String();
    }
}

void CommitRequest::WriteKindItems(adt::TaggedWriter& out, const Modification& record) {
    RowsCache* cache = record.rows_cache;
    CommitRows* rows = values_.rows;
    const bool keyed = cache && rows && rows->KeyedOwnerId(*cache) != 0;
    auto writeChangeNo = [&] {
        // A record without a rows cache sends no change number.
        if (cache) out.WriteInt(kChangeNoTag, record.change_no);
    };
    // Without a cache or a rows source the result is empty: edits and appends then write nothing
    // more, while a key change raises an error.
    auto findRow = [&](double id) { return cache && rows ? rows->FindRow(*cache, id) : RowRef(); };
    auto writeKeyValues = [&](double id) {
        if (!keyed) return;
        if (RowRef row = findRow(id)) WriteCacheKeyValues(out, *row.Get(), rows->KeyFields(*cache), values_);
    };
    auto writeDelete = [&] {
        // Key bytes kept in the record take the place of the row id; the two are not sent
        // together.
        if (!record.key_data.empty()) {
            out.WriteTag(kDeleteKeyTag, record.key_data.data(), static_cast<uint32_t>(record.key_data.size()));
        } else {
            WriteId(out, kDeleteRowIdTag, record.row_id);
        }
    };
    // The cache holds a row under the key it has now; the body names it by the id it had when the
    // record was made, which is the server's id of the row at that point of the body (a later key
    // change of the same commit moves it on).
    const double cachedId = record.replacement_row_id > 0 ? record.replacement_row_id : record.row_id;
    switch (record.kind) {
        case kEditModification: {
            const RowRef row = findRow(cachedId);
            if (!row) return;
            const auto& edit = static_cast<const EditModification&>(record);
            writeKeyValues(cachedId);
            writeChangeNo();
            if (edit.field_state == 1) {
                const uint8_t silent = 1;
                out.WriteTag(kSilentTag, &silent, 1);
            }
            WriteId(out, kRowIdTag, record.row_id);
            WriteRowValues(out, *row.Get(), edit, true, true, RequiredCheck::kEdit, values_);
            return;
        }
        case kAppendModification: {
            const RowRef row = findRow(cachedId);
            if (!row) return;
            const auto& append = static_cast<const AppendModification&>(record);
            writeChangeNo();
            // Zero means a new row; otherwise the row is a copy, naming its source in tag 17, and
            // its values are written without the required check.
            if (append.source_row_id == 0) {
                WriteId(out, kNewRowIdTag, record.row_id);
                Fixed()
                    .D(append.parent_link_table_id)
                    .D(append.parent_link_row_id)
                    .I(append.parent_link_kind)
                    .To(out, kParentLinkTag);
                WriteRowValues(out, *row.Get(), append, false, false, RequiredCheck::kAppend, values_);
            } else {
                WriteId(out, kCopyRowIdTag, record.row_id);
                WriteId(out, kCopySourceTag, append.source_row_id);
                WriteRowValues(out, *row.Get(), append, false, false, RequiredCheck::kNone, values_);
            }
            // These kinds add an explicit link, parent first and the new row second. Copies get it
            // too, and it is the one item that names their parent, since tag 19 is written for new
            // rows alone.
            if (append.parent_link_kind >= 1 && append.parent_link_kind <= 4) {
                Fixed()
                    .D(append.parent_link_table_id)
                    .D(append.parent_link_row_id)
                    .D(record.table_id)
                    .D(record.row_id)
                    .I(append.parent_link_kind)
                    .To(out, kLinkTag);
            }
            return;
        }
        case kDeleteModification:
            writeKeyValues(record.row_id);
            writeDelete();
            return;
        case kDirectDeleteModification: writeDelete(); return;
        case kChangePriKeyModification: {
            // The cache already holds the row under the new key, so the lookup uses row_id and not
            // the previous id.
            const RowRef row = findRow(record.row_id);
            const auto& change = static_cast<const ChangePriKeyModification&>(record);
            // The row a key change names is the cache's as long as the change is; without it the
            // new key's values are unknown, and a commit without them would lose the change.
            if (!row) FailKeyChangeWithoutRow(change);
            writeChangeNo();
            WriteId(out, kRowIdTag, change.previous_row_id);
            WriteId(out, kChangedKeyTag, record.row_id);
            WriteRowValues(out, *row.Get(), change, false, true, RequiredCheck::kEdit, values_);
            // A found row implies that cache and rows are both set. Each referring field gets tag
            // 20, then the new id and the old one: a change from 7 to 9 sends 1=7, 23=9 and, after
            // the row's values, 12=9 and 12=7 for every reference.
            for (const auto& [referringTable, field] : rows->KeyReferences(*cache)) {
                Fixed().D(referringTable).I(field).I(2).To(out, kReferenceFieldTag);
                WriteId(out, kReferenceValueTag, record.row_id);
                WriteId(out, kReferenceValueTag, change.previous_row_id);
            }
            return;
        }
        case kCloneElementsModification: {
            const auto& clone = static_cast<const CloneElemetsModification&>(record);
            // Built as a stream of its own, since its tags 1 and 2 would read as row ids among the
            // outer items.
            adt::MemoryTaggedWriter nested;
            Fixed()
                .D(clone.source_table_id)
                .D(clone.source_row_id)
                .D(record.table_id)
                .D(record.row_id)
                .I(0)
                .To(nested, kCloneLinkTag);
            if (clone.text.Length() > 0) nested.WriteTag(kCloneTextTag, clone.text.c_str(), clone.text.Length());
            out.WriteNested(kCloneTag, nested);
            return;
        }
        case kLinkRowModification:
        // Both kinds use the same record type and the same 36 bytes; the tag alone tells them
        // apart.
        case kLinkRowKind6Modification: {
            const auto& link = static_cast<const LinkRowModification&>(record);
            Fixed()
                .D(record.table_id)
                .D(record.row_id)
                .D(link.linked_table_id)
                .D(link.linked_row_id)
                .I(2)
                .To(out, record.kind == kLinkRowModification ? kLinkTag : kLinkKind6Tag);
            return;
        }
        case kLinkElementRowModification: {
            const auto& link = static_cast<const LinkElementRowModification&>(record);
            // Shares tag 6 with the plain row link; the closing 1 in place of 2 tells them apart.
            Fixed()
                .D(record.table_id)
                .D(record.row_id)
                .D(link.linked_table_id)
                .D(link.linked_row_id)
                .I(1)
                .To(out, kLinkTag);
            return;
        }
        case kDirectAppendModification: {
            const auto& direct = static_cast<const DirectModification&>(record);
            // An append without values leaves just the common items, whereas the direct edit below
            // still names its row.
            if (direct.values.empty()) return;
            WriteId(out, kNewRowIdTag, record.row_id);
            // The parent item has the same layout as for an append from the cache, here with zeros
            // for no parent.
            Fixed().D(0).D(0).I(0).To(out, kParentLinkTag);
            WriteDirectValues(out, direct.values, values_.agentVersion);
            return;
        }
        case kDirectEditModification: {
            const auto& direct = static_cast<const DirectModification&>(record);
            WriteId(out, kRowIdTag, record.row_id);
            WriteDirectValues(out, direct.values, values_.agentVersion);
            return;
        }
        default: return;
    }
}

void CommitRequest::PrepareBody() {
    // The joining happens once, but SetBody runs on every call and is given the same bytes. A
    // record added after the first call would open a section that never reaches the body.
    if (!prepared_) {
        prepared_ = true;
        // The empty marker stands after the head and before the first section; a body with a
        // single section goes without it.
        if (sections_.size() >= 2) {
            adt::TaggedBufferWriter head(body_);
            head.WriteTag(kSectionsTag, nullptr, 0);
            head.Flush();
        }
        for (const auto& s : sections_) {
            // The writer stages its items, so its buffer is complete only after the flush.
            s->writer.Flush();
            body_.Append(s->bytes.Data(), s->bytes.Size());
        }
        sections_.clear();
    }
    SetBody(body_.Data(), body_.Size());
}

void CommitRequest::ProcessChunck(const void* data, uint32_t size) {
    AddReceivedBytes(size);
    adt::MemoryBuffer chunk;
    chunk.Assign(data, size);
    adt::TaggedBufferReader reader(chunk);
    // Both pointers start empty with each chunk, so a field is attached only to a record begun in
    // the same chunk.
    ServerModification* current = nullptr;
    ServerModification::Value* value = nullptr;
    try {
        while (const uint8_t tag = reader.NextTag()) {
            switch (tag) {
                case kReplyRecord: {
                    auto made = std::make_unique<ServerModification>();
                    made->changeNo = reader.ReadInt(kReplyRecord);
                    current = made.get();
                    // Without this reset, a number arriving before the new record's first field
                    // would overwrite the last field of the record before it.
                    value = nullptr;
                    received_.push_back(std::move(made));
                    break;
                }
                case kReplyField: {
                    const int32_t fieldId = reader.ReadInt(kReplyField);
                    // The id has been read by now, so the reader is past the item even though a
                    // field without a record is dropped.
                    if (!current) break;
                    current->values.push_back({fieldId, 0, {}, false});
                    // Taken anew after each push_back, which may move the earlier values.
                    value = &current->values.back();
                    break;
                }
                case kReplyNumber: {
                    double number = 0;
                    reader.ReadExpected(kReplyNumber, &number, 8);
                    if (value) {
                        value->number = number;
                        // The flag follows the item read last, so if a field gets both a number
                        // and a text, the later one counts.
                        value->isText = false;
                    }
                    break;
                }
                case kReplyText: {
                    adt::String text;
                    reader.ReadString(kReplyText, text);
                    if (value) {
                        value->text.assign(text.c_str(), text.Length());
                        value->isText = true;
                    }
                    break;
                }
                default: break;
            }
        }
    } catch (const adt::TaggedReaderException& e) {
        // The reply is this request's alone: the connection goes on with the others.
        SetError(e.what(), nullptr, nullptr);
    }
}

void CommitRequest::CollectCommitted(std::unordered_set<int32_t>& committed, ServerModifications& results) {
    // All the records added are reported, including those for which the reply holds no values.
    committed.insert(changeNumbers_.begin(), changeNumbers_.end());
    TakeServerModifications(results);
}

void CommitRequest::TakeServerModifications(ServerModifications& results) {
    for (auto& m : received_) {
        // Copied before the move, because the assignment's right side is evaluated first and would
        // leave m empty when the index is computed.
        const int32_t number = m->changeNo;
        results[number] = std::move(m);
    }
    // Drops the emptied pointers, so a second call adds nothing.
    received_.clear();
}

CommitRequest& FindCommitRequest(std::vector<DatabaseCommitRequests>& groups, const CommitOrigin& origin,
                                 double databaseId, int32_t agentSession) {
    const bool allInOne = origin.agentVersion >= kAgentAllInOneCommit;
    DatabaseCommitRequests* group = nullptr;
    // With such an agent the first group serves all databases. Records for databases 10 and 20 in
    // one session share the request made for 10, as two sections; an older agent gets two groups
    // with a request each.
    if (allInOne && !groups.empty()) group = &groups.front();
    for (size_t i = 0; !group && i < groups.size(); ++i)
        if (groups[i].databaseId == databaseId) group = &groups[i];
    if (!group) {
        groups.push_back({databaseId, {}});
        group = &groups.back();
    }
    for (const auto& request : group->requests) {
        // The session must match in both modes; the database is compared only when requests are
        // kept apart by it.
        if (request->SessionId() == static_cast<uint32_t>(agentSession) &&
            (allInOne || request->NodeId() == databaseId))
            return *request;
    }
    // The vector holds pointers, so later growth of the groups or requests does not move the
    // request the caller refers to.
    group->requests.push_back(CommitRequestPtr(new CommitRequest(origin, databaseId, agentSession)));
    return *group->requests.back();
}

}  // namespace kivnet
