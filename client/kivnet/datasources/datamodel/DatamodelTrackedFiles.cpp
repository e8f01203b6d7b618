/*
 * Ties files opened in outside programs to blob fields and brings their edited bytes back.
 * TrackBlobFile registers a file under a key built from datamodel, table, rowset, row and field; a
 * later change notice sets an atomic mark here and on up to the transaction holder. A commit runs
 * TransferTrackedFiles, which has the tracking thread's object hand changed files to Receive, and
 * Receive sets the blob in an editable row. Closing, rollback and destruction go through
 * MoveToHolder or Untrack instead.
 */
#include "kivnet/datasources/datamodel/DatamodelTrackedFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "platform/paths/UserFolders.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// The folder's real path, empty when it cannot be had.
std::string RealFolder(const std::string& folder) {
    if (folder.empty()) return {};
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Both arguments must already be real paths, since the test is textual. The separator test keeps
// /tmp/ab/f from counting as inside /tmp/a, and the size test refuses the folder itself, with or
// without a trailing slash.
bool Inside(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Owns one reference and releases it at scope end, so the exceptions thrown in Receive do not leak
// the rowset, the row or the error. The address of p is passed directly as an out parameter.
template <class I>
struct Held {
    I* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

}  // namespace

kiv::HRESULT DatamodelTrackedFiles::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::ITrackingFileListener*>(this);
        AddRef();
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

// The count is the datamodel's, so whoever holds this listener keeps the whole datamodel alive.
uint32_t DatamodelTrackedFiles::AddRef() noexcept { return datamodel_.AddRef(); }

uint32_t DatamodelTrackedFiles::Release() noexcept { return datamodel_.Release(); }

// Answers null for a datamodel without a parent, for one flagged kOwnTransaction, and for one that
// turns out to be its own holder. The last case also ends the upward recursion of
// OnTrackedFileChanged.
DatamodelTrackedFiles* DatamodelTrackedFiles::OtherHolder() const {
    if (!datamodel_.Parent() || (datamodel_.Flags() & Datamodel::kOwnTransaction)) return nullptr;
    Datamodel* holder = datamodel_.GetTransactionHolder();
    return holder == &datamodel_ ? nullptr : &holder->TrackedFiles();
}

void DatamodelTrackedFiles::OnTrackedFileChanged(const kiv::TTrackingFileKey& key,
                                                 const std::string& fileName) noexcept {
    DatamodelTrackedFiles* holder = OtherHolder();
    // A child that shares its holder's transaction and has no files of its own stays unmarked,
    // while the holder is marked through the call below. A datamodel that is its own holder takes
    // the mark in either case.
    if (!holder || hasFiles_.load()) changed_.store(true);
    if (holder) holder->OnTrackedFileChanged(key, fileName);
}

// The same arguments must give the same key in TrackBlobFile and GetTrackedFileName, or the lookup
// misses. A null rowset or row leaves its parts of the key as the key's constructor set them.
kiv::TTrackingFileKey DatamodelTrackedFiles::KeyOf(kiv::IDbRowset* rowset, kiv::IDbRow* row, int32_t fieldId) const {
    kiv::TTrackingFileKey key;
    key.nodeId = 0;
    key.datamodelId = datamodel_.GetId();
    if (rowset) {
        rowset->GetTableID(key.tableId);
        key.uid = rowset->GetUID();
    }
    key.fieldId = fieldId;
    if (row) row->GetID(key.rowId);
    return key;
}

bool DatamodelTrackedFiles::IsPrivateFile(const std::string& fileName) {
    if (fileName.empty() || fileName.front() != '/') return false;
    const size_t slash = fileName.rfind('/');
    const std::string base = fileName.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return false;
    // The folder is resolved rather than the whole name, because the file itself need not exist
    // yet. Links and ".." in the folder part are gone after this: /tmp/a/../../etc/f is judged as
    // /etc/f when /tmp/a is a plain folder.
    const std::string folder = RealFolder(slash == 0 ? "/" : fileName.substr(0, slash));
    if (folder.empty()) return false;
    // A link in the file's own place could point anywhere.
    struct stat st {};
    // A name that lstat cannot find passes; an existing entry must be a regular file, so links and
    // directories are refused.
    if (lstat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    const std::string real = folder + "/" + base;
    // The private folders are resolved too, since one of them may itself be reached through a link
    // and would then never match the resolved name.
    return Inside(real, RealFolder(kiv::platform::UserTempFolder())) ||
           Inside(real, RealFolder(kiv::platform::UserCacheFolder()));
}

void DatamodelTrackedFiles::TrackBlobFile(const std::string& fileName, const std::string& title, kiv::IDbRowset* rowset,
                                          kiv::IDbRow* row, int32_t fieldId, std::string& path) {
    TrackingFilesThread& files = TrackingFilesThread::Instance();
    const kiv::TTrackingFileKey key = KeyOf(rowset, row, fieldId);
    std::string name;
    // A key that is already tracked keeps its first file: the new fileName is neither checked nor
    // registered, and path receives the earlier name.
    if (!files.GetTrackingFileName(key, name)) {
        if (!IsPrivateFile(fileName)) {
            adt::LogWrite(adt::kLogError, "Datamodel::TrackBlobFile: the file " + fileName +
                                              " lies outside the user's private folders and is not tracked");
            path.clear();
            return;
        }
        adt::String caption;
        // The caption is taken when the loaded source of this uid shows exactly this rowset;
        // otherwise the file is tracked with an empty caption.
        if (DataSource* source = datamodel_.FindLoadedSource(key.uid); source && source->RowsetInterface() == rowset)
            source->GetCaption(caption);
        files.TrackFile(this, fileName, key, std::string(caption.View()), title, datamodel_.OwnerNodeId());
        name = fileName;
    }
    path = name;
    hasFiles_.store(true);
}

bool DatamodelTrackedFiles::GetTrackedFileName(kiv::IDbRowset* rowset, kiv::IDbRow* row, int32_t fieldId,
                                               std::string& path) {
    // A thread that has not started has no files to look up, so the call starts it for later use
    // and answers false at once.
    if (!TrackingFilesThread::InstanceStarted()) {
        TrackingFilesThread::Instance();
        return false;
    }
    std::string name;
    if (!TrackingFilesThread::Instance().GetTrackingFileName(KeyOf(rowset, row, fieldId), name)) return false;
    path = name;
    return true;
}

// Collects over the subtree. result is only ever lowered to false, so one refusal anywhere decides
// the answer, and names and details are joined with separators between non-empty parts.
void DatamodelTrackedFiles::CheckEdited(bool force, bool& result, std::string& list, std::string& details) {
    int32_t kept = 0;
    std::string names, texts;
    if (!TrackingFilesThread::Instance().UntrackDatamodel(this, force, kept, names, texts)) result = false;
    if (!names.empty()) list += (list.empty() ? "" : ", ") + names;
    if (!texts.empty()) details += (details.empty() ? "" : "\n") + texts;
    for (Datamodel* child : datamodel_.Children())
        if (child->TrackedFiles().HasTrackedFiles()) child->TrackedFiles().CheckEdited(force, result, list, details);
}

bool DatamodelTrackedFiles::CheckEditedFiles(bool force, kiv::IError** error) {
    if (error) *error = nullptr;
    try {
        bool result = true;
        std::string list, details;
        CheckEdited(force, result, list, details);
        // The error is filled for an unforced check that produced details; a forced check can
        // answer false with no error set.
        if (!force && !details.empty())
            SetErrorOut(error, ("Редактируются файл(ы) " + list).c_str(), "Закройте приложения, редактирующие файлы.",
                        details.c_str());
        return result;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

void DatamodelTrackedFiles::ApplyTrackedFileChanges() {
    if (!hasFiles_.load()) return;
    for (Datamodel* child : datamodel_.Children()) child->TrackedFiles().TransferTrackedFiles();
    // The mark is cleared after the transfer, so an exception leaving TransferTo keeps the files
    // marked as changed for another attempt.
    if (changed_.load()) TrackingFilesThread::Instance().TransferTo(*this);
    changed_.store(false);
}

// Descendants are written back before this datamodel's own files, and an exception from one of
// them stops the rest. Unlike ApplyTrackedFileChanges, it visits the children even when this
// datamodel has no files.
void DatamodelTrackedFiles::TransferTrackedFiles() {
    for (Datamodel* child : datamodel_.Children()) child->TrackedFiles().TransferTrackedFiles();
    if (hasFiles_.load() && changed_.load()) TrackingFilesThread::Instance().TransferTo(*this);
    changed_.store(false);
}

void DatamodelTrackedFiles::MoveToHolder() {
    if (!TrackingFilesThread::InstanceStarted()) return;
    Datamodel* holder = datamodel_.GetTransactionHolder();
    // A datamodel that is its own holder has nobody to hand its files to; its tracking is left as
    // it is.
    if (holder == &datamodel_) return;
    TrackingFilesThread::Instance().MoveTracking(this, &holder->TrackedFiles());
    // The holder now answers for them: its commit writes them back.
    if (hasFiles_.load()) holder->TrackedFiles().hasFiles_.store(true);
    // Marks are only added to the holder, never cleared there, so changes it already knew of stay
    // pending.
    if (changed_.load()) holder->TrackedFiles().changed_.store(true);
}

void DatamodelTrackedFiles::Untrack() {
    // Tracking stops before the marks are cleared; in the other order a notice arriving in between
    // could set changed_ again.
    if (TrackingFilesThread::InstanceStarted()) TrackingFilesThread::Instance().Untrack(this);
    hasFiles_.store(false);
    changed_.store(false);
}

int32_t DatamodelTrackedFiles::DatamodelId() const { return datamodel_.GetId(); }

// Finds rowset, row and field in turn and throws with the identifiers in the text when one is
// missing. It works on the row from GetRowForEdit, and Commit therefore runs the transfer before
// it sends the modifications.
void DatamodelTrackedFiles::Receive(TrackedFileTransfer& transfer) {
    // A file handed over by a closed child names a source of that child: the holder's source of
    // the same table stands in for it.
    DataSource* source = nullptr;
    if (transfer.foreignDatamodel)
        for (const auto& candidate : datamodel_.DataSources())
            if (candidate.get() != datamodel_.Root() && candidate->BasedTableId() == transfer.tableId &&
                candidate->RowsetInterface()) {
                source = candidate.get();
                break;
            }
    Held<kiv::IDbRowset> rowset;
    if (source) {
        // RowsetInterface gives a pointer without a reference for the caller, so one is added to
        // balance the Release in Held; GetRowset fills its out parameter with a reference of its
        // own.
        if ((rowset.p = source->RowsetInterface())) rowset.p->AddRef();
    } else if (!transfer.foreignDatamodel) {
        datamodel_.GetRowset(transfer.uid, &rowset.p);
    }
    const double form = datamodel_.OwnerNodeId();
    // Reached with null also when a foreign file's table has no matching source here: the uid
    // belongs to the closed child and is not looked up in this datamodel.
    if (!rowset.p) {
        adt::StringBuilder text;
        text.Append(" Источник не найден(uid: ").AppendInt(transfer.uid).Append(", form: ").AppendDouble(form);
        throw adt::Exception(text.Append(")").c_str());
    }
    Held<kiv::IDbRow> row;
    Held<kiv::IError> failure;
    // A call that succeeds but yields no row is treated like a failure, with a stock text when the
    // error object brings none.
    if (!rowset.p->GetRowForEdit(transfer.rowId, &row.p, &failure.p) || !row.p) {
        adt::StringBuilder text;
        text.Append(" Ошибка получения записи: \"");
        const char* why = failure.p ? failure.p->GetText() : nullptr;
        text.Append(why && *why ? why : "Запись не найдена").Append("\"(form: ").AppendDouble(form);
        text.Append(", uid").AppendInt(transfer.uid).Append(", record: ").AppendDouble(transfer.rowId).Append(")");
        throw adt::Exception(text.c_str());
    }
    const int32_t index = row.p->IndexOfField(transfer.fieldId);
    if (index < 0) {
        adt::StringBuilder text;
        text.Append(" Поле не найдено(form: ").AppendDouble(form).Append(", uid").AppendInt(transfer.uid);
        text.Append(", record: ").AppendDouble(transfer.rowId).Append("field: ").AppendInt(transfer.fieldId);
        throw adt::Exception(text.Append(")").c_str());
    }
    row.p->SetBlob(index, transfer.bytes.data(), static_cast<int32_t>(transfer.bytes.size()));
}

}  // namespace kivnet
