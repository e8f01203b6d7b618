/*
 * Builds the interface rights of a session by layering values, where a later write replaces an
 * earlier one. The defaults come first, then the tags of the reply in the order they arrive, and
 * the role is applied at the end. Two tags carry nested blocks, which are read by helpers into the
 * same settings object. Unknown tags are skipped, so a reply with additional items still reads
 * through.
 */
#include "kiv/kernel/UserUiSettings.h"

#include <memory>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// The interface block: its own defaults first, then its items.
void ReadInterfaceBlock(TTaggedReader& block, TUserUiSettings& s) {
    // The block resets these rights even if outer tags have already set them, so order in the
    // reply counts: an outer tag 90 read before the block is lost, one read after it wins.
    s.manageUsers = true;
    s.restrictNodeCreation = s.simplePopup = s.writePublicFilters = s.writePex = s.uploadPex = s.viewDataHistory =
        false;
    s.restrictedNodeTypes.clear();
    s.editNode = true;
    while (TBinTag tag = block.NextTag()) {
        switch (tag) {
            case 1: block.GetBool(); break;
            case 2: s.manageUsers = block.GetBool(); break;
            // The restriction is switched on by the tag's presence, so an empty list still
            // restricts.
            case 3:
                s.restrictNodeCreation = true;
                s.restrictedNodeTypes = block.GetIntArray();
                break;
            // Here presence alone means true and the value is ignored, unlike the outer tag 95,
            // whose value is read.
            case 5:
                s.simplePopup = true;
                block.Skip();
                break;
            default: block.Skip();
        }
    }
}

void ReadFontBlock(TTaggedReader& block, TUserUiSettings& s) {
    while (TBinTag tag = block.NextTag()) {
        if (tag == 7)
            s.fontScaleFactor = block.GetDouble();
        else
            block.Skip();
    }
}

}  // namespace

TUserUiSettings NetworkUiDefaults(double userId) {
    TUserUiSettings s;
    s.manageUsers = true;
    s.editNode = true;
    s.fontScaleFactor = 1.0;
    s.nodeid = userId;
    return s;
}

// Only the differences from the network defaults are set, so a changed default reaches offline
// sessions too.
TUserUiSettings OfflineUiSettings(double userId) {
    TUserUiSettings s = NetworkUiDefaults(userId);
    s.writePublicFilters = s.writePex = s.uploadPex = s.viewDataHistory = s.viewMetadataHistory = true;
    s.role = 1;
    return s;
}

void ReadUserUiSettings(const std::vector<uint8_t>& reply, TUserUiSettings& s) {
    TMemoryTaggedReader reader(reply);
    while (TBinTag tag = reader.NextTag()) {
        // Declared inside the loop, so each nested reader is released before the outer reader
        // moves to its next tag.
        std::unique_ptr<TMemoryTaggedReader> nested;
        switch (tag) {
            case 38: s.role = reader.GetInt(); break;
            case 39:
                reader.GetStream(nested);
                ReadInterfaceBlock(*nested, s);
                break;
            case 42:
                reader.GetStream(nested);
                ReadFontBlock(*nested, s);
                break;
            case 88: reader.GetBool(); break;
            case 90: s.manageUsers = reader.GetBool(); break;
            case 93:
                s.restrictNodeCreation = true;
                s.restrictedNodeTypes = reader.GetIntArray();
                break;
            case 95: s.simplePopup = reader.GetBool(); break;
            case 97: s.writePublicFilters = reader.GetBool(); break;
            // Sets both rights at once; a tag 106 or 108 that comes later can still change one of
            // them separately.
            case 99: s.writePex = s.uploadPex = reader.GetBool(); break;
            case 102: s.viewDataHistory = reader.GetBool(); break;
            case 104: s.viewMetadataHistory = reader.GetBool(); break;
            case 106: s.writePex = reader.GetBool(); break;
            case 108: s.uploadPex = reader.GetBool(); break;
            case 111: s.editNode = reader.GetBool(); break;
            default: reader.Skip();
        }
    }
    if (s.role == 2) s.role = 0;
    // Must follow the loop, because the role may arrive before the single rights. With role 1 and
    // tag 102 false, viewDataHistory still ends up true.
    if (s.role == 1) s.adminRole = s.manageUsers = s.viewDataHistory = s.viewMetadataHistory = true;
    s.rowBasedSave = false;
}

}  // namespace kiv
