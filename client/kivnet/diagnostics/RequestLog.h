// The request log: which datamodel, data source and table made the client talk to the server,
// how often, for how long and how many records came back. While it is active every finished
// request adds its duration to its datamodel, data source and table; the rowset code adds loaded
// records and row reads. A datamodel's block is written when it closes, the whole summary with
// totals when the log is switched off; in detailed mode each request's line is written as well.
// The files are ".request.log" and ".parameters.log" beside the library log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {

// What a request (or the rowset code) says about where it comes from.
struct RequestLogContext {
    int32_t datamodel = 0;
    int32_t datasource = 0;
    int32_t uid = 0;
    double table = 0;
};

// What the log keeps of a data source and of a datamodel.
struct DatasourceFacts {
    int32_t uid = 0;
    int32_t orgUid = 0;
    double basedTableId = 0;
};
struct DatamodelFacts {
    int32_t id = 0;
    double ownerNodeId = 0;
    std::string description;
    std::vector<DatasourceFacts> sources;  // in the datamodel's order
};

// Lists the live datamodels in the order of the process-wide datamodel list; set by the datamodel
// code. Activating the log registers what it lists.
using LiveDatamodelLister = void (*)(std::vector<DatamodelFacts>& out);
void SetLiveDatamodelLister(LiveDatamodelLister lister) noexcept;

class RequestLog {
public:
    RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog();

    void Activate(bool detailed);
    void Deactivate();
    bool Active();
    bool DetailedActive();

    // A datamodel was made: its entry (made when missing) while the log is active; false when
    // inactive.
    bool AddDatamodel(const DatamodelFacts& datamodel);
    // A data source of a registered datamodel; one already there is kept.
    void AddDatasource(int32_t datamodelId, const DatasourceFacts& source);
    // A finished request: its duration to the totals and to its entries; the line in detailed mode.
    void AddLog(const RequestLogContext& context, uint32_t duration, const char* line);
    void AddLoadedRecords(const RequestLogContext& context, int32_t count);
    void AddAccessLog(const RequestLogContext& context);
    // A datamodel closed: its block is written and its entry dropped.
    void RemoveDatamodel(int32_t datamodelId);
    // Writes the whole summary and restarts the counts.
    void Flush();

    int32_t TotalCount();
    uint32_t TotalTime();

private:
    struct Source;
    struct Model;
    struct Table;

    Model* FindModel(int32_t id);
    Source* FindSource(Model& model, const RequestLogContext& context);
    Table& TableEntry(double id);
    void AddDatamodelLocked(const DatamodelFacts& datamodel);
    void AddDatasourceLocked(Model& model, const DatasourceFacts& source);
    void BuildSummary(const Model& model, adt::StringBuilder& text);
    void FlushLocked();
    void ResetLocked();

    adt::NamedMutex lock_{"RequestLog"};
    bool active_ = false;
    bool detailed_ = false;
    std::vector<std::unique_ptr<Model>> models_;
    std::vector<std::unique_ptr<Table>> tables_;
    adt::StringBuilder pending_;
    int32_t totalCount_ = 0;
    uint32_t totalTime_ = 0;
};

RequestLog& TheRequestLog();

// Append the zero-terminated text to ".request.log" or ".parameters.log".
void WriteRequestLog(const char* text);
void WriteParametersLog(const char* text);
// The session's switch: the searches and server-side tables write the values of their parameters,
// in clear, to the parameters log. Off until the host switches it on.
bool ParametersLogEnabled() noexcept;
void SetParametersLogEnabled(bool on) noexcept;

}  // namespace kivnet
