// The selection package: a selection made in a datamodel as one self-contained tag stream for the
// host (the session's global constants, the description of a table source with its table or search,
// its parameter bindings resolved against the datamodel and the related sources the selection
// touches, the selected row ids and the search tendrils).
//
// Used on the host's thread. It lives with the table sources, whose kinds it reads; the datamodel
// reaches it through its kinds table.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class TaggedWriter;
}

namespace kivnet {

class Datamodel;
class ParamValue;
class ParamValueList;

class SelectionPackage {
public:
    // An unknown packed source, or one that is no table source, gives an empty package; a tendril
    // whose source is unknown is written with the caller's id and adds nothing to the selection.
    static void Pack(Datamodel& datamodel, int32_t uid, const double* rowIds, int32_t rowCount,
                     const kiv::TSearchTendril* tendrils, int32_t tendrilCount, std::vector<uint8_t>& bytes);
    // The resolver's constants; false when there is no resolver or it wrote nothing.
    static bool WriteGlobalConstants(Datamodel& datamodel, std::vector<uint8_t>& buffer);
    // One value alone, or tag 15 with the count and every value from two values on.
    static void WriteParamValueList(int32_t type, const ParamValueList& values, adt::TaggedWriter& writer);
    static void WriteParamValue(int32_t type, const ParamValue& value, adt::TaggedWriter& writer);
};

// The selection package's entry of the datamodel's kinds table.
void RegisterSelectionPackage();

}  // namespace kivnet
