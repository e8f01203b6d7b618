// The shared vocabulary about metadata nodes: node type numbers, configuration kinds and the
// records that the kernel, the modules and the tree hand each other. Header-only; texts are UTF-8.
// The node type, action and constructor lists are in rtl/core/nodes/NodeTypeLists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"

namespace kiv {

// Node type numbers.
constexpr int32_t NODE_FOLDER = 0;
constexpr int32_t NODE_TRASH = 1;
constexpr int32_t NODE_SYMLINK = 2;
constexpr int32_t NODE_USER = 3;
constexpr int32_t NODE_USER_GROUP = 4;
// Numbers here follow no order: 57 sits among the user types and is the highest in this list, so
// the last line does not show the highest number in use. The numbers 13, 34 to 39 and 50 to 56
// have no constant here, which does not prove them free; check NodeTypeLists before taking one.
constexpr int32_t NODE_ROLE = 57;
constexpr int32_t NODE_DELETED_NODE = 5;
constexpr int32_t NODE_SERVER = 6;
constexpr int32_t NODE_CONST = 7;
constexpr int32_t NODE_AUDIT = 8;
constexpr int32_t NODE_GUI_STYLES = 9;
constexpr int32_t NODE_DATABASE = 10;
constexpr int32_t NODE_FORM = 11;
constexpr int32_t NODE_TABLE = 12;
constexpr int32_t NODE_SCRIPT = 14;
constexpr int32_t NODE_REPORT = 15;
constexpr int32_t NODE_CONFIG = 16;
constexpr int32_t NODE_BUILDUP = 17;
constexpr int32_t NODE_PICTURE = 18;
constexpr int32_t NODE_FIND = 19;
constexpr int32_t NODE_RUN_NODE = 20;
constexpr int32_t NODE_REPAIR = 21;
constexpr int32_t NODE_REPLICA = 22;
constexpr int32_t NODE_IMPORT = 23;
constexpr int32_t NODE_SCRIPT_DATA = 24;
constexpr int32_t NODE_FILES = 25;
constexpr int32_t NODE_SCHEME = 26;
constexpr int32_t NODE_SCHEME_LIBRARY = 27;
constexpr int32_t NODE_SCHEME_LIBRARY_GROUP = 28;
constexpr int32_t NODE_SCHEME_DATABIND = 29;
constexpr int32_t NODE_SCHEME_LAYER = 30;
constexpr int32_t NODE_SCHEME_LIBRARY_STYLES = 31;
constexpr int32_t NODE_STYLE_THEME = 32;
constexpr int32_t NODE_CLASSIFICATOR_PRIMITIVE = 33;
constexpr int32_t NODE_TOPOLOGY = 40;
constexpr int32_t NODE_AGREEMENT = 41;
constexpr int32_t NODE_DOCUMENT = 42;
constexpr int32_t NODE_SQL_SCRIPT = 43;
constexpr int32_t NODE_EXTERNAL_APP = 44;
constexpr int32_t NODE_WEBFORM = 45;
constexpr int32_t NODE_ALERTING = 46;
constexpr int32_t NODE_SERVERSIDE_SCRIPT = 47;
constexpr int32_t NODE_SERVERSIDE_TABLE = 48;
constexpr int32_t NODE_QUERY = 49;

// The grammatical case of a node type name.
enum TWordCase : int32_t { wcNominative = 0, wcGenivive = 1 };

struct TKivNodeAction {
    int32_t Command = 0;
    std::string Module;
    std::string Title;
};
using TKivNodeActionArray = std::vector<TKivNodeAction>;

// Date-times are days since 1899-12-30.
struct TNodeTime {
    // The whole part counts days and the fraction is the time of day: 2.5 is 1900-01-01 12:00. The
    // default 0 is itself a moment, 1899-12-30 00:00, so the record has no separate mark for a
    // time that was not filled in.
    double creation = 0;
    double contentModification = 0;
    double attrsModification = 0;
    double lastAccess = 0;
};
// Not a prefix of TNodeTime: the last access is the third double here and the fourth there.
// Convert field by field, never by copying memory.
struct TagNodeTime_Obsolate {
    double creation = 0;
    double modification = 0;
    double last_access = 0;
};

// The two masks are independent, so the same bit can be set in both; the record itself does not
// say which one wins. The id is a double, which holds whole numbers exactly up to 2^53; above
// that, neighbouring ids can become equal.
struct TAclEntry {
    double user_id = 0;
    uint32_t allowed = 0;
    uint32_t denied = 0;
};
using TAclEntryDynArray = std::vector<TAclEntry>;

struct TFieldPathItem {
    double table_id = 0;
    int32_t field_id = 0;
};
using PFieldPathItem = TFieldPathItem*;
using TTableFieldPath = std::vector<TFieldPathItem>;
// A view of a path, not an owner: copying it copies only the pointer. The items must outlive it,
// and a TTableFieldPath that reallocates leaves it dangling. Pointer and length must be set
// together; the default, null with 0, is the empty path.
struct TFieldPathListItem {
    const TFieldPathItem* field_path = nullptr;
    int32_t field_path_len = 0;
};

struct TPermissionItem {
    std::string p_name;
    std::string p_title;
    int32_t p_bit = 0;
    bool p_def = false;
    bool p_typed = false;
};
using TPermissionArray = std::vector<TPermissionItem>;

struct TDefaultConstsItem {
    int32_t _ID = 0;
    int32_t _type = 0;
    std::string _title;
    int32_t _format = 0;
};

struct TControlObjectTag {
    int32_t componentId = 0;
    // Holds 0 to 255; a larger number wraps on assignment, so 300 would be kept as 44. Padding
    // normally follows this byte to align id, so compare tags by field rather than as raw memory.
    uint8_t namespace_ = 0;  // "namespace" is a keyword here
    int32_t id = 0;
};

struct TMessengerClientInfo {
    std::string Login;
    double UserID = 0;
    int32_t obsolete_clientId = 0;
    double sessionID = 0;
};
// Holds the base record as a member instead of deriving from it, so a list of these does not
// convert to TMessengerClientList; each BaseInfo has to be copied out.
struct TMessengerClientInfoExt {
    std::string FullName;
    int32_t ImageID = 0;
    TMessengerClientInfo BaseInfo;
};
using TMessengerClientList = std::vector<TMessengerClientInfo>;
using TMessengerClientInfoExtList = std::vector<TMessengerClientInfoExt>;
// Strings and client list are held by value, so a copied message is independent of its source.
struct TMessengerMessage {
    std::string Message;
    double Date = 0;
    TMessengerClientList Clients;
    bool Incoming = false;
};
using TMessengerMessageList = std::vector<TMessengerMessage>;

struct TScriptHistoryItemInfo {
    double Date = 0;
    std::string User;
};
struct TAutoSaveOptions {
    bool Forms = false;
    bool Reports = false;
    bool Other = false;
};
struct TDiagnosticInfo {
    std::string ObjType;
    // A 32-bit integer, unlike the doubles of TNodeIDDynArray: an id above 2147483647 does not
    // fit.
    int32_t ID = 0;
    std::string Name;
    std::string Error;
};
using TDiagnosticInfoDynArray = std::vector<TDiagnosticInfo>;

using TNodeIDDynArray = std::vector<double>;
using TCharDynArray = std::vector<char>;
using TIntegerArray = std::vector<int32_t>;

// Interface queries match on this identifier, so it must stay unchanged and must not be reused for
// another interface.
KIV_INTERFACE(IDetachable, IUnknown, "{F745DE4D-836C-4092-9460-36E2EDFBB3AF}");

// The kinds of per-user window configuration; the number is stored with each configuration.
enum TKivoraConfigurationType : int32_t {
    // Values follow from position, starting at 0. A line inserted before configApplication, now 3,
    // would take that number, and configurations stored as 3 would then belong to the new kind. Do
    // not reorder or remove lines either.
    configDefault,
    configAlertingViewer,
    configAlertingDesigner,
    configApplication,
    configFindNodeInMetatree,
    configInstantMessageViewer,
    configMDIApplication,
    configCreateMetadataNode,
    configStyleThemeNodeDesigner,
    configMetatree,
    configMetatreeBookmarks,
    configPostponedNotify,
    configAuditNodeDesigner,
    configNodeCorrelationViewer,
    configNodeCorrelationSetup,
    configServerNodeDesigner,
    configReplNodeExecute,
    configReceiverNodeSetup,
    configAgreementDocumentStateViewer,
    configAgreementNodeDesigner,
    configBuildupNodeDesigner,
    configBuildupViewer,
    configConstsNodeDesigner,
    configFindNodeDesigner,
    configInputParamValues,
    configStorableParamValues,
    configQueryNodeDesigner,
    configRunNodeDesigner,
    configSQLConsole,
    configSqlScriptNodeDesigner,
    configTableNodeDesigner,
    configFindFrameDesigner,
    configJavaScriptDebugger,
    configReplicationNodeDesigner,
    configChannelOfReplicationDesigner,
    configDataExchange,
    configExternalFilesNodeDesigner,
    configExternalFileStore,
    configClipboardFieldMap,
    configModalFormViewer,
    configFormViewer,
    configMDIFormViewer,
    configFormNodeDesiner,
    configGridAndTreeFormFind,
    configColumnVisiblityPanel,
    configPictureViewer,
    configObjectInspector,
    configScriptNodeDesiner,
    configReportSetupForm,
    configTotalsDialog,
    configPivot,
    configFormViewerThin,
    configDocumentNodeDesigner,
    configDocumentNodeViewer,
    configPagoraer,
    configUserDictionary,
    configDocumentStyleDesigner,
    configRepairNodeDesigner,
    configRepairViewer,
    configSetupReport,
    configReportNodeDesigner,
    configSetupSchemeDataBinding,
    configSchemeNodeDesigner,
    configSchemeKeepPropsNodeDesigner,
    configSetupSchemeLibrary,
    configSetupSchemeStyle,
    configPageSetupSettings,
    configSchemeCustomSettings,
    configSourceTextEdit,
    configChooseColor,
    configLogViewer,
    configEnvironmentScriptVariables,
    configServerSideNodeDesigner,
    configTopologyNodeDesigner,
    configWebFormNodeDesigner,
    configWebReportNodeDesigner,
    configWebStyleDesigner,
    configWebQueryDesigner,
    configColorDialog,
    configHandlerUsers,
    configDatamodelInspector,
    configDatamodelProfiles,
    configRequestInspector,
    configTrackingFiles,
    configMetatreeFavNodes,
    // These four entries hold the numbers 85 to 88. Deleting them would move
    // configCollectionIconsNodeDesigner from 89 to 85 and shift everything after it.
    configEmpty1,
    configEmpty2,
    configEmpty3,
    configEmpty4,
    configCollectionIconsNodeDesigner,
    configQuorvelZNLauncher,
    configFormStyleDesigner,
    configInlineHistory,
    configSoapQueryDesigner,
    configMetatreeFavDk,
    // A kind of its own, 95, distinct from configMetatree, which is 9.
    configMetatreeDk,
    configMetatreeBookmarksDk,
    configCreateMetadataNodeDk,
    configFindNodeInMetatreeDk,
    configDataExchangeDk,
    configMainWindowDK,
    configMobileFormViewer,
    configSchemePrint,
    configSchemeNodeDesignerThin,
    configSchemeFormDesignerThin,
    configDesinerV6,
    configScriptEditorV6,
    configMainWindowV6,
    configDatamodelInspectorV6,
    // The last kind, 109. Append new kinds after it and base kConfigurationTypeCount on the new
    // last one.
    configSystemSettings,
};
// Gives 110, the configEmpty entries included, so an array of this size can be indexed directly by
// any kind.
constexpr int kConfigurationTypeCount = configSystemSettings + 1;

}  // namespace kiv
