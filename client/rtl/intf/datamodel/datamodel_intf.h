// Design-time and run-time data-model contracts: design data sources and fields, relations, table
// factories and table metadata, run-time fields. Declarations only: the code that implements an
// interface declares its operations in slot order (the comment gives their number and, where fixed,
// their names).
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/intf/tags/table_tags.h"

class QObject;
class QWidget;

namespace kiv {

class TParametersList;
class TInterfacedObject;
class IError;
class IParamSelector;
class IParametersSynchronizer;
class IDatamodelFactory;
class ISearchBuilder;
class ISearchParamMapHost;
class ISearchParamBind;
class ISearchParamMap;
class IDesignParametersMap;
class IDesignDatasource;
class IDatasourceClientToServerConderter;
class IDesignDirectoryDataSource;
class IDatamodelReflection;
class ISupportedDataTypes;
class ITableFieldBan;
class IDatamodelUnitor;
class IClipboardOperationAfjuster;
class IDesignDatamodel;
class IDesignParamDatamodel;
class IDesignUnitorDatamodel;
class IDatamodelDesignerHost;
class IDatamodelDesignerLazyHost;
class IDatasourceUsesFinder;
class IDatamodelDragSource;
class IDatamodelDesigner;
class IDataSourceHolder;
class IDatamodelSelector;
class IConstraintViolationHandler;
class IRuntimeDatamodelHost;
class IDataEventListener;
class IRuntimeDatamodel;
class IRuntimeDatasource;
class IRuntimeCursor;
class IDatamodelFieldsMap;
class ISmartFieldsMap;
class IDesignDataSourceHolder;
class IDesignDataKey;
class IDesignDataLocator;
class IDatamodelFieldSelector;
class IDataKeyTarget;
class IRuntimeDataLocator;
class IFindGenerator;
class ITableMetadata;
class IMetadataStorage;
class IMultiLookupFieldKindInfo;
class ITableFieldSelector;
class ITableFieldSelectionOptions;
class ITableFieldSelectorCh;
class ITableFactory;
class ITableFieldFiller;
class IParameterListHolder;
class IRuntimeField;
class IDesignDataProvider;
class IDatasourceMapper;
class IDmExpressionValueProvider;
class IDmExpression;
class IDmExpressionFactory;
class IDatasourceFieldAssocer;
class IAvaluableValuesSelector;
class IDatabaseProperties;
class IGlobalConstantsProvider;
class IDesignReturnedFieldsHolder;

enum TGeometryType : int32_t { gtRaw, gtWkb };
// Named with its unit: the script reflection has a TFieldKind of its own.
namespace datamodel_intf {
enum TFieldKind : int32_t { Native, Multilookup, Calculated };
// The names of the link kinds of data sources, 0 to 4: none, the elements, the linked record, the
// owner of the elements, the owner of the linked record.
inline constexpr const char* SystemLinkName[] = {"нет связи", "Элементы", "Связанное", "Владелец элементов",
                                                 "Владелец связанного"};
}  // namespace datamodel_intf
struct TRuntimeDatamodelParams {
    ComPtr<IKivoraKernel> kernel;
    ComPtr<IDatamodel> raw_datamodel;
    ComPtr<IScriptFramework> script_framework;
    double ownerNodeID = 0;
};
KIV_INTERFACE(IParamSelector, IUnknown, "{5812B317-BDF9-443E-930F-69FE9B558735}");  // 4
KIV_INTERFACE_NO_IID(IParametersSynchronizer, IUnknown);                            // 8
// A field of a search condition: count steps from the search's table, ending on field_id (the
// searches of this program take fields of the table itself: count 1).
struct TSearchFieldRef {
    int32_t count = 0;
    int32_t field_id = 0;
};
// Builds the stored form of a search: its table and conditions on the table's fields.
class ISearchBuilder : public IUnknown {
public:
    // 1. The table searched; conditions added before stay.
    virtual void SetTable(double tableId) = 0;
    // 2. A condition: the field compared, the operation (1 equals) and the value.
    virtual void AddCondition(const TSearchFieldRef& field, int32_t operation, const QVariant& value) = 0;
    // 3. The search as ISearchConditions::Load reads it.
    virtual void GetSearchData(std::vector<uint8_t>& data) = 0;

protected:
    ~ISearchBuilder() = default;
};
// The "datamodel" component's factory (19 operations; the datamodel module declares those not
// named here; the fifth is this program's own).
class IDatamodelFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{27B7F1C9-844E-4B3B-ADFD-ACE3A038D2F2}");
    // 1. A new search builder.
    virtual void CreateSearchBuilder(ComPtr<ISearchBuilder>& builder) = 0;
    // 2. A new, empty design datamodel.
    virtual void CreateDesignDatamodel(ComPtr<IDesignDatamodel>& datamodel) = 0;
    // 3. The table of a data node (a search, a calculated table, a query) with the node's type;
    // 0 (and type 0) for a node that is none of those or cannot be read.
    virtual double GetFilterNodeTable(int32_t& nodeType, double nodeId) = 0;
    // 4. Registers the editors of the datamodel's own property types.
    virtual void RegisterPropertyEditors(IPropertyEditorRegistrator* registrator) = 0;
    // 5. A new find generator; nil from a factory that offers none.
    virtual void CreateFindGenerator(ComPtr<IFindGenerator>& generator) { generator = nullptr; }

protected:
    ~IDatamodelFactory() = default;
};
struct TDesignDataSourceFieldInfo {
    int32_t id = 0;
    double table_id = 0;
    int32_t data_type = 0;
    std::string field_name;
    std::string field_ident;
    int32_t format = 0;
    std::vector<uint8_t> formatParams;
    int32_t image_index = 0;
    double ref_table_id = 0;
    int32_t ref_field_id = 0;
    double last_assoc_table_id = 0;
    int32_t blob_data_type = 0;
    bool isPrimaryField = false;
    bool isPeriodic = false;
    bool isLeftPadding = false;
};
struct TDesignDataSourceInfo {
    int32_t id = 0;
    double node_id = 0;
    std::string description;
    std::string name;
    std::string node_name;
    int32_t image_index = 0;
    int32_t kind = 0;
    double find_id = 0;
};
// Told when a search's parameter map was assigned anew.
class ISearchParamMapHost : public IUnknown {
public:
    virtual void SearchParamMapChanged() = 0;

protected:
    ~ISearchParamMapHost() = default;
};
// Whether a parameter takes its value from a parameter of the search.
class ISearchParamBind : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FC4B1B0B-4F12-4F83-A3EF-DB109BC07102}");
    virtual bool IsParamBind(int32_t paramId) = 0;

protected:
    ~ISearchParamBind() = default;
};
// The parameter values of a search node in stored form (6 operations; the first two declared so
// far).
class ISearchParamMap : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2A58D5F6-CE29-4CE3-83A5-5FC3B97493E1}");
    // 1. A malformed stream raises TaggedReaderException.
    virtual void Load(TTaggedReader& reader) = 0;
    virtual void Store(TTaggedWriter& writer) = 0;

protected:
    ~ISearchParamMap() = default;
};
// Binds the parameters of a called object to fields of data sources and to values.
class IDesignParametersMap : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{244B8DA8-5381-468D-8332-723DCDABEE03}");
    virtual void BindParam2DmElement(int32_t paramId, int32_t souUid, int32_t souFieldId, int32_t dataType) = 0;
    virtual void BindParam2Value(int32_t paramId, int32_t dataType, const QVariant& value) = 0;
    virtual void BindParam2Values(int32_t paramId, int32_t dataType, const QVariant& values) = 0;

protected:
    ~IDesignParametersMap() = default;
};
struct TLikeDatasourceParams {
    int32_t uid = 0;
    std::string name;
    double tableId = 0;
    double uniqueId = 0;
    int32_t kind = 0;
};
// A data source of a design datamodel (the datamodel module's); the operations the client calls.
class IDesignDatasource : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{CE2D3973-4163-4489-ACD5-C990B018996D}");
    // 1. The data source's id.
    virtual int32_t GetID() = 0;
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    // 4. The record of the field with that id; false for an id the source does not have.
    virtual bool GetFieldInfo(int32_t fieldId, TDesignDataSourceFieldInfo& info) = 0;

protected:
    ~IDesignDatasource() = default;
};
KIV_INTERFACE(IDatasourceClientToServerConderter, IUnknown, "{04271BDB-621C-483B-A157-C84C675B3F37}");  // 2
KIV_INTERFACE(IDesignDirectoryDataSource, IUnknown, "{AAA85568-3E71-4568-A388-49A61523510A}");          // 1
KIV_INTERFACE(IDatamodelReflection, IUnknown, "{4E7C5253-EEFB-4D8A-B4B9-E85B205DDA75}");                // 1
// The data types a property of a design object may take.
class ISupportedDataTypes : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D3C51DF2-8E70-4E02-95B7-F1FDB45E5E2D}");
    // Empty when the property takes any type.
    virtual void GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) = 0;

protected:
    ~ISupportedDataTypes() = default;
};
KIV_INTERFACE(ITableFieldBan, IUnknown, "{4100DCF1-D31C-4D19-8D95-1EC6B59721C3}");  // 1
// Merges datamodels, renumbering their data sources (8 operations; the datamodel module declares
// those not named here).
class IDatamodelUnitor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5F414144-A248-4ED4-BF0F-6BFD4E7040FC}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    // 5. The preparing pass: a data-source uid that the merge will renumber.
    virtual void AnnounceDatasourceUid(int32_t uid) = 0;
    // 6. The new uid of an announced one.
    virtual int32_t TranslateDatasourceUid(int32_t uid) = 0;
    virtual void Reserved7() noexcept {}
    virtual void Reserved8() noexcept {}

protected:
    ~IDatamodelUnitor() = default;
};
KIV_INTERFACE(IClipboardOperationAfjuster, IUnknown, "{0E874B2C-1CB0-4055-8339-25A7F1FF965E}");  // 2
// A datamodel being designed (20 operations; the datamodel module declares those not named here).
class IDesignDatamodel : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{094F979A-275A-4BE4-9101-99BF8472A285}");
    // 1. Reads the datamodel's stored form; a malformed stream raises TaggedReaderException.
    virtual void Load(TTaggedReader& reader) = 0;
    // 2. Writes it back.
    virtual void Store(TTaggedWriter& writer) = 0;
    // 3. The data source of that number; nil when the datamodel has none.
    virtual void GetDatasource(int32_t number, ComPtr<IDesignDatasource>& datasource) = 0;
    // 4. A new, empty map of a search's parameter values.
    virtual void CreateSearchParamMap(ComPtr<ISearchParamMap>& map) = 0;
    // 5. The datamodel's parameter list, which the datamodel owns; nil when it keeps none.
    virtual TParametersList* GetParamsList() = 0;

protected:
    ~IDesignDatamodel() = default;
};
// A design datamodel that callers set up for their parameters.
class IDesignParamDatamodel : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D223F1D3-BD49-4BBD-90BB-A1A351B051CF}");
    // 1. The data source of that number addresses the table.
    virtual void BindTable(int32_t number, double tableId) = 0;
    // 2. The tagged description of the parameters the caller offers.
    virtual void SetParamDescription(const std::vector<uint8_t>& description) = 0;

protected:
    ~IDesignParamDatamodel() = default;
};
KIV_INTERFACE(IDesignUnitorDatamodel, IUnknown, "{46517882-5E59-481F-8AC6-E839A13F1209}");      // 2
// The window a parameters designer works in.
class IDatamodelDesignerHost : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{92FF5DC9-9B4C-42CD-AF45-EA23D7EF40B8}");
    // 1. The window's inspector shows the object (nil clears it).
    virtual void InspectObject(QObject* object) = 0;
    // 2. The window that owns the designer's dialogs.
    virtual QWidget* GetHostWindowHandle() = 0;
    // 3. Shows the window's inspector and focuses it.
    virtual void ShowObjectInspector() = 0;
    // 4. The edited document is offered for saving.
    virtual void SetModified() = 0;

protected:
    ~IDatamodelDesignerHost() = default;
};
KIV_INTERFACE(IDatamodelDesignerLazyHost, IUnknown, "{DFAB34CF-6174-416D-A73B-146EE56715E0}");  // 1
KIV_INTERFACE(IDatasourceUsesFinder, IUnknown, "{27DA2803-A03B-42CC-9E3D-57F15645EABA}");       // 2
enum TDatamodelDragSourceType : int32_t { dstNone, dstDataSource, dstField };
KIV_INTERFACE(IDatamodelDragSource, IUnknown, "{AE8AC552-5EE5-4A85-9FFC-6749CCE4AC98}");  // 3
struct TDesignConfigInfo {
    int32_t Sel_DS_ID = 0;
    int32_t Sel_DS_Field_ID = 0;
};
enum TDatamodelDesigerParamOption : int32_t { ddpoAllowStorableParams };
using TDatamodelDesigerParamOptions = uint32_t;  // SetOf<TDatamodelDesigerParamOption>
using TSpelledObjectVisitor = std::function<void(QObject* obj, int32_t dsid, int32_t fid)>;
KIV_INTERFACE(IDatamodelDesigner, IUnknown, "{5EDE565B-866C-4F01-931A-7073DFD974DE}");  // 14
KIV_INTERFACE(IDataSourceHolder, IUnknown, "{7A883CB6-BD9A-43C1-AF44-6811E01F2C31}");   // 4
KIV_INTERFACE(IDatamodelSelector, IUnknown, "{4087F6AB-E776-4D6C-9215-E1C4CF0359EF}");  // 4
struct TConstraintViolation {
    int32_t datasourceId = 0;
    int32_t fieldId = 0;
    std::string msg;
};
using TConstraintViolationDynArray = std::vector<TConstraintViolation>;
// A control that can show a violation of the data constraints.
class IConstraintViolationHandler : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{760C8E75-7D27-4A26-9661-FD5B24D8195B}");
    // The index of the violation it showed, -1 when it showed none.
    virtual int32_t HandleConstraintViolations(const TConstraintViolationDynArray& Violations) = 0;

protected:
    ~IConstraintViolationHandler() = default;
};
KIV_INTERFACE(IRuntimeDatamodelHost, IConstraintViolationHandler, "{CC6722E8-700A-45A3-B4B3-8DA7484E1A8E}");  // 4
KIV_INTERFACE(IDataEventListener, IUnknown, "{B3D6531A-DF20-4D92-8B48-4CD88C3171CA}");                        // 4
// The run-time datamodel of a form, offered by the form host (20 operations; the first two
// declared so far, the others come with their callers).
class IRuntimeDatamodel : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{63954A45-244A-4BBE-AAC6-DB30E7FBC3ED}");
    // 1. The form's datamodel (counted); nil when the host has none.
    virtual void GetDatamodel(IDatamodel** datamodel) noexcept = 0;
    // 2. The form's data source of that id (counted); nil when it has none of that id.
    virtual void GetDatasourceByID(int32_t id, IRuntimeDatasource** datasource) noexcept = 0;

protected:
    ~IRuntimeDatamodel() = default;
};
struct TDatasourceState {
    int32_t recordIndex = 0;
    bool changed = false;
};
struct TRowReference {
    double tableID = 0;
    double rowID = 0;
};
// A data source of a form's run-time datamodel (58 operations; the first two declared so far, the
// others come with their callers).
class IRuntimeDatasource : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5CBDD2B2-83E0-46C5-9511-DFB46D81278B}");
    // 1. The data source's id in its datamodel.
    virtual int32_t GetID() noexcept = 0;
    // 2. The rows it shows (counted); nil when it has none open.
    virtual void GetRowset(IDbRowset** rowset) noexcept = 0;

protected:
    ~IRuntimeDatasource() = default;
};
KIV_INTERFACE(IRuntimeCursor, IUnknown, "{18E546B8-3658-4A96-994F-E4BD330BE073}");           // 2
KIV_INTERFACE(IDatamodelFieldsMap, IUnknown, "{ED4870E1-34FD-413D-8587-06CB866D9D6B}");      // 4
KIV_INTERFACE(ISmartFieldsMap, IUnknown, "{650BB729-73D7-407B-8161-10D6FFECBFE1}");          // 4
KIV_INTERFACE(IDesignDataSourceHolder, IUnknown, "{B35236A1-AEB4-46BF-8A3F-AF3448691799}");  // 1
// One item of a data key; Func is a TDateTimeFunction of DateFunctions (a date function in
// place of a fixed date).
struct TDataKeyItem {
    int32_t ID = 0;
    int32_t DataType = 0;
    uint8_t Func = 0;
    int32_t Constant = 0;
    bool Hidden = false;
    bool Ignore = false;
    QVariant Value;
};
KIV_INTERFACE(IDesignDataKey, IUnknown, "{AD3A2857-2ED3-47BB-8F07-139FC31CC637}");              // 11
KIV_INTERFACE(IDesignDataLocator, IDesignComponent, "{06ED6D78-DB8A-4663-A7C3-7494E8EFFFB9}");  // 2
KIV_INTERFACE(IDatamodelFieldSelector, IUnknown, "{2B7E97AE-65B3-4623-9CB0-3364098C2DF8}");     // 2
enum TKeyValueType : int32_t { vtNull, vtInteger, vtDouble, vtDateTime, vtString };
struct TKeyValue {
    TKeyValueType valueType = vtNull;
    int32_t valueInteger = 0;
    double valueDouble = 0;
    std::string valueString;
};
KIV_INTERFACE(IDataKeyTarget, IUnknown, "{E4879E59-F159-491A-A33E-CB2BDCFCC3D5}");       // 3
KIV_INTERFACE(IRuntimeDataLocator, IUnknown, "{5EC83B05-55BC-4E91-B8FC-C603AB109500}");  // 2
enum TFindCondition : int32_t {
    cndNone,
    cndEqual,
    cndNotEqual,
    cndMore,
    cndMoreOrEqual,
    cndLess,
    cndLessOrEqual,
    cndLike,
    cndNotLike,
    cndLikeEx,
    cndNotLikeEx,
    cndExpression
};
struct TFindField {
    int32_t datasource_id = 0;
    int32_t field_id = 0;
};
// Writes a search as a condition with alternatives and brackets over the fields of one table, in
// the order a reader would say it: "and" binds closer than "or", brackets group (12 operations;
// the first seven declared so far). A condition or a sequence it cannot write raises.
class IFindGenerator : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{4515547D-6104-4D88-820E-D3CEA7D160F5}");
    // 1. The table searched; what was added before stays.
    virtual void SetTable(double tableId) = 0;
    // 2, 3. A bracket opened and closed.
    virtual void OpenBracket() = 0;
    virtual void CloseBracket() = 0;
    // 4, 5. The operator between the condition or bracket before and the one after.
    virtual void And() = 0;
    virtual void Or() = 0;
    // 6. A condition on a field of the table (a one-element path, its table_id 1 or the table
    // itself); a null value compares with "no value" (cndEqual: the field is empty).
    virtual void AddCondition(const TTableFieldPath& path, TFindCondition condition, const QVariant& value) = 0;
    // 7. The search as ISearchConditions::Load reads it.
    virtual void GetSearchData(std::vector<uint8_t>& data) = 0;

protected:
    ~IFindGenerator() = default;
};
enum TIntervalStoreFormat : int32_t { isfDay, isfHour };
enum TDMNodeType : int32_t {
    DM_UNKNOWN,
    DM_ROOT,
    DM_TABLE,
    DM_QUERY_OBSOLETE,
    DM_DIRECTORY,
    DM_EXTERNAL,
    DM_TREE,
    DM_SCRIPTED
};
enum TTableType : int32_t { ttInternal, ttExternal, ttVirtual, ttView };
enum TSystemLink : int32_t { SL_NONE, SL_ELEMENTS, SL_LINKED, SL_PARENT_ELEMENTS, SL_PARENT_LINKED };
enum TSortModificator : int32_t { smDefault, smRightAlign };
struct TFieldDescriptor {
    int32_t ID = 0;
    std::string Name;
    std::string Identifier;
    int32_t DataType = 0;
    int32_t Size = 0;
    int32_t Format = 0;
    double DirectoryID = 0;
    int32_t ReferenceFieldID = 0;
    int32_t Kind = 0;
    int32_t Options = 0;
    std::string RawName;
    bool PrimaryKey = false;
    bool UseForParams = false;
    bool isPeriodic = false;
    int32_t BlobDataType = 0;
    TBlobRawType BlobRawType = brtBinary;
    int32_t scale = 0;
    TIntervalStoreFormat intervalStoreFormat = isfDay;
    std::vector<uint8_t> formatParams;
};
struct TLinkDescriptor {
    int32_t id = 0;
    std::string name;
    std::string raw_name;
    double linking_table_id = 0;
    bool is_key_link = false;
    std::vector<int32_t> tags;
};
using TLinkDescriptorDynArray = std::vector<TLinkDescriptor>;
// The description of one table (18 operations; the first ten declared so far).
class ITableMetadata : public IUnknown {
public:
    virtual double GetTableID() noexcept = 0;
    virtual void GetTableName(std::string& name) noexcept = 0;
    virtual TTableType GetTableType() noexcept = 0;
    virtual int32_t GetFieldCount() noexcept = 0;
    virtual void GetFieldByIndex(int32_t index, TFieldDescriptor& field) noexcept = 0;
    // False, with the descriptor untouched, when the table has no field of that id.
    virtual bool GetFieldByID(int32_t fieldId, TFieldDescriptor& field) noexcept = 0;
    // What the table keeps about a field beyond its descriptor (counted): a multi-lookup field's
    // kinds answer IMultiLookupFieldKindInfo; nil when the field has none.
    virtual void GetFieldExtraData(int32_t /*fieldId*/, IUnknown** data) noexcept { *data = nullptr; }
    // True when the table keeps no extra descriptor after its fields (at the index of the field
    // count); the tables that keep one answer false.
    virtual bool OmitsExtraField() noexcept { return true; }
    // 9. The relations of this table to the other table, in their stored order; a table that keeps
    // none answers none.
    virtual void GetLinksTo(TLinkDescriptorDynArray& links, double /*otherTableId*/) noexcept { links.clear(); }
    // 10. The database node that holds the table; 0 when the table names none.
    virtual double GetDatabaseID() noexcept { return 0; }

protected:
    ~ITableMetadata() = default;
};
// Told of tables whose metadata a caller has stored (2 operations; the first declared so far).
class IMetadataStorage : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{652A4BEA-0E91-4C2E-9595-92C21C2BCDD5}");
    // 1. The metadata of the table changed: what is held of it is read again on the next ask.
    virtual void TableMetadataStored(double tableId) noexcept = 0;

protected:
    ~IMetadataStorage() = default;
};
// The kinds of a multi-lookup field: each kind is a field of the row that holds the id of the row
// it links to (3 operations; the last comes with its caller).
class IMultiLookupFieldKindInfo : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D9B729C9-B91B-41F9-8D2A-3F6DB94F24E0}");
    virtual int32_t GetKindCount() noexcept = 0;
    virtual void GetKindFieldID(int32_t index, int32_t& fieldId) noexcept = 0;

protected:
    ~IMultiLookupFieldKindInfo() = default;
};
struct TFieldFullParam {
    int32_t field_ID = 0;
    int32_t field_type = 0;
    int32_t field_format = 0;
    double field_ref_ID = 0;
    std::string field_name;
    TTableFieldPath field_path;
};
using TTableGroupFieldPath = std::vector<TFieldFullParam>;
// Chooses a field of a table, following references into other tables.
class ITableFieldSelector : public IUnknown {
public:
    // The tree of the table's fields; the designer may fill the fields itself (ITableFieldFiller).
    virtual void CreateNodes(ICommonDesigner* designer, double table_id) = 0;
    // The types that may be listed (an empty filter keeps the one before) and the options.
    virtual void SetDataTypeFilter(const std::vector<int32_t>& filter, int32_t select_options) = 0;
    // Shows the selector; true when the user confirmed, with the chosen path.
    virtual bool DoSelection(TTableFieldPath& path) = 0;

protected:
    ~ITableFieldSelector() = default;
};
KIV_INTERFACE(ITableFieldSelectionOptions, IUnknown, "{E37D60A5-566F-4F77-8755-BA7A1BD7C2A5}");  // 1
// Ticks several fields.
class ITableFieldSelectorCh : public ITableFieldSelector {
public:
    // The fields of a table described by a tagged stream instead of its metadata.
    virtual void CreateNodesFromStream(const std::string& table_name, const std::vector<uint8_t>& content,
                                       double table_id) = 0;
    // Shows the selector with the fields ticked; true on OK, with the ticked fields.
    virtual bool DoGroupSelection(bool show_all_select, TTableGroupFieldPath& fields) = 0;

protected:
    ~ITableFieldSelectorCh() = default;
};
// The kernel component "table_metadata" (6 operations; the first two declared so far).
class ITableFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{29CFC548-3EBC-47AB-A679-0B9D796AE75F}");
    // The description of the table of that node id; nil when the factory has none.
    virtual void GetTableMetadata(ITableMetadata** metadata, double tableId) noexcept = 0;
    // A new field multi-selector; nil when the factory offers none.
    virtual void CreateFieldSelector(ITableFieldSelectorCh** selector) noexcept { *selector = nullptr; }

protected:
    ~ITableFactory() = default;
};
struct TShotField {
    int32_t FieldID = 0;
    int32_t FieldType = 0;
    std::string FieldName;
    int32_t Format = 0;
    double FieldRefID = 0;
    int32_t FieldRefFldID = 0;
    int32_t FieldKind = 0;
    int32_t BlobType = 0;
    int32_t RawBlobType = 0;
    int32_t PostgreSQLReview = 0;
};
using TShotFieldArray = std::vector<TShotField>;
// A designer that lists the fields of a table itself.
class ITableFieldFiller : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{DD276B45-C7E7-47A1-81B5-7670B12FA6F8}");
    // The fields of the table whose types the filter holds; an empty filter lists every type.
    virtual void FillFields(const std::vector<int32_t>& filter, TShotFieldArray& fields, double tableId) = 0;

protected:
    ~ITableFieldFiller() = default;
};
KIV_INTERFACE(IParameterListHolder, IUnknown, "{BF25D2DB-D16E-4148-853A-8B7303375BDB}");  // 2
// Reached by slot position: the value (the 18th operation) is named, the operations before it
// reserved until their implementer declares them.
class IRuntimeField : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6FD1A589-D002-4A36-B477-56038D7B4D39}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    virtual void Reserved7() noexcept {}
    virtual void Reserved8() noexcept {}
    virtual void Reserved9() noexcept {}
    virtual void Reserved10() noexcept {}
    virtual void Reserved11() noexcept {}
    virtual void Reserved12() noexcept {}
    virtual void Reserved13() noexcept {}
    virtual void Reserved14() noexcept {}
    virtual void Reserved15() noexcept {}
    virtual void Reserved16() noexcept {}
    virtual void Reserved17() noexcept {}
    virtual void GetValue(QVariant& value) noexcept = 0;

protected:
    ~IRuntimeField() = default;
};  // 20
using TDesignMetatreeNodeIDDynArray = std::vector<TDesignMetatreeNodeID>;
// What the form designer learns of a module's data node: the table whose data source it binds to
// the node and the tables that depend on it. A failure is the false result with its error.
class IDesignDataProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3ACB140B-68D2-42EA-A7DE-041DF1256E1B}");
    // Reads the node's tables; false, with the error when reading failed, leaves the provider as it was.
    virtual bool SetMetatreeNodeID(TDesignMetatreeNodeID nodeId, IError** error) noexcept = 0;
    virtual TDesignMetatreeNodeID GetMetatreeNodeID() noexcept = 0;
    virtual double GetDatasourceMetatreeID() noexcept = 0;
    // A new array each time.
    virtual TDesignMetatreeNodeIDDynArray GetDependedMetatreeIDs() noexcept = 0;
    // The object behind the interface; it lives as long as the module that made it.
    virtual TInterfacedObject* GetObject() noexcept = 0;

protected:
    ~IDesignDataProvider() = default;
};  // 5
KIV_INTERFACE_NO_IID(IDatasourceMapper, IUnknown);                                       // 1
struct TDmExpressionValueDesc {
    int32_t id = 0;
    int32_t data_type = 0;
    std::string name;
    int32_t image_index = 0;
};
using TDmExpressionValueArray = std::vector<TDmExpressionValueDesc>;
KIV_INTERFACE(IDmExpressionValueProvider, IUnknown, "{FBECBBBF-6041-4E7A-815B-08C555009213}");  // 2
KIV_INTERFACE(IDmExpression, IUnknown, "{A50A0997-A057-4B42-8588-21D434B23335}");               // 22
KIV_INTERFACE(IDmExpressionFactory, IUnknown, "{9018EF81-03BA-4AB6-83F9-EDBD2D6F992F}");        // 1
KIV_INTERFACE(IDatasourceFieldAssocer, IUnknown, "{3F09F836-5E4E-4C93-B60C-0B148CF2FE99}");     // 2
struct TAvalFilterItem {
    int32_t param_id = 0;
    TTableFieldPath path;
    int32_t filtered_type = 0;
    QVariant filtered_val;
    int32_t format_id = 0;
};
struct TAvalResItem {
    QVariant value;
    QVariant rawValue;
    double rec_id = 0;
};
using TAvalRes = std::vector<TAvalResItem>;
// Lets the user pick values among those a table field holds (6 operations; the module declares
// those not named here). The current values come in, the chosen ones go out.
class IAvaluableValuesSelector : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9A15AD78-B987-4D1E-8343-9169D87A82CE}");
    // 1. Among the values of the field at association, restricted by filter, at the moment
    // actualPoint; true when the user confirmed.
    virtual bool SelectValues(const TTableFieldPath& association, const std::vector<TAvalFilterItem>& filter,
                              int32_t mode, double actualPoint, TAvalRes& values) = 0;
    // 2. One display text per value of the directory field at the end of path (a row id of the
    // directory), in their order; empty for a row that cannot be had.
    virtual void GetDirectoryTexts(const TTableFieldPath& path, const std::vector<double>& values,
                                   std::vector<std::string>& texts) = 0;
    // 3. One text per row id of the field of the referenced table, in their order; empty for a
    // row that cannot be had.
    virtual void GetReferenceTexts(double tableId, int32_t fieldId, const std::vector<double>& ids,
                                   std::vector<std::string>& texts) = 0;
    // 4. The window the selector's dialogs belong to from now on (nil: the active form).
    virtual void SetParentWindow(QWidget* parent) = 0;
    // 5. Among the values given; true when the user confirmed. With multi several values can be
    // ticked, else one is picked; actualPoint is the moment as for the first operation (0: now);
    // dataType is the values' type (3 text, others numbers, dates among them).
    virtual bool SelectFromValues(const QVariantList& available, TAvalRes& values, bool multi, double actualPoint,
                                  int32_t dataType) = 0;

protected:
    ~IAvaluableValuesSelector() = default;
};
KIV_INTERFACE(IDatabaseProperties, IUnknown, "{5652D80B-8425-43C5-B67F-9340D99B7A39}");          // 1
KIV_INTERFACE(IGlobalConstantsProvider, IUnknown, "{EE159DC0-8EED-4CDF-A9A0-72B029244DEA}");     // 1
KIV_INTERFACE(IDesignReturnedFieldsHolder, IUnknown, "{4F0118C5-F9A8-4DC5-AAEF-D964324A3F90}");  // 6

// The data source's description when it has one (IDescribable), else empty.
std::string GetDatasourceDescription(IDesignDatasource* datasource);

}  // namespace kiv
