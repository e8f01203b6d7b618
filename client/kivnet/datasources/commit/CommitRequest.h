// A commit: request 32, whose body lists the changes of modification records table by table, one
// section per database, and whose reply gives the values the server set for each record (by its
// change number). A datamodel's commit groups its requests per database (FindCommitRequest); a
// table writer makes one request of its own, without the owner and audit-event head.
//
// The body is built on the caller's thread and prepared once before the request is sent; the reply
// chunks are read on the receiving thread while the caller waits; the caller takes the results
// after the wait.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/commit/CommitValues.h"
#include "kivnet/requests/Request.h"

namespace kivnet {

class Modification;

// What the server set for one record: per field, its 8-byte value or its text.
struct ServerModification {
    struct Value {
        int32_t fieldId = 0;
        double number = 0;
        std::string text;
        bool isText = false;
    };
    int32_t changeNo = 0;
    std::vector<Value> values;
};
using ServerModifications = std::unordered_map<int32_t, std::unique_ptr<ServerModification>>;

// The facts of the datamodel a commit request carries.
struct CommitOrigin {
    uint32_t agentVersion = 0;
    CommitRows* rows = nullptr;
    int32_t datamodelId = 0;
    double ownerNodeId = 0;
    int64_t ownerContentStamp = 0;
    double auditEventId = 0;
};

class CommitRequest final : public Request {
public:
    static constexpr uint32_t kCommand = 32;

    // A table writer's commit: no head. The database and agent session are the caller's to set.
    CommitRequest(uint32_t agentVersion, CommitRows* rows);
    // A datamodel's commit on the database and agent session (-1: none): the head 29, 28 and the
    // datamodel's fields.
    CommitRequest(const CommitOrigin& origin, double databaseId, int32_t agentSession);
    ~CommitRequest() override;

    // The record's items in the section of the database; its change number joins the request's.
    // Raises adt::DetailedException for a value the commit refuses (the items written before stay).
    void AddModification(double databaseId, const Modification& record);
    // Joins the sections into the body; again it changes nothing.
    void PrepareBody() override;
    // One reply part: 38 a new record, 39 a field of the current one, 40 its number, 41 its text.
    // A malformed part fails this request with the reader's text; what was read stays.
    void ProcessChunck(const void* data, uint32_t size) override;

    // The change numbers into committed (duplicates ignored), then TakeServerModifications.
    void CollectCommitted(std::unordered_set<int32_t>& committed, ServerModifications& results);
    // The reply's records move into results (a later one of the same number replaces it).
    void TakeServerModifications(ServerModifications& results);

    bool HasChanges() const noexcept { return !changeNumbers_.empty(); }
    const std::vector<int32_t>& ChangeNumbers() const noexcept { return changeNumbers_; }
    const adt::MemoryBuffer& BodyBuffer() const noexcept { return body_; }
    const std::vector<std::unique_ptr<ServerModification>>& Received() const noexcept { return received_; }

private:
    struct Section {
        double databaseId;
        adt::MemoryBuffer bytes;
        adt::TaggedBufferWriter writer{bytes};
    };

    Section& SectionOf(double databaseId);
    void WriteCommonItems(adt::TaggedWriter& out, const Modification& record, double tableId);
    void WriteKindItems(adt::TaggedWriter& out, const Modification& record);

    CommitValueContext values_;
    adt::MemoryBuffer body_;
    std::vector<std::unique_ptr<Section>> sections_;
    double lastTableId_ = 0;
    adt::String lastDeleteText_;
    std::vector<int32_t> changeNumbers_;
    std::vector<std::unique_ptr<ServerModification>> received_;
    bool prepared_ = false;
};

// The commit requests of one database node, in creation order.
using CommitRequestPtr = std::unique_ptr<CommitRequest, RequestDestroyer>;
struct DatabaseCommitRequests {
    double databaseId = 0;
    std::vector<CommitRequestPtr> requests;
};

// The group of the database (from 5.2.708 on the first group, whatever its database), then its
// request of the agent session and database, made at the ends when missing. The reference stays
// valid as long as the groups do.
CommitRequest& FindCommitRequest(std::vector<DatabaseCommitRequests>& groups, const CommitOrigin& origin,
                                 double databaseId, int32_t agentSession);

}  // namespace kivnet
