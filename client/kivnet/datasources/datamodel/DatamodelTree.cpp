/*
 * Keeps the process-wide bookkeeping of datamodels in one state block, made on first use: the id
 * counter, the live and delayed lists and the ids that have statistics. The accessors hand out
 * references into that block, so an iterator taken from them does not outlast a later add or
 * remove. Freeing the delayed datamodels first empties the queue of finished requests, since that
 * is what lets a datamodel report that it has no running requests left.
 */
#include "kivnet/datasources/datamodel/DatamodelTree.h"

#include <algorithm>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/RequestQueue.h"

namespace kivnet {
namespace {

struct ProcessState {
    int32_t counter = 0;
    std::vector<Datamodel*> live;
    std::vector<int32_t> statistics;
    std::vector<Datamodel*> delayed;
};

ProcessState& State() noexcept {
    static ProcessState state;
    return state;
}

}  // namespace

int32_t DatamodelTree::NextId() noexcept { return ++State().counter; }

void DatamodelTree::AddLive(Datamodel* datamodel) {
    ProcessState& s = State();
    s.live.push_back(datamodel);
    if (std::find(s.statistics.begin(), s.statistics.end(), datamodel->GetId()) == s.statistics.end())
        s.statistics.push_back(datamodel->GetId());
}

void DatamodelTree::RemoveLive(Datamodel* datamodel) noexcept {
    ProcessState& s = State();
    std::erase(s.live, datamodel);
    std::erase(s.statistics, datamodel->GetId());
}

const std::vector<Datamodel*>& DatamodelTree::Live() noexcept { return State().live; }

const std::vector<int32_t>& DatamodelTree::StatisticItems() noexcept { return State().statistics; }

std::vector<Datamodel*>& DatamodelTree::Delayed() noexcept { return State().delayed; }

void DatamodelTree::FreeDelayedDatamodels() {
    std::vector<Datamodel*>& delayed = State().delayed;
    // Finished requests unregister as they are freed.
    FinishedQueue().FreeAll();
    std::vector<Datamodel*> ended;
    // Walking down from the end keeps the indexes still to be visited valid after an erase.
    for (size_t i = delayed.size(); i-- > 0;) {
        if (delayed[i]->HasRuningRequests()) continue;
        ended.push_back(delayed[i]);
        delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Deletion waits until the list is fully walked, so no destructor runs while it is being
    // indexed.
    for (Datamodel* datamodel : ended) {
        adt::LogWrite(adt::kLogInfo, "delayed free Datamodel");
        delete datamodel;
    }
}

}  // namespace kivnet
