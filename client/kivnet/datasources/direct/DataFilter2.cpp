/*
 * Every Add...Condition call hands its path, operation and a small lambda to Add, which checks the
 * path, writes the part common to all conditions and then runs the lambda, so the calls differ
 * only in the value they write. All of them share one writer, and Data and Size flush it before
 * they answer. Once invalid_ is set, Add returns before it writes anything.
 */
#include "kivnet/datasources/direct/DataFilter2.h"

#include <exception>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {

template <class WriteValue>
void DataFilter2::Add(const kiv::TDataPathStep* path, int32_t steps, int32_t operation,
                      WriteValue writeValue) noexcept {
    if (invalid_) return;
    if (steps < 1 || !path || (tableId_ != 0 && tableId_ != path[0].tableId)) {
        invalid_ = true;
        return;
    }
    // The first accepted condition fixes the table. 0 means no table yet, so a path on table 0
    // leaves the choice to the next condition.
    if (tableId_ == 0) tableId_ = path[0].tableId;
    try {
        // A two-step path with operation 3 and the int value 7 gives 10 (2), 11, 1, 11, 1, 12 (3),
        // 3 (7).
        writer_.WriteInt(10, steps);
        for (int32_t i = 0; i < steps; ++i) {
            writer_.WriteTag(11, &path[i].tableId, 8);
            writer_.WriteInt(1, path[i].fieldId);
        }
        writer_.WriteInt(12, operation);
        writeValue();
    } catch (const std::exception& e) {
        // A filter has no error to hand out: a condition that cannot be written (out of memory)
        // spoils it, as a condition on another table does.
        adt::StringBuilder line;
        line.Append("DataFilter2: ").Append(e.what());
        adt::LogWrite(adt::kLogError, line.c_str());
        invalid_ = true;
    }
}

void DataFilter2::AddCondition(const kiv::TDataPathStep* path, int32_t steps, int32_t operation) noexcept {
    Add(path, steps, operation, [&] { writer_.WriteTag(2, nullptr, 0); });
}

void DataFilter2::AddIntCondition(const kiv::TDataPathStep* path, int32_t steps, int32_t value,
                                  int32_t operation) noexcept {
    Add(path, steps, operation, [&] { writer_.WriteInt(3, value); });
}

void DataFilter2::AddFloatCondition(const kiv::TDataPathStep* path, int32_t steps, double value,
                                    int32_t operation) noexcept {
    Add(path, steps, operation, [&] { writer_.WriteTag(4, &value, 8); });
}

void DataFilter2::AddIdCondition(const kiv::TDataPathStep* path, int32_t steps, double id, int32_t operation) noexcept {
    Add(path, steps, operation, [&] { writer_.WriteTag(5, &id, 8); });
}

void DataFilter2::AddTextCondition(const kiv::TDataPathStep* path, int32_t steps, const char* text,
                                   int32_t operation) noexcept {
    Add(path, steps, operation, [&] { writer_.WriteString(6, text); });
}

void DataFilter2::AddIdPairCondition(const kiv::TDataPathStep* path, int32_t steps, double firstId, double secondId,
                                     int32_t operation) noexcept {
    Add(path, steps, operation, [&] {
        // The second id goes out first, as tag 13; the first id closes the condition as tag 5, the
        // element AddIdCondition also ends with.
        writer_.WriteTag(13, &secondId, 8);
        writer_.WriteTag(5, &firstId, 8);
    });
}

const uint8_t* DataFilter2::Data() noexcept {
    writer_.Flush();
    return writer_.Data();
}

uint32_t DataFilter2::Size() noexcept {
    writer_.Flush();
    return writer_.Size();
}

}  // namespace kivnet
