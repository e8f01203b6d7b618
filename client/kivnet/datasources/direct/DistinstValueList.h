// A forward-only reader over the answer of a direct read (command 34): the column types first,
// then records of one value (4 null, 5 int32, 6 double, 7 text, 51 UTF-16 text) or of all columns
// (13 ... 14), the total (10) anywhere between records. The answer is outside input: a damaged
// record ends the list, nothing is read past an element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DistinstValueList final : public adt::InterfacedObject, public kiv::IValueList {
public:
    // One reference, the caller's.
    DistinstValueList() noexcept { AddRef(); }
    ~DistinstValueList() override;

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    // The answer's bytes, taken over (answer is left empty); the reader starts at its first element.
    void Attach(adt::MemoryBuffer& answer);
    // The one column type of a distinct-values answer: the first element must be a 4-byte tag 3,
    // else the tagged reader's error is raised.
    void ReadDistinctType();
    // The types of a field-values answer: 4-byte tags 12, a 4-byte tag 3 as the last; any other
    // element ends them and is left for the records.
    void ReadFieldTypes();

    bool Next() noexcept override;
    int32_t GetFirstColumnType() noexcept override { return GetColumnType(0); }
    bool IsFirstNull() noexcept override { return IsNull(0); }
    int32_t GetFirstInt() noexcept override { return GetInt(0); }
    void GetFirstDouble(double& value) noexcept override { GetDouble(0, value); }
    void GetFirstString(char* buffer, int32_t size) noexcept override { GetString(0, buffer, size); }
    void GetTotal(double& total) noexcept override { total = total_; }
    int32_t GetColumnCount() noexcept override { return static_cast<int32_t>(cells_.size()); }
    int32_t GetColumnType(int32_t column) noexcept override;
    bool IsNull(int32_t column) noexcept override;
    int32_t GetInt(int32_t column) noexcept override;
    void GetDouble(int32_t column, double& value) noexcept override;
    void GetString(int32_t column, char* buffer, int32_t size) noexcept override;
    void GetFirstWideString(char16_t* buffer, int32_t size) noexcept override { GetWideString(0, buffer, size); }
    void GetWideString(int32_t column, char16_t* buffer, int32_t size) noexcept override;

private:
    struct Cell {
        bool null = true;
        double value = 0;
        std::string text;
        std::u16string wide;
    };

    const Cell* CellAt(int32_t column) const noexcept;
    // Every cell null, as many as there are types (one at least).
    void ClearCells();
    // The current element, a value tag, into the cell.
    void ReadValue(Cell& cell);
    // The elements of a 13 record up to its 14.
    void ReadRecord();
    void End() noexcept;

    std::vector<int32_t> types_;
    std::vector<Cell> cells_;
    double total_ = 0;
    adt::MemoryBuffer answer_;
    adt::TaggedBufferReader* reader_ = nullptr;
    // The reader's current element is read but not yet taken: the next step decides on it.
    bool pending_ = false;
};

}  // namespace kivnet
