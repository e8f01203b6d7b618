// Replacing one data source of a datamodel by another: the host's rowset shows the other source's
// query from then on. The checks come first, in a fixed order; when any fails, nothing changes.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataSource;

class DataSourceReplace {
public:
    // The message of the last failing check, or nil when target may take source's place.
    static const char* Check(DataSource& target, DataSource& source);
    // Checks, then target takes over source's settings, sort and cursor; false with the error.
    static bool Replace(DataSource& target, DataSource& source, bool keep, kiv::IError** error);
};

}  // namespace kivnet
