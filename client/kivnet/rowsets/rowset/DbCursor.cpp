/*
 * Lets a host edit a cached cursor's id list and tells the rowset's data source about each edit.
 * The entry points are noexcept: each clears the caller's error first and turns a standard
 * exception into an error object, so nothing is thrown into the host. An edit reaches the cursor
 * before the source is notified, so listeners see the new list.
 */
#include "kivnet/rowsets/rowset/DbCursor.h"

#include <exception>
#include <optional>

#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {
namespace {

constexpr char kCannotAdd[] = "Невозможно добавить запись в выборку";
constexpr char kNotInCache[] = "Отсутствует запись в кеше";

void ClearOut(kiv::IError** error) noexcept {
    if (error) *error = nullptr;
}

}  // namespace

DbCursor::DbCursor(Rowset& rowset, DataSource& source, CachedCursor& cursor)
    : rowset_(&rowset), source_(&source), lock_(&cursor) {
    rowset_->AddRef();
}

// The cursor lock is let go before the rowset reference. Left to the member's own destructor it
// would go after Release, when the rowset may already be destroyed.
DbCursor::~DbCursor() {
    lock_.Detach();
    rowset_->Release();
}

void DbCursor::NotifyChange(int32_t kind) { source_->Notify(kind, 0); }

int32_t DbCursor::GetCount(kiv::IError** error) noexcept {
    ClearOut(error);
    try {
        return Cursor()->IsEmpty();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return 0;
    }
}

bool DbCursor::GetRowID(int32_t index, double& id, kiv::IError** error) noexcept {
    ClearOut(error);
    try {
        const std::optional<double> found = Cursor()->GetRow(index);
        // An index without a row is not an error: the result is false, the error stays clear and
        // id is left untouched.
        if (!found) return false;
        id = *found;
        return true;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

void DbCursor::AddRow(double id, kiv::IDbRowset* from, kiv::IError** error) noexcept {
    ClearOut(error);
    try {
        // A rowset of another implementation, or null, casts to null, and then there is no second
        // source to search. An id found in no cache is refused before the cursor is touched.
        auto* other = dynamic_cast<Rowset*>(from);
        if (!source_->FindRowInCaches(id, other ? &other->Source() : nullptr)) {
            SetErrorOut(error, kCannotAdd, nullptr, kNotInCache);
            return;
        }
        CachedCursor& cursor = *Cursor();
        cursor.AddRow(id);
        NotifyChange(7);
        NotifyChange(9);
        // The mutex covers only the look at the filter bytes. It is released before the filter
        // host is called, so the host's code does not run under the cursor mutex. Without a filter
        // the work ends here.
        bool filtered = false;
        {
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetFilter");
            filtered = !cursor.filter_bytes.empty();
        }
        if (!filtered) return;
        if (kiv::ILocalDataFilterHost* host = source_->FilterHost()) host->FilterChanged();
        cursor.ClearFilter();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void DbCursor::RemoveRow(int32_t index, kiv::IError** error) noexcept {
    ClearOut(error);
    try {
        Cursor()->DeleteRow(index);
        NotifyChange(8);
        NotifyChange(9);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void DbCursor::Clear(kiv::IError** error) noexcept {
    ClearOut(error);
    try {
        Cursor()->Clear(CachedCursor::COMPLETE, false);
        NotifyChange(8);
        NotifyChange(9);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

}  // namespace kivnet
