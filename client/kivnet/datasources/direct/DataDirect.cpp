#include "kivnet/datasources/direct/DataDirect.h"

#include <exception>
#include <memory>
#include <new>

#include "kivnet/Startup.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/direct/DataFilter2.h"
#include "kivnet/datasources/direct/DistinstValueList.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/SyncExecutor.h"

namespace kivnet {
namespace {

enum : int32_t { kOptionPlain = 0, kOptionWithTotal = 3 };

void ClearOut(kiv::IValueList** list, kiv::IError** error) noexcept {
    if (list) *list = nullptr;
    if (error) *error = nullptr;
}

// The filter of a read: nil, or this library's own; false (and the error) for any other object.
bool OwnFilter(kiv::IDataDirectFilter* given, DataFilter2*& filter, kiv::IError** error) {
    filter = given ? dynamic_cast<DataFilter2*>(given) : nullptr;
    return !SetErrorIf(given && !filter, error, "Неверный формат фильтра", nullptr);
}

// A read needs a path: its first step is the request's target.
bool HasPath(const kiv::TDataPathStep* path, int32_t steps, kiv::IError** error) {
    return !SetErrorIf(!path || steps < 1, error, "Не задан путь к полю таблицы", "DataDirect");
}

void WriteSteps(adt::TaggedWriter& writer, const kiv::TDataPathStep* path, int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
        writer.WriteTag(1, &path[i].tableId, 8);
        writer.WriteInt(2, path[i].fieldId);
    }
}

void WriteTail(adt::TaggedWriter& writer, DataFilter2* filter, const double* extra, int32_t option) {
    if (extra) writer.WriteTag(15, extra, 8);
    writer.WriteInt(9, option);
    if (filter) writer.WriteTag(8, filter->Data(), filter->Size());
}

// Sends the body to the target and hands the answer to the list; false with the request's error.
bool Run(uint32_t route, double target, const adt::MemoryBuffer& body, DistinstValueList& list, kiv::IError** error) {
    std::unique_ptr<Request, RequestDestroyer> request(new Request());
    request->SetCommand(DataDirect::kCommand);
    request->SetNodeId(target);
    request->SetSessionId(static_cast<uint32_t>(-1));
    request->SetRoute(route);
    request->SetSynchronous(true);
    request->SetBody(body.Data(), body.Size());
    if (!request->Execute(error, true)) return false;
    adt::MemoryBuffer answer;
    request->TakeResult(answer);
    list.Attach(answer);
    return true;
}

// Runs a read that fills the list; the list is handed out only when it succeeds.
template <class Read>
void HandOut(kiv::IValueList** list, kiv::IError** error, Read read) noexcept {
    try {
        DistinstValueList* made = new DistinstValueList();
        bool done = false;
        try {
            done = read(*made);
        } catch (...) {
            made->Release();
            throw;
        }
        if (done && list) {
            *list = made;
        } else {
            made->Release();
        }
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

}  // namespace

void DataDirect::WriteDistinctBody(adt::TaggedWriter& writer, const kiv::TDataPathStep* path, int32_t steps,
                                   const uint8_t* block, uint32_t blockSize, DataFilter2* filter, const double* extra,
                                   int32_t option) {
    WriteSteps(writer, path, steps);
    if (blockSize > 0) writer.WriteTag(52, block, blockSize);
    WriteTail(writer, filter, extra, option);
    writer.Flush();
}

void DataDirect::WriteFieldBody(adt::TaggedWriter& writer, const kiv::TDataFieldPath* fields, int32_t count,
                                DataFilter2* filter, const double* extra, int32_t option) {
    for (int32_t i = 0; i < count; ++i) {
        if (fields[i].count < 1 || !fields[i].steps) continue;
        writer.WriteTag(11, nullptr, 0);
        adt::MemoryTaggedWriter nested;
        WriteSteps(nested, fields[i].steps, fields[i].count);
        writer.WriteNested(202, nested);
    }
    WriteTail(writer, filter, extra, option);
    writer.Flush();
}

void DataDirect::ReadDistinct(const kiv::TDataPathStep* path, int32_t steps, const uint8_t* block, uint32_t blockSize,
                              kiv::IDataDirectFilter* filter, const double* extra, int32_t option,
                              kiv::IValueList** list, kiv::IError** error) noexcept {
    ClearOut(list, error);
    HandOut(list, error, [&](DistinstValueList& made) {
        DataFilter2* own = nullptr;
        if (!OwnFilter(filter, own, error) || !HasPath(path, steps, error)) return false;
        adt::MemoryBuffer body;
        {
            adt::TaggedBufferWriter writer(body);
            WriteDistinctBody(writer, path, steps, block, blockSize, own, extra, option);
        }
        if (!Run(route_, path[0].tableId, body, made, error)) return false;
        made.ReadDistinctType();
        return true;
    });
}

void DataDirect::ReadFields(const kiv::TDataFieldPath* fields, int32_t count, kiv::IDataDirectFilter* filter,
                            const double* extra, int32_t option, kiv::IValueList** list, kiv::IError** error) noexcept {
    ClearOut(list, error);
    HandOut(list, error, [&](DistinstValueList& made) {
        DataFilter2* own = nullptr;
        if (!OwnFilter(filter, own, error)) return false;
        // The target is the first step of the first field that has one.
        const kiv::TDataPathStep* first = nullptr;
        for (int32_t i = 0; fields && i < count && !first; ++i)
            if (fields[i].count > 0) first = fields[i].steps;
        if (!HasPath(first, first ? 1 : 0, error)) return false;
        adt::MemoryBuffer body;
        {
            adt::TaggedBufferWriter writer(body);
            WriteFieldBody(writer, fields, count, own, extra, option);
        }
        if (!Run(route_, first->tableId, body, made, error)) return false;
        made.ReadFieldTypes();
        return true;
    });
}

void DataDirect::GetDistinctValues(const kiv::TDataPathStep* path, int32_t steps, kiv::IDataDirectFilter* filter,
                                   const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept {
    ReadDistinct(path, steps, nullptr, 0, filter, extra, kOptionPlain, list, error);
}

void DataDirect::GetDistinctValuesOpt3(const kiv::TDataPathStep* path, int32_t steps, kiv::IDataDirectFilter* filter,
                                       const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept {
    ReadDistinct(path, steps, nullptr, 0, filter, extra, kOptionWithTotal, list, error);
}

void DataDirect::GetDistinctValuesWithBlock(const kiv::TDataPathStep* path, int32_t steps,
                                            const std::vector<uint8_t>& block, kiv::IDataDirectFilter* filter,
                                            const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept {
    ReadDistinct(path, steps, HostBytes(block), HostLength(block), filter, extra, kOptionPlain, list, error);
}

void DataDirect::GetFieldValues(const kiv::TDataFieldPath* fields, int32_t count, kiv::IDataDirectFilter* filter,
                                const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept {
    ReadFields(fields, count, filter, extra, kOptionPlain, list, error);
}

void DataDirect::GetFieldValuesOpt3(const kiv::TDataFieldPath* fields, int32_t count, kiv::IDataDirectFilter* filter,
                                    const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept {
    ReadFields(fields, count, filter, extra, kOptionWithTotal, list, error);
}

void DataDirect::CreateFilter(kiv::IDataDirectFilter** filter) noexcept {
    if (!filter) return;
    *filter = nullptr;
    RunReported([&] { *filter = new DataFilter2(); });
}

void DataDirect::PackDistinctValuesRequest(const kiv::TDataPathStep* path, int32_t steps,
                                           const std::vector<uint8_t>& block, kiv::IDataDirectFilter* filter,
                                           const double* extra, std::vector<uint8_t>& body, double* tableId,
                                           kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
    if (arrays) arrays->Clear(body);
    if (tableId) *tableId = 0;
    try {
        DataFilter2* own = nullptr;
        if (!OwnFilter(filter, own, error) || !HasPath(path, steps, error)) return;
        if (SetErrorIf(!arrays, error, "Нет диспетчера массивов байтов", "DataDirect::PackDistinctValuesRequest"))
            return;
        const uint32_t blockSize = HostLength(block);
        adt::MemoryBuffer bytes;
        {
            adt::TaggedBufferWriter writer(bytes);
            WriteDistinctBody(writer, path, steps, HostBytes(block), blockSize, own, extra,
                              blockSize > 0 ? kOptionPlain : kOptionWithTotal);
        }
        arrays->Assign(body, bytes.Data(), static_cast<int32_t>(bytes.Size()));
        if (tableId) *tableId = path[0].tableId;
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void DataDirect::LoadValueList(const std::vector<uint8_t>& answer, kiv::IValueList** list,
                               kiv::IError** error) noexcept {
    ClearOut(list, error);
    const uint32_t size = HostLength(answer);
    if (size == 0) return;
    HandOut(list, error, [&](DistinstValueList& made) {
        adt::MemoryBuffer bytes;
        bytes.Assign(HostBytes(answer), size);
        made.Attach(bytes);
        made.ReadDistinctType();
        return true;
    });
}

}  // namespace kivnet
