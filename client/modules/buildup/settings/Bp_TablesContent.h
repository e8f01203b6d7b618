// The node contents that the tables-and-forms wizard stores: a build-up table's metadata (what the
// server makes the table from) and the source-data entry form with its datamodel description and
// its components. Pure writers: the ids they write are handed in.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {

// The table kinds under tag 27: the events and source tables, and the calculated ones.
inline constexpr int32_t kBpPlainTableKind = 0;
inline constexpr int32_t kBpCalculatedTableKind = 2;

// A directory table and the field of it that a reference shows; 0 and 0 when none was chosen.
struct TBpDirectoryRef {
    double table = 0;
    int32_t field = 0;
};

// The three directories a build-up table's reference fields point to, chosen by the field's
// identifier.
struct TBpTableDirectories {
    TBpDirectoryRef events, repair, stopCause;
    // "Event", "Repair" and "StopCause" take theirs; any other identifier none.
    TBpDirectoryRef For(std::string_view identifier) const;
};

// The physical name of a table: "T" and its node id without decimals.
std::string BpTableName(double tableId);
// The physical name of the field at that position: "F" and the position from 0.
std::string BpColumnName(size_t position);

// One field's items: its id, identifier, column, type, caption, size and format; a reference field
// (type 6) also its directory and the directory's field shown.
void WriteFieldMetadata(kiv::TTaggedWriter& writer, int32_t fieldId, const TBpDirectoryRef& directory,
                        const kiv::TFieldDescription& description, std::string_view column);

// A table's metadata: the signature, the database, the kind, the physical name, then each
// description with the id at its position (fieldIds has one per description).
void WriteTableMetadata(kiv::TTaggedWriter& writer, double tableId, double databaseId, int32_t kind,
                        std::span<const kiv::TFieldDescription> fields, std::span<const int32_t> fieldIds,
                        const TBpTableDirectories& directories);

// A table of the form, with its fields as its metadata gives them.
struct TBpFormTable {
    double id = 0;
    std::vector<kiv::TFieldDescriptor> fields;
};

// What the source form is written from: the four source tables, the two directories the grids show
// their reference fields through, and the reference field of each source table that the
// directories' data sources follow.
struct TBpSourceFormTables {
    TBpFormTable date, source, repair, stopCause;
    double repairDirectory = 0, stopCauseDirectory = 0;
    int32_t sourceRepairField = 0, repairRepairField = 0, stopCauseStopCauseField = 0;
};

// The width of a caption in the form's font, in pixels.
using TBpTextWidth = std::function<int32_t(std::string_view)>;

// The name of the source form node.
inline constexpr std::string_view kBpSourceFormName = "Исходные данные по наработке (форма)";

// The content a new form node gets before its real one: its name under tag 4.
void WriteInitialFormContent(kiv::TTaggedWriter& writer, std::string_view name);

// The source form: the signature, the form properties, the datamodel with its seven data sources
// and the components laid out from the date table's fields. The components are numbered from 0 in
// the order they are made, each container after its children; a container's children follow its
// empty item 3 in the same stream, each closed by its own empty item 16.
void WriteSourceForm(kiv::TTaggedWriter& writer, const TBpSourceFormTables& tables, const TBpTextWidth& textWidth);

}  // namespace buildup
