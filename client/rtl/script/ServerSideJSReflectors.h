// The catalogue of the objects that server-side scripts reach, for the completion of script editors:
// for each object type a provider (its type name and a listing of its members) and the listing
// itself. The catalogue only describes: it keeps no state, makes every provider anew and lists
// anew on every call, so providers may be listed from any thread. Whatever a consumer raises ends
// a listing at that member and passes on to the caller of GetFields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rtl/core/ColorNames.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/reflection_intf.h"

namespace kiv {

// Values and presentation.
ComPtr<IReflectionProvider> DecimalReflector();  // "Decimal"
void DecimalReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FormatsReflector();  // "Formats"
void FormatsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FontsReflector();  // "Fonts"
void FontsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> BordersReflector();  // "Borders"
void BordersReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> AlignsReflector();  // "Aligns"
void AlignsReflection(IReflectionConsumer* Consumer);

// The named-colour table as the colour library reads it.
class TColorTableView {
public:
    virtual int Count() const = 0;
    virtual TColorEntry Entry(int index) const = 0;

protected:
    ~TColorTableView() = default;
};
// The table of ColorNames.
const TColorTableView& ColorNamesTableView() noexcept;

ComPtr<IReflectionProvider> ColorsLibraryReflector();  // "SctiptLibrary", over ColorNames
void ColorsLibraryReflection(IReflectionConsumer* Consumer);
// One property of type "Color" per entry flagged for the server, in table order, then the methods.
void ColorsLibraryReflection(IReflectionConsumer* Consumer, const TColorTableView& table);

// Strings, text, dates and tagged data.
ComPtr<IReflectionProvider> StringsReflector();  // "Library"
void StringsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> TextLibraryReflector();  // "Text"
void TextLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DatesReflector();  // "Library"
void DatesReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> TaggedIOReflector();  // "TaggedIO"
void TaggedIOReflection(IReflectionConsumer* Consumer);

// Databases, data sources, fields and parameters.
ComPtr<IReflectionProvider> DataSourceReflector();  // "Datasource"
void DataSourceReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DataBaseReflector();  // "DataBase"
void DataBaseReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SqlStatementReflector();  // "SqlStatement"
void SqlStatementReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> CallableStatementReflector();  // "CallableStatement"
void CallableStatementReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FieldReflector();  // "DataSourceField"
void FieldReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> StatisticsReflector();  // "Statistics"
void StatisticsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DataTypesReflector();  // "DataTypes"
void DataTypesReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DatabaseTypesLibraryReflector();  // "SctiptLibrary"
void DatabaseTypesLibraryReflection(IReflectionConsumer* Consumer);

// Fills the list with the names of a script's parameters.
using TParameterNamesProc = std::function<void(std::vector<std::string>& names)>;
// "Parameters": "count", then one property per name GetNames gives at listing time, in its order
// (repeats kept), each with a provider named as the parameter. The provider keeps GetNames and calls
// it anew on every listing; an empty GetNames gives no names.
ComPtr<IReflectionProvider> ParametersReflector(TParameterNamesProc GetNames);

// The listing of the global object "Documents", whose provider the global list of server-side
// scripts makes in place; no caller outside the catalogue needs it.
void DocumentsReflection(IReflectionConsumer* Consumer);

// Metadata, users, access rights and replication. "Metadata" ends with the node-type constants.
ComPtr<IReflectionProvider> MetadataReflector();  // "Metadata"
void MetadataReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> MetadataUserReflector();  // "User"
void MetadataUserReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PermissionsReflector();  // "Permissions"
void PermissionsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ReplicationsReflector();  // "Replications"
void ReplicationsReflection(IReflectionConsumer* Consumer);

// Mail.
ComPtr<IReflectionProvider> MailReflector();  // "Mail"
void MailReflection(IReflectionConsumer* Consumer);

// System, server, session, logging, debugging, notifications and the request-state dialog.
ComPtr<IReflectionProvider> SystemLibraryReflector();  // "System"
void SystemLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> RunnableProcessReflector();  // "Process"
void RunnableProcessReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ScriptMutexReflector();  // "Mutex"
void ScriptMutexReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ServerLibraryReflector();  // "Server"
void ServerLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ServerConnectionReflector();  // "ServerConnection"
void ServerConnectionReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SessionLibraryReflector();  // "Session"
void SessionLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> LogReflector();  // "Library"
void LogReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SysLogLibraryReflector();  // "SysLog"
void SysLogLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DebugLibraryReflector();  // "SctiptLibrary"
void DebugLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> NotificationsLibraryReflector();  // "Notifications"
void NotificationsLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> RequestStateReflector();  // "RequestStateDialog"
void RequestStateReflection(IReflectionConsumer* Consumer);

// Network and file system. The network objects that others reach too are exported by their reflectors.
ComPtr<IReflectionProvider> NetReflector();  // "Net"
void NetReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> NetLibraryReflector();  // "SctiptLibrary"
void NetLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FileSystemLibraryReflector();  // "SctiptLibrary"
void FileSystemLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> BinaryFileReflector();  // "InternetBinaryFile"
ComPtr<IReflectionProvider> TextFileReflector();    // "InternetTextFile"
ComPtr<IReflectionProvider> NetSnmpReflector();     // "TSnmp"

// Graphics and schemes.
ComPtr<IReflectionProvider> GraphicsReflector();  // "Graphics"
void GraphicsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SchemesLibraryReflector();  // "SctiptLibrary"
void SchemesLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SchemeReflector();  // "Scheme"
void SchemeReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PointReflector();  // "Point"
void PointReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ShapeReflector();  // "Shape"
void ShapeReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> BoundsReflector();  // "Bounds"
void BoundsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> LayerReflector();  // "Layer"
void LayerReflection(IReflectionConsumer* Consumer);

}  // namespace kiv
