/*
 * Attach takes the answer and puts a reader over it; the types must then be read before the first
 * Next, because ClearCells sizes a record from types_. Each successful Next fills cells_ with one
 * record, and the value getters read just from there, so their answers hold until the next call.
 * pending_ carries an element that was read one step too early over to Next. At the end of the
 * answer the reader and the cells are dropped, and the getters then give null, 0 or empty text,
 * while the total stays.
 */
#include "kivnet/datasources/direct/DistinstValueList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {
namespace {

enum : uint8_t {
    kTagType = 3,
    kTagNull = 4,
    kTagInt = 5,
    kTagDouble = 6,
    kTagText = 7,
    kTagTotal = 10,
    kTagFieldType = 12,
    kTagRecord = 13,
    kTagRecordEnd = 14,
    kTagWideText = 51,
};

bool IsValueTag(uint8_t tag) noexcept {
    return tag == kTagNull || tag == kTagInt || tag == kTagDouble || tag == kTagText || tag == kTagWideText;
}

}  // namespace

DistinstValueList::~DistinstValueList() { delete reader_; }

void DistinstValueList::Attach(adt::MemoryBuffer& answer) {
    // The old reader was built over answer_, so it goes before the buffer's bytes are replaced.
    End();
    answer_.MoveFrom(answer);
    reader_ = new adt::TaggedBufferReader(answer_);
}

void DistinstValueList::ReadDistinctType() { types_.assign(1, reader_->ReadInt(kTagType)); }

void DistinstValueList::ReadFieldTypes() {
    types_.clear();
    for (;;) {
        const uint8_t tag = reader_->NextTag();
        if (tag == kTagFieldType) {
            types_.push_back(reader_->ReadInt(kTagFieldType));
        } else if (tag == kTagType) {
            types_.push_back(reader_->ReadInt(kTagType));
            return;
        } else {
            // Tag 0 marks the end of the answer, so there is no element to leave for Next.
            pending_ = tag != 0;
            return;
        }
    }
}

void DistinstValueList::End() noexcept {
    delete reader_;
    reader_ = nullptr;
    pending_ = false;
}

// One cell exists even if no type was read, because Next writes to cells_[0] for a record of a
// single value.
void DistinstValueList::ClearCells() { cells_.assign(std::max<size_t>(types_.size(), 1), Cell{}); }

// The reader must already stand on a value tag, which callers check with IsValueTag: any tag not
// listed here would pass as a null.
void DistinstValueList::ReadValue(Cell& cell) {
    switch (reader_->Tag()) {
        case kTagInt: cell.value = reader_->ReadInt(kTagInt); break;
        case kTagDouble: reader_->ReadExpected(kTagDouble, &cell.value, 8); break;
        case kTagText: {
            adt::String text;
            reader_->ReadString(kTagText, text);
            cell.text.assign(text.c_str(), text.Length());
            break;
        }
        case kTagWideText: {
            // A UTF-16 unit takes two bytes, so an odd size cannot be split into units; the
            // exception ends the list in Next.
            if (reader_->Size() % 2 != 0) {
                adt::StringBuilder line;
                line.Append("Invalid tag size(51) [odd: ").AppendUnsigned(reader_->Size()).Append("]");
                throw adt::TaggedReaderException(line.c_str());
            }
            adt::MemoryBuffer bytes;
            reader_->ReadMemoryBuffer(kTagWideText, bytes);
            cell.wide.resize(bytes.Size() / 2);
            // The low byte comes first whatever the platform's own order: the bytes 0x41 0x04 give
            // the unit 0x0441.
            for (size_t i = 0; i < cell.wide.size(); ++i)
                cell.wide[i] = static_cast<char16_t>(bytes.Data()[2 * i] | (bytes.Data()[2 * i + 1] << 8));
            break;
        }
        default:  // a null keeps the cell null
            return;
    }
    cell.null = false;
}

void DistinstValueList::ReadRecord() {
    size_t column = 0;
    for (;;) {
        const uint8_t tag = reader_->NextTag();
        // A record with fewer values than columns is accepted: with three types and two values the
        // third cell stays null, as ClearCells left it.
        if (tag == 0 || tag == kTagRecordEnd) return;
        if (column == cells_.size()) continue;  // every column filled: skipped up to the 14
        if (!IsValueTag(tag)) {
            // The record ends early; the element is the next step's.
            pending_ = true;
            return;
        }
        ReadValue(cells_[column++]);
    }
}

bool DistinstValueList::Next() noexcept {
    if (!reader_) return false;
    try {
        for (;;) {
            // A pending element is already the reader's current one; a second NextTag would lose
            // it.
            const uint8_t tag = pending_ ? reader_->Tag() : reader_->NextTag();
            pending_ = false;
            if (tag == kTagTotal) {
                // The total is no record, so the loop goes on to the next element in the same
                // call.
                reader_->ReadExpected(kTagTotal, &total_, 8);
            } else if (IsValueTag(tag)) {
                ClearCells();
                ReadValue(cells_[0]);
                return true;
            } else if (tag == kTagRecord) {
                ClearCells();
                ReadRecord();
                return true;
            } else {
                cells_.clear();
                End();
                return false;
            }
        }
    } catch (const std::exception& e) {
        // A damaged record ends the list: the host has no error to take from an enumeration.
        adt::StringBuilder line;
        line.Append("DistinstValueList::Next: ").Append(e.what());
        adt::LogWrite(adt::kLogError, line.c_str());
        cells_.clear();
        End();
        return false;
    }
}

const DistinstValueList::Cell* DistinstValueList::CellAt(int32_t column) const noexcept {
    if (column < 0 || static_cast<size_t>(column) >= cells_.size()) return nullptr;
    return &cells_[static_cast<size_t>(column)];
}

int32_t DistinstValueList::GetColumnType(int32_t column) noexcept {
    if (column < 0 || static_cast<size_t>(column) >= types_.size()) return 0;
    return types_[static_cast<size_t>(column)];
}

bool DistinstValueList::IsNull(int32_t column) noexcept {
    const Cell* cell = CellAt(column);
    return !cell || cell->null;
}

int32_t DistinstValueList::GetInt(int32_t column) noexcept {
    const Cell* cell = CellAt(column);
    // Both comparisons below are false for a NaN, so it has to be caught before the cast.
    if (!cell || std::isnan(cell->value)) return 0;
    // Truncated toward zero; a value past the int32 range stops at its end.
    const double v = std::trunc(cell->value);
    // The ends are tested as doubles because casting a number outside the int32 range is
    // undefined. 3e9 gives 2147483647, and -2.7 was already cut to -2.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void DistinstValueList::GetDouble(int32_t column, double& value) noexcept {
    const Cell* cell = CellAt(column);
    value = cell ? cell->value : 0.0;
}

void DistinstValueList::GetString(int32_t column, char* buffer, int32_t size) noexcept {
    if (!buffer || size < 1) return;
    // With the whole buffer zeroed and at most size - 1 bytes copied, the text ends in a zero even
    // when cut: "abcde" into 4 bytes gives "abc".
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (const Cell* cell = CellAt(column))
        std::memcpy(buffer, cell->text.data(), std::min(cell->text.size(), static_cast<size_t>(size - 1)));
}

void DistinstValueList::GetWideString(int32_t column, char16_t* buffer, int32_t size) noexcept {
    // size counts char16_t units here, not bytes, and includes the closing zero.
    if (!buffer || size < 1) return;
    std::fill(buffer, buffer + size, u'\0');
    if (const Cell* cell = CellAt(column))
        std::copy_n(cell->wide.data(), std::min(cell->wide.size(), static_cast<size_t>(size - 1)), buffer);
}

}  // namespace kivnet
