#include "kivnet/diagnostics/RequestLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/diagnostics/DiagnosticFiles.h"
#include "kivnet/requests/DurationText.h"

namespace kivnet {

struct RequestLog::Source {
    int32_t count = 0;
    uint32_t time = 0;
    int32_t loaded = 0;
    int32_t uid = 0;
    int32_t orgUid = 0;
    double table = 0;
    int32_t access = 0;
};

struct RequestLog::Model {
    int32_t count = 0;
    uint32_t time = 0;
    int32_t loaded = 0;
    int32_t id = 0;
    double nodeId = 0;
    std::string description;
    std::vector<std::unique_ptr<Source>> sources;

    Source* Find(int32_t uid) const {
        for (const auto& s : sources)
            if (s->uid == uid) return s.get();
        return nullptr;
    }
};

struct RequestLog::Table {
    int32_t count = 0;
    uint32_t time = 0;
    int32_t loaded = 0;
    double id = 0;
    int32_t access = 0;
};

namespace {

std::atomic<LiveDatamodelLister> g_lister{nullptr};

void AppendCountAndTime(adt::StringBuilder& text, int32_t count, uint32_t time) {
    text.Append("\r\n\t Request count: ").AppendInt(count);
    text.Append("\r\n\t Request time: ");
    AppendDurationText(text, time);
}

}  // namespace

void SetLiveDatamodelLister(LiveDatamodelLister lister) noexcept { g_lister.store(lister); }

RequestLog::RequestLog() = default;
RequestLog::~RequestLog() = default;

void RequestLog::Activate(bool detailed) {
    {
        adt::MutexLock lock(lock_, "RequestLog::Activate 1");
        if (active_) {
            detailed_ = detailed;
            return;
        }
    }
    {
        adt::MutexLock lock(lock_, "RequestLog::Activate 2");
        if (active_) {
            detailed_ = detailed;
            return;
        }
        models_.clear();
        tables_.clear();
        pending_.Clear();
        WriteRequestLog("\r\n ********** Log Started **************\r\n");
        adt::DateTimeParts t;
        adt::DecodeDateTime(DiagnosticLocalTime(), t);
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d:%04d ", t.day, t.month, t.year, t.hour,
                      t.minute, t.second, t.milliseconds);
        WriteRequestLog(stamp);
        active_ = true;
        detailed_ = detailed;
    }
    std::vector<DatamodelFacts> live;
    if (LiveDatamodelLister lister = g_lister.load()) lister(live);
    adt::MutexLock lock(lock_, "RequestLog::BuildSummary");
    for (const DatamodelFacts& model : live) AddDatamodelLocked(model);
}

void RequestLog::Deactivate() {
    adt::MutexLock lock(lock_, "RequestLog::Deactivate");
    FlushLocked();
    active_ = false;
}

bool RequestLog::Active() {
    adt::MutexLock lock(lock_, "RequestLog::Active");
    return active_;
}

bool RequestLog::DetailedActive() {
    adt::MutexLock lock(lock_, "RequestLog::DetailedActive");
    return active_ && detailed_;
}

RequestLog::Model* RequestLog::FindModel(int32_t id) {
    for (auto& model : models_)
        if (model->id == id) return model.get();
    return nullptr;
}

RequestLog::Source* RequestLog::FindSource(Model& model, const RequestLogContext& context) {
    return model.Find(context.uid != 0 ? context.uid : context.datasource);
}

RequestLog::Table& RequestLog::TableEntry(double id) {
    for (const auto& table : tables_)
        if (table->id == id) return *table;
    tables_.push_back(std::make_unique<Table>());
    tables_.back()->id = id;
    return *tables_.back();
}

void RequestLog::AddDatamodelLocked(const DatamodelFacts& datamodel) {
    Model* model = FindModel(datamodel.id);
    if (!model) {
        models_.push_back(std::make_unique<Model>());
        model = models_.back().get();
        model->id = datamodel.id;
        model->nodeId = datamodel.ownerNodeId;
        model->description = datamodel.description;
    }
    for (const DatasourceFacts& source : datamodel.sources) AddDatasourceLocked(*model, source);
}

void RequestLog::AddDatasourceLocked(Model& model, const DatasourceFacts& source) {
    if (model.Find(source.uid)) return;
    model.sources.push_back(std::make_unique<Source>());
    Source& entry = *model.sources.back();
    entry.uid = source.uid;
    entry.orgUid = source.orgUid;
    entry.table = source.basedTableId;
}

bool RequestLog::AddDatamodel(const DatamodelFacts& datamodel) {
    adt::MutexLock lock(lock_, "RequestLog::AddDatamodel");
    if (!active_) return false;
    AddDatamodelLocked(datamodel);
    return true;
}

void RequestLog::AddDatasource(int32_t datamodelId, const DatasourceFacts& source) {
    adt::MutexLock lock(lock_, "RequestLog::AddDatasource");
    if (!active_) return;
    if (Model* model = FindModel(datamodelId)) AddDatasourceLocked(*model, source);
}

void RequestLog::AddLog(const RequestLogContext& context, uint32_t duration, const char* line) {
    if (!Active()) return;
    adt::MutexLock lock(lock_, "RequestLog::AddLog");
    if (detailed_) {
        pending_.Append("\r\n");
        if (line) pending_.Append(line);
    }
    ++totalCount_;
    totalTime_ += duration;
    if (context.datamodel != 0) {
        if (Model* model = FindModel(context.datamodel)) {
            ++model->count;
            model->time += duration;
            if (context.datasource != 0)
                if (Source* source = FindSource(*model, context)) {
                    ++source->count;
                    source->time += duration;
                }
        }
    }
    if (context.table != 0) {
        Table& table = TableEntry(context.table);
        ++table.count;
        table.time += duration;
    }
}

void RequestLog::AddLoadedRecords(const RequestLogContext& context, int32_t count) {
    adt::MutexLock lock(lock_, "RequestLog::AddLoadedRecords");
    if (!active_) return;
    if (context.datamodel != 0)
        if (Model* model = FindModel(context.datamodel)) {
            model->loaded += count;
            if (context.datasource != 0)
                if (Source* source = FindSource(*model, context)) {
                    ++source->access;
                    source->loaded += count;
                }
        }
    if (context.table != 0) {
        Table& table = TableEntry(context.table);
        ++table.access;
        table.loaded += count;
    }
}

void RequestLog::AddAccessLog(const RequestLogContext& context) {
    adt::MutexLock lock(lock_, "RequestLog::AddAccessLog");
    if (!active_) return;
    if (context.datamodel != 0 && context.datasource != 0)
        if (Model* model = FindModel(context.datamodel))
            if (Source* source = FindSource(*model, context)) ++source->access;
    if (context.table != 0) ++TableEntry(context.table).access;
}

void RequestLog::RemoveDatamodel(int32_t datamodelId) {
    adt::MutexLock lock(lock_, "RequestLog::RemoveDatamodel");
    if (!active_) return;
    const auto it = std::find_if(models_.begin(), models_.end(), [&](const auto& m) { return m->id == datamodelId; });
    if (it == models_.end()) return;
    BuildSummary(**it, pending_);
    WriteRequestLog(pending_.c_str());
    pending_.Clear();
    models_.erase(it);
}

void RequestLog::BuildSummary(const Model& model, adt::StringBuilder& text) {
    if (model.count == 0) return;
    text.Append("\r\n\r\n**************");
    text.Append("\r\nDatamodel id: ").AppendInt(model.id).Append(" node_id: ").AppendDouble(model.nodeId);
    text.Append(" description: ").Append(model.description.c_str());
    AppendCountAndTime(text, model.count, model.time);
    text.Append("\r\n\t Loaded records: ").AppendInt(model.loaded);
    std::vector<const Source*> sources;
    for (const auto& s : model.sources) sources.push_back(s.get());
    std::stable_sort(sources.begin(), sources.end(),
                     [](const Source* a, const Source* b) { return a->time > b->time; });
    for (const Source* s : sources) {
        if (s->count == 0 && s->access == 0 && s->loaded == 0) continue;
        text.Append("\r\n Datasource id: ").AppendInt(s->uid).Append("(").AppendInt(s->orgUid).Append(") table_id: ");
        text.AppendDouble(s->table).Append("\t");
        AppendDurationText(text, s->time);
        text.Append(" ").AppendInt(s->count).Append(" ").AppendInt(s->access);
        AppendCountAndTime(text, s->count, s->time);
        text.Append("\r\n\t Access count: ").AppendInt(s->access);
        text.Append("\r\n\t Loaded records: ").AppendInt(s->loaded);
    }
    text.Append("\r\n");
}

void RequestLog::Flush() {
    adt::MutexLock lock(lock_, "RequestLog::Flush");
    FlushLocked();
}

void RequestLog::FlushLocked() {
    if (!active_) return;
    for (const auto& model : models_) BuildSummary(*model, pending_);
    pending_.Append("\r\n\r\n**********************************");
    for (const auto& t : tables_) {
        if (t->count == 0 && t->access == 0 && t->loaded == 0) continue;
        pending_.Append("\r\nTable id: ").AppendDouble(t->id);
        AppendCountAndTime(pending_, t->count, t->time);
        pending_.Append("\r\n\t Access count: ").AppendInt(t->access);
        pending_.Append("\r\n\t Loaded records: ").AppendInt(t->loaded);
    }
    pending_.Append("\r\n\r\n*** Total ***");
    AppendCountAndTime(pending_, totalCount_, totalTime_);
    WriteRequestLog(pending_.c_str());
    ResetLocked();
}

void RequestLog::ResetLocked() {
    for (auto& model : models_) {
        model->count = 0;
        model->time = 0;
        for (auto& source : model->sources) {
            source->count = 0;
            source->time = 0;
            source->access = 0;
        }
    }
    tables_.clear();
    pending_.Clear();
}

int32_t RequestLog::TotalCount() {
    adt::MutexLock lock(lock_, "RequestLog::Total");
    return totalCount_;
}

uint32_t RequestLog::TotalTime() {
    adt::MutexLock lock(lock_, "RequestLog::Total");
    return totalTime_;
}

RequestLog& TheRequestLog() {
    static RequestLog& log = *new RequestLog;
    return log;
}

namespace {

void WriteSuffixed(const char* suffix, const char* text) {
    adt::StringBuilder name;
    DiagnosticFileName(suffix, name);
    AppendToFile(name.c_str(), text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

}  // namespace

void WriteRequestLog(const char* text) { WriteSuffixed(".request.log", text); }
void WriteParametersLog(const char* text) { WriteSuffixed(".parameters.log", text); }

namespace {
std::atomic<bool> g_parametersLog{false};
}  // namespace

bool ParametersLogEnabled() noexcept { return g_parametersLog.load(std::memory_order_relaxed); }
void SetParametersLogEnabled(bool on) noexcept { g_parametersLog.store(on, std::memory_order_relaxed); }

}  // namespace kivnet
