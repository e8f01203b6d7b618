// What a local sort asks of the data sources whose rows it orders: the rows of a source's rows
// cache, the source's metadata and directory links, and of the datamodel the sources by uid, the
// form's node and the wait window for the sort's task. The datamodel and its sources implement
// them; a sort never owns them.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/rowsets/rows/Row.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The rows cache of a source as a sort reads it.
class SortRows {
public:
    SortRows() = default;
    SortRows(const SortRows&) = delete;
    SortRows& operator=(const SortRows&) = delete;

    // The row with a reference of the caller's; nil when the cache does not have it.
    virtual RowRef GetSortRow(double rowId) = 0;
    // The records of those ids that the cache lacks come from the server for the source (the call
    // waits); a cache that loads nothing (virtual or private) does nothing.
    virtual void LoadMissingRecords(const std::vector<double>& ids) = 0;

protected:
    ~SortRows() = default;
};

class SortDatamodel;

class SortSource {
public:
    SortSource() = default;
    SortSource(const SortSource&) = delete;
    SortSource& operator=(const SortSource&) = delete;

    virtual int32_t SortUid() = 0;
    virtual SortDatamodel& SortModel() = 0;
    virtual bool IsDirectorySource() = 0;
    virtual kiv::IDbRowsetMetadata* SortMetadata() = 0;
    // The field is in the source's list of fields sorted on the client.
    virtual bool IsClientSortedField(int32_t fieldId) = 0;
    virtual SortRows& Rows() = 0;
    // A directory source's parent, nil for none, and the parent's field whose value is the row id
    // of this source's row.
    virtual SortSource* MasterSource() = 0;
    virtual int32_t MasterLinkFieldId() = 0;

protected:
    ~SortSource() = default;
};

class SortDatamodel {
public:
    SortDatamodel() = default;
    SortDatamodel(const SortDatamodel&) = delete;
    SortDatamodel& operator=(const SortDatamodel&) = delete;

    // Nil when the datamodel has no source of that uid.
    virtual SortSource* FindSortSource(int32_t uid) = 0;
    // The node of the form the datamodel belongs to.
    virtual double OwnerNodeId() = 0;
    // The session's wait window, which shows the task of a whole-list sort; nil when none.
    virtual kiv::INotifyWindow* SortNotifyWindow() = 0;

protected:
    ~SortDatamodel() = default;
};

}  // namespace kivnet
