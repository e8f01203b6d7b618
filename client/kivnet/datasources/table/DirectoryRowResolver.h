// The resolver that follows link fields through directory tables: from a row of the master, the
// first link field names a record of the first directory, whose link field names one of the next,
// down to the record of the last directory, which is the answer. A record missing from a
// directory's rows cache is loaded on the spot, once. The calculated columns of a source use it
// for a field's value path; the datamodel makes it for a chain of directory sources under a
// master.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/datasources/table/RowResolvers.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rows/RowDataSource.h"

namespace kivnet {

class RowsCache;
struct ValuePath;

class DirectoryRowResolver final : public GenericRowResolver, public LinkPathResolver {
public:
    static constexpr int32_t kLastStep = -10;

    struct Step {
        RowsCache* rowsCache = nullptr;
        DataSource* source = nullptr;
        // The field of this step's record that names the next record; kLastStep for the last.
        int32_t linkFieldId = kLastStep;
    };

    // A chain of directory sources under the master, made by the datamodel: steps from the master
    // down, linkFieldId the first directory's link field in the master's rows.
    DirectoryRowResolver(DataSource& master, DataSource& detail, std::vector<Step> steps, int32_t linkFieldId);
    // A value path of a calculated column: each step's table source of the datamodel, or a new
    // hidden one for the table.
    DirectoryRowResolver(DataSource& source, const ValuePath& path);

    void GetChildRow(int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                     int32_t detailIndex) noexcept override;
    int32_t HasChildRows(int32_t masterIndex) noexcept override;

    // The record the links of the row lead to (a reference for the caller) with its info; nil
    // when a link is empty or a record is missing after its load.
    Row* ResolveRow(kiv::IDbRow& row, kiv::TRowInfo& info);

    // The calculators' view.
    Row* ResolveRow(Row& row) override;
    bool LoadEnded(double rowId) override;
    double AppendMissingMetadataText(adt::StringBuilder& text) override;

    const std::vector<Step>& Steps() const noexcept { return steps_; }
    int32_t LinkFieldId() const noexcept { return linkFieldId_; }

private:
    // The record of the id in the step's cache, loaded once when it is missing or not loaded.
    RowRef FindRecord(const Step& step, double id);

    std::vector<Step> steps_;
    int32_t linkFieldId_;
    std::vector<double> idBuffer_;
};

}  // namespace kivnet
