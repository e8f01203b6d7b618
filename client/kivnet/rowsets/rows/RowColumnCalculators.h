// The calculators of columns that are not stored: a variant column (field type 11) takes the value
// of the first of its source columns that has one, possibly through links to directory tables; a
// multi-lookup column (calculation kind 1) takes a value from the directory row its link points
// to. A data source keeps one per calculated column, made on first use, chained in a list; rows
// call them from their getters on the reading thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/rowsets/rows/RowDataSource.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {

class Row;

class RowColumnValueCalculator : public adt::ListItem {
public:
    explicit RowColumnValueCalculator(int32_t column) noexcept : column_(column) {}
    // The column's value into the row: 2 when the row's content is loaded (found or not),
    // otherwise the row's record state. The base leaves the column null and changed and answers 0.
    virtual int32_t Calculate(int32_t index, Row& row);
    int32_t Column() const noexcept { return column_; }

protected:
    int32_t column_;
    std::vector<std::unique_ptr<LinkPathResolver>> resolvers_;
};

class MultiLookupCalculator final : public RowColumnValueCalculator {
public:
    // One resolver per value path of the column's field, in path order.
    MultiLookupCalculator(RowDataSource& source, int32_t column, RowsetMetadata& metadata);
    // A directory row still loading is waited for until its load is over or the calling
    // operation is cancelled; the column stays null then.
    int32_t Calculate(int32_t index, Row& row) override;

private:
    const FieldDescriptor* field_;
};

class VariantCalculator final : public RowColumnValueCalculator {
public:
    // One item per value path; a path through tables whose metadata is missing is reported once.
    VariantCalculator(RowDataSource& source, int32_t column, RowsetMetadata& metadata);
    int32_t Calculate(int32_t index, Row& row) override;

private:
    struct Item {
        int32_t sourceColumn = -1;
        LinkPathResolver* resolver = nullptr;
        int32_t targetFieldId = 0;
    };
    std::vector<Item> items_;
};

// The calculator the column needs: a variant one for type 11, a multi-lookup one for calculation
// kind 1, none otherwise.
std::unique_ptr<RowColumnValueCalculator> MakeColumnCalculator(RowDataSource& source, int32_t column,
                                                               RowsetMetadata& metadata);

}  // namespace kivnet
