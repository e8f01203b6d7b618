/*
 * Runs the transaction of a datamodel, whose open flag and modification list live at its
 * transaction holder, so datamodels sharing a holder share both. Commit first writes tracked files
 * back, then SendModifications groups the listed changes by database, executes the groups and
 * brings the caches in line with the results. Rollback drops the list and the cached changes. In
 * server mode changes travel in personal sessions and remain provisional until
 * EndServerTransaction sends command 51 or 52, after which ExitServerMode restores the shared
 * state. Errors reach the caller through the IError out parameter, exceptions included.
 */
#include "kivnet/datasources/datamodel/DatamodelTransaction.h"

#include <exception>
#include <memory>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"

namespace kivnet {
namespace {

constexpr const char* kNotStarted = "Транзакция не начата, изменения модели данных невозможно";
constexpr const char* kNoPhysicalTable =
    "Таблица из модели данных не ссылается на физическую таблицу, применение изменений невозможно";
constexpr const char* kBatches = "Пакетная обработка запросов пока не реализована.";

// The tree's cursor lists, when a source made them.
CachedCursorManager* Cursors(Datamodel& datamodel) { return datamodel.GetRootSharedData().cursors.get(); }

// Clears the marks left under the tree's transaction owner id; a tree without a cursor manager has
// none to clear.
void ResetModified(Datamodel& datamodel) {
    if (CachedCursorManager* cursors = Cursors(datamodel)) cursors->ResetModified(datamodel.GetTransactionOwnerId());
}

void ClearAllRowsCache(Datamodel& datamodel) {
    if (CachedCursorManager* cursors = Cursors(datamodel)) cursors->ClearAllRowsCache(false);
}

// An error already reported is kept, because it describes the first failure better than an
// exception that followed it.
void SetErrorOnce(kiv::IError** error, const std::exception& e) {
    if (error && *error) return;
    SetErrorFromException(error, e);
}

// The error of a failed group, with the groups before it named: their changes reached the server.
void NameCommittedGroups(kiv::IError** error, const std::vector<double>& committed) {
    if (!error || !*error || committed.empty()) return;
    adt::StringBuilder extra;
    extra.Append((*error)->GetExtraText() && *(*error)->GetExtraText() ? (*error)->GetExtraText() : "");
    if (extra.Length() > 0) extra.Append("\r\n");
    extra.Append("изменения уже зафиксированы в базах данных: ");
    for (size_t i = 0; i < committed.size(); ++i) {
        if (i) extra.Append(", ");
        extra.AppendDoubleText(committed[i]);
    }
    // The texts are copied before Release, since the pointers belong to the error object that is
    // about to go. The new error keeps message and detail and differs in the extra text.
    const std::string message = (*error)->GetMessage() ? (*error)->GetMessage() : "";
    const std::string detail = (*error)->GetDetailing() ? (*error)->GetDetailing() : "";
    (*error)->Release();
    *error = nullptr;
    SetErrorOut(error, message.c_str(), extra.c_str(), detail.c_str());
}

}  // namespace

// The flag is the holder's, so a child that shares its parent's transaction cannot open a second
// one beside it. The label goes into the error's extra text and tells which operation was refused.
bool DatamodelTransaction::StartTransactionState(Datamodel& datamodel, kiv::IError** error, const char* label) {
    Datamodel& holder = *datamodel.GetTransactionHolder();
    if (holder.transactionOpen_) {
        SetErrorOut(error, "Транзакция уже открыта", label, nullptr);
        return false;
    }
    holder.transactionOpen_ = true;
    return true;
}

// Real changes are looked up at the holder, while changed files and the server flags are read from
// the datamodel asked. With no open transaction the answer is false, whatever the marks say. In
// server mode changes already sent still count, since the list is empty by then but the server has
// yet to be told to keep them.
bool DatamodelTransaction::IsModified(Datamodel& datamodel) {
    Datamodel& holder = *datamodel.GetTransactionHolder();
    if (!holder.transactionOpen_) return false;
    if (holder.Modifications().HasRealChanges()) return true;
    if (datamodel.TrackedFiles().HasChangedTrackedFiles()) return true;
    return datamodel.serverTransactionStarted_ && datamodel.serverTransactionSent_;
}

void DatamodelTransaction::StartTransaction(Datamodel& datamodel, kiv::IError** error) {
    if (error) *error = nullptr;
    try {
        // A child whose holder already holds changes keeps the marks they left on the cursors.
        if (!datamodel.Parent() || !datamodel.Parent()->IsModified()) ResetModified(datamodel);
        StartTransactionState(datamodel, error, "Datamodel::StartTransaction");
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
    }
}

// Works in two passes: the first sorts the records into commit requests per database without
// sending anything, the second executes the groups in order and stops at the first failure. Only
// full success applies all records to the caches, empties the list and notifies the sources. The
// transaction flag is left to the callers, as server mode goes on after a send.
bool DatamodelTransaction::SendModifications(Datamodel& datamodel, kiv::IError** error) {
    Datamodel& holder = *datamodel.GetTransactionHolder();
    ModificationList& list = holder.Modifications();
    TransactionCaches* caches = datamodel.GetRootSharedData().caches;
    std::unordered_set<double> tables;
    std::vector<DatabaseCommitRequests> groups;
    CommitOrigin origin;
    origin.agentVersion = caches ? caches->AgentVersion() : 0;
    origin.rows = caches ? caches->Rows() : nullptr;
    origin.datamodelId = datamodel.GetId();
    origin.ownerNodeId = datamodel.OwnerNodeId();
    origin.ownerContentStamp = datamodel.OwnerContentStamp();
    origin.auditEventId = datamodel.auditEventId_;
    // Declared outside the try block, so the handler can still apply what is known to be committed
    // when an exception comes later.
    std::unordered_set<int32_t> committed;
    ServerModifications results;
    // Null applies all records, while an empty set applies none, so a failure before any confirmed
    // commit leaves the caches alone. Direct modifications have no rows cache and are skipped. A
    // record without a server result is applied with null in its place.
    auto apply = [&](const std::unordered_set<int32_t>* only) {
        if (!caches) return;
        for (const auto& record : list.Records()) {
            if (!record->rows_cache || (only && !only->count(record->change_no))) continue;
            const auto found = results.find(record->change_no);
            caches->ApplyCommitted(*record->rows_cache, *record, datamodel,
                                   found == results.end() ? nullptr : found->second.get());
        }
    };
    try {
        for (const auto& record : list.Records()) {
            double databaseId = 0;
            int32_t session = -1;
            if (!record->rows_cache) {
                const auto& direct = static_cast<const DirectModification&>(*record);
                databaseId = direct.database_id;
                session = direct.agent_session;
            } else {
                // Records of virtual or unchanged caches are not sent, yet they stay in the list,
                // and the final apply and Clear cover them as well.
                if (!caches || caches->IsVirtual(*record->rows_cache) || !caches->HasChanges(*record->rows_cache))
                    continue;
                caches->GetMetadataId(*record->rows_cache, databaseId, session);
            }
            tables.insert(record->table_id);
            // A session of -1, the starting value, passes; -2 and below are refused. This happens
            // before the first Execute, so the server has seen nothing and the list is still
            // whole.
            if (session < -1) {
                adt::StringBuilder extra;
                extra.Append("(table node: ").AppendDoubleText(record->table_id).Append(", database node: ");
                extra.AppendDoubleText(databaseId).Append(")");
                adt::LogWrite(adt::kLogError, std::string(kNoPhysicalTable) + extra.c_str());
                SetErrorOut(error, kNoPhysicalTable, record->rows_cache ? extra.c_str() : nullptr, nullptr);
                return false;
            }
            FindCommitRequest(groups, origin, databaseId, session).AddModification(databaseId, *record);
        }
        std::vector<double> committedGroups;
        for (DatabaseCommitRequests& group : groups) {
            // A group with several requests is refused as soon as one of them has changes, and
            // passed over when none has. Groups executed before it are named in the error.
            const bool batch = group.requests.size() > 1;
            if (batch) {
                for (const auto& request : group.requests) {
                    if (!request->HasChanges()) continue;
                    SetErrorOut(error, kBatches, nullptr, nullptr);
                    NameCommittedGroups(error, committedGroups);
                    apply(&committed);
                    list.RemoveByChangeNumbers(committed);
                    return false;
                }
                continue;
            }
            CommitRequest& request = *group.requests.front();
            // On failure the groups executed earlier are added to the error text, and records in
            // the committed set leave the list so that they are not sent again.
            if (!request.Execute(error, true)) {
                NameCommittedGroups(error, committedGroups);
                apply(&committed);
                list.RemoveByChangeNumbers(committed);
                return false;
            }
            // With one group its records are known committed at once; with several, a later
            // failure leaves the earlier groups' records in the list (their error names them).
            if (groups.size() == 1) {
                request.CollectCommitted(committed, results);
            } else {
                request.TakeServerModifications(results);
            }
            // Noted after a successful Execute only, so the error text never names the group that
            // failed.
            committedGroups.push_back(group.databaseId);
        }
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
        if (!committed.empty()) {
            apply(&committed);
            list.RemoveByChangeNumbers(committed);
        }
        return false;
    }
    // Order matters: the records are applied while the list still holds them, then the list is
    // emptied, and only then do the sources hear of the change.
    apply(nullptr);
    list.Clear();
    holder.NotifyDataSourcesChanged();
    if (caches) {
        caches->Committed(tables);
        caches->ClearDeletingRecords();
    }
    return true;
}

// Takes one of two courses. In server mode it sends what is pending, ends the server transaction
// and leaves the mode; otherwise it sends the list and closes the transaction. A failed send
// returns with the transaction still open, so the caller may correct the data or roll back.
void DatamodelTransaction::Commit(Datamodel& datamodel, kiv::IError** error) {
    if (error) *error = nullptr;
    try {
        // Must come before IsModified and the send, because the write-back changes rows, and those
        // changes have to be in this commit.
        datamodel.TrackedFiles().TransferTrackedFiles();
        Datamodel& holder = *datamodel.GetTransactionHolder();
        if (datamodel.IsServerTransaction()) {
            if (IsModified(datamodel)) {
                // In server mode this call only sends and does not come back to Commit, so there
                // is no endless recursion.
                CommitAndContinue(datamodel, error);
                if (error && *error) return;
            }
            const bool ended = EndServerTransaction(datamodel, true, error);
            ResetModified(datamodel);
            if (ended) {
                holder.transactionOpen_ = false;
                for (const auto& source : datamodel.DataSources()) source->Notify(4, 0);
            }
            ExitServerMode(datamodel);
            if (!ended) {
                // The server rolled its side back with the failed 51: what the transaction held is
                // gone, so it ends as a rollback instead of looking pending.
                ModificationList& list = holder.Modifications();
                TransactionCaches* caches = datamodel.GetRootSharedData().caches;
                // The caches are cleared together with the list; keeping either would show or
                // resend changes that the server no longer has.
                if (caches) caches->ClearAll(true);
                list.Clear();
                holder.transactionOpen_ = false;
                holder.RefreshDataSources(5);
                if (error && *error) {
                    const std::string message = (*error)->GetMessage() ? (*error)->GetMessage() : "";
                    const std::string detail = (*error)->GetDetailing() ? (*error)->GetDetailing() : "";
                    (*error)->Release();
                    *error = nullptr;
                    SetErrorOut(error, message.c_str(), "изменения серверной транзакции отменены", detail.c_str());
                }
            }
            return;
        }
        if (!holder.transactionOpen_) return SetErrorOut(error, kNotStarted, nullptr, nullptr);
        if (!SendModifications(datamodel, error)) return;
        ResetModified(datamodel);
        for (const auto& source : datamodel.DataSources()) source->ResetCursorsModifiedBy(holder.GetId());
        // Closed before the sources are notified, so a source that asks IsModified during Notify
        // gets false.
        holder.transactionOpen_ = false;
        for (const auto& source : datamodel.DataSources()) source->Notify(4, 0);
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
    }
}

// Needs an open transaction or server mode and otherwise reports that none was started. The marks
// on the cursors are reset and tracking ends before that check, so both happen even when the call
// ends in the error.
void DatamodelTransaction::Rollback(Datamodel& datamodel, kiv::IError** error) {
    if (error) *error = nullptr;
    try {
        Datamodel& holder = *datamodel.GetTransactionHolder();
        // Tracking ends first; edits still lying in the files are not written back.
        datamodel.TrackedFiles().Untrack();
        ResetModified(datamodel);
        // Read once up front, because ExitServerMode takes the datamodel out of server mode and
        // the choice of clearing further down still needs the answer.
        const bool serverMode = datamodel.IsServerTransaction();
        if (serverMode) {
            const bool ended = EndServerTransaction(datamodel, false, error);
            ExitServerMode(datamodel);
            if (!ended) return;
        } else if (!holder.transactionOpen_) {
            return SetErrorOut(error, kNotStarted, nullptr, nullptr);
        }
        ClearAllRowsCache(datamodel);
        // The flag counts on the datamodel or any ancestor. Where it is found, the rows of the
        // listed records are removed one by one instead of clearing all caches, which leaves the
        // other rows of the shared caches in place.
        bool ownTransaction = false;
        for (Datamodel* d = &datamodel; d; d = d->Parent())
            ownTransaction |= (d->Flags() & Datamodel::kOwnTransaction) != 0;
        ModificationList& list = holder.Modifications();
        if (TransactionCaches* caches = datamodel.GetRootSharedData().caches) {
            if (!ownTransaction) {
                caches->ClearAll(serverMode);
            } else {
                for (const auto& record : list.Records())
                    if (record->rows_cache) caches->RemoveRow(*record->rows_cache, *record);
            }
            list.Clear();
            holder.transactionOpen_ = false;
            // The list is empty and the flag down by now, so sources refreshing themselves no
            // longer meet the discarded changes.
            holder.RefreshDataSources(5);
            caches->ClearDeletingRecords();
            return;
        }
        list.Clear();
        holder.transactionOpen_ = false;
        holder.RefreshDataSources(5);
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
    }
}

// Outside server mode this is a commit followed by a new transaction, which is not started when
// the commit reports an error. In server mode it sends the changes and keeps the server
// transaction open.
void DatamodelTransaction::CommitAndContinue(Datamodel& datamodel, kiv::IError** error) {
    if (error) *error = nullptr;
    try {
        if (datamodel.IsServerTransaction()) {
            datamodel.TrackedFiles().TransferTrackedFiles();
            // Taken before the send, since SendModifications empties the list on success and
            // HasRealChanges would then answer false.
            datamodel.serverTransactionSent_ = datamodel.GetTransactionHolder()->Modifications().HasRealChanges();
            SendModifications(datamodel, error);
            return;
        }
        Commit(datamodel, error);
        if (error && *error) return;
        StartTransaction(datamodel, error);
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
    }
}

int32_t DatamodelTransaction::GetRowModificationState(Datamodel& datamodel, double tableId, double rowId) {
    return datamodel.GetTransactionHolder()->Modifications().RowState(tableId, rowId);
}

// Demands a datamodel without a parent, not yet in server mode and without changes. The caches
// switch to personal sessions last, after the flags are set and the old rows dropped.
void DatamodelTransaction::StartServerTransaction(Datamodel& datamodel, kiv::IError** error) {
    if (error) *error = nullptr;
    try {
        if (datamodel.Parent() || datamodel.IsServerTransaction())
            return SetErrorOut(error, "Модель данных не может работать в режиме персональной сессии", nullptr, nullptr);
        if (IsModified(datamodel))
            return SetErrorOut(error, "Транзакция уже начата", "HasModifications StartServerTransaction", nullptr);
        // An open transaction without changes is rolled back first; otherwise
        // StartTransactionState would refuse with the error that one is already open.
        if (datamodel.GetTransactionHolder()->transactionOpen_) {
            Rollback(datamodel, error);
            if (error && *error) return;
        }
        if (!StartTransactionState(datamodel, error, "StartServerTransaction")) return;
        ClearAllRowsCache(datamodel);
        datamodel.serverTransactionStarted_ = true;
        datamodel.serverTransactionSent_ = false;
        if (TransactionCaches* caches = datamodel.GetRootSharedData().caches)
            caches->SwitchToPersonalSessions(datamodel.GetId());
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
    }
}

// Answers -1 when the holder is not in server mode, when the tree records no server transaction
// holder, or when there are no caches; otherwise the caches look up the session by database and
// holder.
int32_t DatamodelTransaction::GetServerSessionId(Datamodel& datamodel, double databaseId) {
    if (!datamodel.GetTransactionHolder()->IsServerTransaction()) return -1;
    DatamodelSharedData& shared = datamodel.GetRootSharedData();
    if (shared.serverTransactionHolder == 0 || !shared.caches) return -1;
    return shared.caches->PersonalSession(databaseId, shared.serverTransactionHolder);
}

// Sends one request per ordinary cache, with the cache's version as the session id, and stops at
// the first that fails, so the entries after it get no command. Without caches there is nothing to
// end and the answer is true.
bool DatamodelTransaction::EndServerTransaction(Datamodel& datamodel, bool commit, kiv::IError** error) {
    try {
        TransactionCaches* caches = datamodel.GetRootSharedData().caches;
        if (!caches) return true;
        for (const auto& [metadataId, version] : caches->OrdinaryCaches()) {
            std::unique_ptr<Request, RequestDestroyer> request(new Request());
            request->SetCommand(commit ? 51 : 52);
            request->SetNodeId(metadataId);
            request->SetSessionId(static_cast<uint32_t>(version));
            kiv::TExecutorContext context;
            context.datamodel = datamodel.GetId();
            context.owner = datamodel.OwnerNodeId();
            request->SetContext(context);
            request->SetOwnerContentStamp(datamodel.OwnerContentStamp());
            if (!request->Execute(error, false)) return false;
        }
        return true;
    } catch (const std::exception& e) {
        SetErrorOnce(error, e);
        return false;
    }
}

void DatamodelTransaction::ExitServerMode(Datamodel& datamodel) {
    // Makes a second call harmless: the flag is cleared at once, and later calls return before
    // touching the shared state.
    if (!datamodel.serverTransactionStarted_) return;
    datamodel.serverTransactionStarted_ = false;
    datamodel.serverTransactionSent_ = false;
    DatamodelSharedData& shared = datamodel.GetRootSharedData();
    shared.serverSessionSwitched = false;
    // Saved before the field is zeroed, because ClosePersonalSessions at the end needs it. If the
    // field holds 0 and this datamodel's id is 7, the sessions of 7 are closed.
    const int32_t holder = shared.serverTransactionHolder ? shared.serverTransactionHolder : datamodel.GetId();
    // The caches leave the personal sessions before those sessions are closed, so none is still
    // attached to one when it goes.
    if (shared.caches) shared.caches->LeavePersonalSessions();
    shared.serverTransactionMode = false;
    shared.serverTransactionHolder = 0;
    if (shared.caches) shared.caches->ClosePersonalSessions(holder);
}

}  // namespace kivnet
