// The group-actions part of a data source: deleting and loading a set of the rows it shows. The
// rows caches live above this folder, so their questions go through the kinds table.
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/ids/OwnRowList.h"

namespace kivnet {
namespace {

constexpr char kNotActive[] = "Модель данных не активна";
constexpr char kNoTransaction[] = "Транзакция не начата, изменения модели данных невозможно";

bool HasVirtualRowsCache(DataSource& source) {
    const auto virtualCache = TheDataSourceKinds().hasVirtualRowsCache;
    return virtualCache && virtualCache(source);
}

}  // namespace

// A copy has no error out-parameter: its failure goes to the asynchronous errors, which the host
// shows. A source that is not a table source has nothing to copy or paste.
kiv::HRESULT DataSource::CopyRows(kiv::IRowList* rows, int32_t mode, kiv::IClipboardWriter* writer) noexcept {
    const auto copy = TheDataSourceKinds().copyRows;
    if (!copy) {
        RunReported([] { SetNotBuiltError(nullptr, "The clipboard copy of data-source rows"); });
        return kiv::E_NOTIMPL;
    }
    if (!writer) return kiv::E_POINTER;
    kiv::HRESULT result = kiv::E_FAIL;
    RunReported([&] { result = copy(*this, rows, mode, *writer) ? kiv::S_OK : kiv::E_NOTIMPL; });
    return result;
}

kiv::HRESULT DataSource::CreateClipboardPasting(kiv::IClipboardReader* reader,
                                                kiv::IClipboardPasting** pasting) noexcept {
    if (!pasting) return kiv::E_POINTER;
    *pasting = nullptr;
    const auto make = TheDataSourceKinds().clipboardPasting;
    if (!make) {
        RunReported([] { SetNotBuiltError(nullptr, "The clipboard paste into a data source"); });
        return kiv::E_NOTIMPL;
    }
    kiv::HRESULT result = kiv::E_FAIL;
    RunReported([&] {
        *pasting = make(*this, reader);
        result = *pasting ? kiv::S_OK : kiv::E_NOTIMPL;
    });
    return result;
}

void DataSource::DeleteRows(kiv::IRowList* rows, kiv::IError** error) noexcept {
    RunToError(error, [&] {
        if (!datamodel_.GetActive()) return !SetErrorIf(true, error, kNotActive, nullptr);
        if (!datamodel_.InTransaction() && !HasVirtualRowsCache(*this))
            return !SetErrorIf(true, error, kNoTransaction, nullptr);
        if (!rowset_) throw adt::Exception("The data source has no rowset to delete rows from");
        // The rowset's failure is told to the caller; only a clean deletion empties the list.
        kiv::IError* failure = nullptr;
        rowset_->DeleteRows(rows, &failure);
        if (!failure) {
            if (rows) rows->Clear();
            return true;
        }
        if (error)
            *error = failure;
        else
            failure->Release();
        return false;
    });
}

void DataSource::LoadRows(kiv::IRowList* rows, kiv::IDbRowList** list) noexcept {
    if (!list) return;
    *list = nullptr;
    const OwnRowList* own = rows ? AsOwnRowList(rows) : nullptr;
    auto* part = own ? dynamic_cast<kiv::IDbRowList*>(rows) : nullptr;
    if (!part) return;
    RunReported([&] {
        const auto load = TheDataSourceKinds().loadRowRecords;
        if (load && !own->ListedRowIds().empty()) load(*this, own->ListedRowIds());
    });
    rows->AddRef();
    *list = part;
}

}  // namespace kivnet
