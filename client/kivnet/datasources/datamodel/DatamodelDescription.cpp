/*
 * Rebuilds a datamodel's sources from a tagged stream. A kind tag makes a source, hangs it under
 * its master and makes it current; the elements after it go to that source until the next kind
 * tag. Masters are looked up among the sources already placed, so a master has to precede its
 * dependants in the stream. The end tag hands the highest uid in the datamodel to the root's
 * counter.
 */
#include "kivnet/datasources/datamodel/DatamodelDescription.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"

namespace kivnet {
namespace {

constexpr uint8_t kEnd = 0;
constexpr uint8_t kParent = 2;
constexpr uint8_t kKind = 3;

// The source of a kind number; nil for "none" and for a kind whose entry is still empty (its text
// then goes to the load errors, so that the caller learns of the lost source).
std::unique_ptr<DataSource> MakeKind(Datamodel& datamodel, int32_t kind) {
    const DataSourceKinds& kinds = TheDataSourceKinds();
    auto missing = [&](const char* what) -> std::unique_ptr<DataSource> {
        datamodel.LoadErrorsText().Append(what).Append(" is not built yet\r\n");
        return nullptr;
    };
    switch (kind) {
        // The root alone has a fallback: with no factory registered a plain BaseRootDataSource is
        // made.
        case 1: {
            std::unique_ptr<BaseRootDataSource> root =
                kinds.root ? kinds.root(datamodel) : std::make_unique<BaseRootDataSource>(datamodel);
            return root;
        }
        case 2:
        // Kinds 2 and 7 share the table factory and differ in the variant passed, 0 or 1.
        case 7: {
            if (!kinds.table) return missing("The table data source");
            TableSourceArgs args;
            args.variant = kind == 7 ? 1 : 0;
            return kinds.table(datamodel, args);
        }
        case 4: return kinds.directory ? kinds.directory(datamodel, 0, nullptr) : missing("The directory data source");
        case 5: return kinds.external ? kinds.external(datamodel) : missing("The external data source");
        case 6: return kinds.tree ? kinds.tree(datamodel) : missing("The tree data source");
        // An unknown number is nil too, but unlike a missing factory it adds no text to the load
        // errors.
        default: return nullptr;
    }
}

void RaiseCounter(Datamodel& datamodel) {
    BaseRootDataSource* root = datamodel.Root();
    if (!root) return;
    // INT_MIN stands for an empty source list, in which case the counter is left as it is.
    int32_t highest = INT_MIN;
    for (const auto& source : datamodel.DataSources()) highest = std::max(highest, source->Uid());
    if (highest != INT_MIN) root->RaiseUidCounter(highest);
}

}  // namespace

void DatamodelDescription::Read(Datamodel& datamodel, const void* data, uint32_t size) {
    adt::MemoryBuffer bytes;
    bytes.Assign(data, size);
    adt::TaggedBufferReader reader(bytes);
    DataSource* current = nullptr;
    for (uint8_t tag = reader.NextTag();; tag = reader.NextTag()) {
        if (tag == kEnd) {
            RaiseCounter(datamodel);
            return;
        }
        if (tag == kKind) {
            const int32_t kind = reader.ReadInt(kKind);
            const int32_t parentUid = reader.ReadInt(kParent);
            // Cleared before the source is made, so that the settings of a skipped source are not
            // loaded into the one before it.
            current = nullptr;
            std::unique_ptr<DataSource> source = MakeKind(datamodel, kind);
            if (!source) continue;
            DataSource* master = nullptr;
            // The first source placed takes no master, though its parent uid is still read from
            // the stream. For later ones an unknown parent uid drops the source.
            if (!datamodel.DataSources().empty()) {
                master = datamodel.FindLoadedSource(parentUid);
                if (!master) continue;
            }
            const bool isRoot = kind == 1;
            current = datamodel.AppendLoadedSource(std::move(source), master);
            // Under a source whose settings failed it would show data its master cannot select.
            if (master && master->Disabled()) current->Disable();
            if (isRoot) datamodel.SetRoot(static_cast<BaseRootDataSource*>(current));
            continue;
        }
        if (!current) continue;
        try {
            // A stream error ends the whole read, while other exceptions cost just this source.
            current->Load(tag, reader);
        } catch (const adt::TaggedReaderException&) {
            throw;
        } catch (const std::exception& e) {
            // The source stays current and in the tree, so sources read later under it are
            // disabled as well.
            current->Disable();
            adt::StringBuilder& errors = datamodel.LoadErrorsText();
            errors.Append(e.what());
            current->AppendDescription(errors);
            adt::AppendExceptionStack(e, errors);
            errors.Append("\r\n");
        }
    }
}

}  // namespace kivnet
