// The parameters of forms, reports, queries, searches and server tasks. A parameter's value is an
// array of single values: empty = no value, one element = a value, several = a list of values.
// Beside the values and their conversions to and from variants, typed texts and pasted texts:
// the parameter list (one descriptor per parameter), the parameter map through which a caller
// fills the parameters of what it calls, and the controlled parameters whose start values can be
// restored. Everything here runs on the GUI thread.
#pragma once

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/core/params/VarKinds.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// ---------------------------------------------------------------------------------------------
// Single values

enum TSingleType : uint8_t { svtNull, svtBool, svtInt, svtDouble, svtDate, svtString, svtBinary };

struct TSingleValue {
    TSingleType dataType = svtNull;
    double number = 0;  // svtBool (1 or 0), svtInt (a whole number), svtDouble, svtDate
    std::string text;   // svtString
    TBytes bin_val;     // svtBinary

    void clear();
    bool isNull() const { return dataType == svtNull; }
    void fromBool(bool b);
    void fromInt(int64_t i);
    void fromDouble(double d);
    void fromDate(double dt);
    void fromString(std::string s);
    void fromBinary(TBytes bytes);
    // Integer kinds are truncated; empty, null, error, decimal and interface kinds leave the
    // value null. An array raises EAssertionFailed: callers split arrays first.
    void fromVariant(const QVariant& v);

    // The whole part toward zero; a text read as a number (0 when it does not read).
    int64_t toInt() const;
    double toDouble() const;
    // "Да" / "Нет" for a boolean; empty for null and binary values.
    std::string toString() const;
    // An integer as a 64-bit integer variant, so that ids above 2^31 - 1 keep their value.
    QVariant toVariant() const;
    // Strings with strings (by UTF-16 code units), byte arrays with byte arrays, numbers (bool,
    // int, double, date) with numbers: -1, 0 or 1. Otherwise the difference of the dataTypes, so
    // that a null sorts first.
    int compare(const TSingleValue& other) const;

    friend bool operator==(const TSingleValue&, const TSingleValue&) = default;
};

using TSingleValues = std::vector<TSingleValue>;

TSingleType GetParamValType(const TSingleValues& val);
// Empty, or one null element; a list of several values is never null.
bool ParamValIsNull(const TSingleValues& val);
bool ParamValIsArray(const TSingleValues& val);
bool ParamValIsBinary(const TSingleValues& val);
TBytes ParamValToBinary(const TSingleValues& val);
TSingleValues BinaryToParamVal(const TBytes& bytes);
TSingleValues NullToParamVal();
TSingleValues BoolToParamVal(bool b);
TSingleValues IntToParamVal(int64_t i);
TSingleValues DoubleToParamVal(double d);
TSingleValues DateToParamVal(double dt);
TSingleValues StringToParamVal(const std::string& s);
// A byte array: one binary element; another array: one element per array element; empty: no
// value; Null: one null element; anything else: one element.
TSingleValues VariantToParamVal(const QVariant& v);
// Empty: Null; one element: its variant; several: a variant array.
QVariant ParamValToVariant(const TSingleValues& val);
std::vector<double> ParamValToDoubleArray(const TSingleValues& val);
int CompareByteArrays(const TBytes& a, const TBytes& b);
int ParamValCompare(const TSingleValues& a, const TSingleValues& b);

// ---------------------------------------------------------------------------------------------
// Variants, data types and texts

// Numbers and dates by value, texts read as numbers (0 when they do not read), booleans 1 or 0;
// 0 for every other kind.
double VariantToNumber(const QVariant& v);
// Numbers: not 0; texts "ДА", "Д", "TRUE", "T" and "0", "НЕТ", "Н", "FALSE", "F" (trimmed, any
// case), other texts by their number; booleans by value; dates and every other kind false.
bool VariantToBoolean(const QVariant& v);
// Numbers and dates by value, texts read as date-times; the current date and time otherwise.
double VariantToDateTime(const QVariant& v);
// Numbers as float texts (true as -1), dates as date-time texts, texts as they are; empty else.
std::string VariantToString(const QVariant& v);
// The field data type of a variant's kind: 1 integers, 2 floats, 3 texts, 4 dates, 7 booleans,
// 0 every other kind.
int32_t VariantTypeToQuorvelType(const QVariant& v);
// Makes v fit a field of dataType: empty becomes Null; a numeric type keeps a numeric kind and
// turns anything else into a double (a boolean type through VariantToBoolean first); any other
// type takes the text.
void CastVariantToQuorvelType(int32_t dataType, QVariant& v);
// An array: one double per element, read only from 16/32-bit signed integers, singles, doubles
// and dates (0 for every other kind). A non-array: itself read as a number, which raises
// EVariantError when its kind does not read as one.
std::vector<double> VariantToDoubleArray(const QVariant& v);
// Data types whose values share a notation give equal results: 1 and 7; 4, 5, 6, 10 and -1.
int32_t FieldTypeNotation(int32_t dataType);
// The value a typed text gives for dataType; unassigned when it gives none. A date that the
// global format settings do not read is asked of format's IDateFormat, whose failures are
// logged.
QVariant ValueFromString(const std::string& text, int32_t dataType, IFormat* format);

// The name of the clipboard format of the program's own copies of grid data with a header.
inline constexpr char kFullDataClipboardFormat[] = "KIVORA_FULL_DATA";
// The values pasted text gives: in full-data mode (while the clipboard offers the full-data
// format) the header lines first give none; the other lines split at "\r\n", their cells at
// "\t", and every non-empty cell that gives a value adds it.
QVariantList ValueFromClipboardText(const std::string& text, int32_t dataType, IFormat* format);
// The same with the mode given rather than asked of the clipboard.
QVariantList ValuesFromPastedText(const std::string& text, int32_t dataType, IFormat* format, bool fullData);
// The distinct values in first-seen order; the integer 1 and the double 1.0 are one value.
QVariantList UniqueValues(const QVariantList& values);
// -1, 0 or 1 (arrays by VarArrayCompare); empty first, then Null; -1 when the two cannot be
// compared.
int VarCompare(const QVariant& a, const QVariant& b);
int VarArrayCompare(const QVariant& a, const QVariant& b);

// ---------------------------------------------------------------------------------------------
// Parameter lists

class TParametersList;
class TParametersMap;

// Implemented by the owners of lists and maps.
class IParamListHost : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7F325109-B6E6-42B0-AEA8-FA3C51AA8907}");
    // The owner's content changed.
    virtual void SetModified() = 0;
    virtual void ParamsChanged() = 0;

protected:
    ~IParamListHost() = default;
};
// Gives the parameter list of its implementer.
class IParamListGetter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5091D5F0-DFC8-4BE1-B35A-F499D9D1B6BF}");
    virtual TParametersList* GetParametersList() = 0;

protected:
    ~IParamListGetter() = default;
};
// Two operations, declared by the code that implements it.
class IParamHelper : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{189E80EF-46BA-4A60-BA81-94B9CB61C2AA}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}

protected:
    ~IParamHelper() = default;
};
// Gives the map itself.
class IParametersMapObject : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6FC517CE-E404-44E9-B5E7-9A076729DEFA}");
    virtual TParametersMap* GetObject() = 0;

protected:
    ~IParametersMapObject() = default;
};

enum TParamStoreKind : uint8_t { pskDefault, pskUnstorable, pskStorable };

// The form opened for choosing a parameter's value.
struct TAssocForm {
    double form = 0;  // node id; 0 when none
    TBytes params;    // the form's stored parameter map
    int32_t ds = 0;
    int32_t field = 0;
    int32_t control = 0;
};

struct TParamBind {
    int32_t kind = 0;  // 1 a function, 2 a constant
    int32_t arg = 0;   // its id
};

struct TParamDescriptor {
    int32_t ID = 0;
    int32_t DataType = 0;
    TTableFieldPath Association;
    int32_t associationActualPoint = 0;
    TTableFieldPath SelectedField;
    std::string Name;
    std::string Caption;
    TDateTimeFunction Func = sfNone;
    int32_t Constant = 0;
    bool Hidden = false;
    bool ParamIgnore = false;
    int32_t Format = 0;
    int32_t GroupIndex = 0;
    TSingleValues ParamVal;
    bool applyToDatamodel = false;
    bool NoAssigned = false;
    int32_t ParamID = 0;
    bool OneValue = false;
    bool NotNull = false;
    ComPtr<IMetedataFilter> MetedataFilter;
    TAssocForm AssocForm;
    TParametersList* src_list = nullptr;  // not owned
    int32_t src_param_id = 0;
    int32_t associate_datasource = 0;
    int32_t associate_field = 0;
    bool AllValue = false;
    bool ReturnValue = false;
    TParamStoreKind storeKind = pskDefault;
    bool fileDlg = false;
    TBytes displayExpression;
    TParamBind bind;
    bool isModified = false;
    bool copy_of_src_list = false;
    std::string note;
};
using PParamDescriptor = TParamDescriptor*;

// A table's description as a list reads it: its fields, found by id through fieldIndex.
struct TTableRec {
    double ID = 0;
    std::vector<TFieldDescriptor> Fields;
    std::unordered_map<int32_t, size_t> fieldIndex;  // the first field of each id

    const TFieldDescriptor* FindField(int32_t fieldId) const;
};

// Where a descriptor's value comes from; at most one source is in force, in this precedence.
enum class TParamValueSource : uint8_t { Ignored, Datasource, Parameter, Function, Constant, Literal };
TParamValueSource ParamValueSource(const TParamDescriptor& param);

// A sub-component of its owner; reports insertions and deletions to the owner's IParamListHost
// unless externally managed.
class TParametersList : public QObject {
    Q_OBJECT
public:
    TParametersList(QObject* owner, ComPtr<IKivoraKernel> kernel);
    // A list of a server task; the flag itself is not read.
    TParametersList(QObject* owner, ComPtr<IKivoraKernel> kernel, bool forServerTasks);
    ~TParametersList() override;

    int Count() const { return static_cast<int>(items_.size()); }
    PParamDescriptor Add(bool defInit);
    // Asserts index <= Count. With defInit the descriptor gets a new ID and the caption
    // "Параметр " and its id.
    PParamDescriptor InsertAt(int index, bool defInit);
    // A descriptor about to be read from a stored form: a bare one with a new ID (the reader is
    // left to the caller).
    PParamDescriptor InsertAt(int index, TTaggedReader& reader);
    void Delete(int index);
    void Clear();
    PParamDescriptor GetItem(int index) const;
    PParamDescriptor Find(int32_t id) const;
    // The descriptor whose Name is name, else the first whose Caption is.
    PParamDescriptor Find(const std::string& name) const;
    int IndexOf(int32_t id) const;
    bool HasBindWithParam(int32_t id) const;

    // One counter for the whole process, on the GUI thread: the first id handed out is 2.
    static int32_t GetNewID();
    // Loading a list raises the counter to the highest id read.
    static void RaiseNewID(int32_t loadedId);

    // Empties the list and copies every descriptor of source (names left out).
    void Assign(const TParametersList* source);
    // Every field but Name, src_list, src_param_id and copy_of_src_list; the filter is shared.
    static void AssignParam(TParamDescriptor& dest, const TParamDescriptor& src);
    void AssignValues(const TParametersList& values);
    void AssignValuesFull(const TParametersList& values);
    void AssignWithSrcIds(const TParametersList& source);
    static void SetParamValue(TParamDescriptor& dest, const TParamDescriptor& src);

    // Bit 0 (1): skip descriptors that have a value; bit 1 (2): directory parameters keep their
    // constant but take its ignored state.
    void CalcConstants(int options);
    static bool CalcParameterConstant(TParamDescriptor& param, IGlobalConsts* consts);
    void CalcDateTimeFunctions(bool force);
    static bool CalcParameterDateTimeFunction(TParamDescriptor& param);
    // Whole numbers (16-bit unsigned) for types 1 and 2 from the functions of a day, month or
    // year; the function's date otherwise.
    static QVariant EvaluateDateTimeFunction(TDateTimeFunction func, int32_t dataType);

    // Whether a descriptor takes part in storing or loading configuration values.
    static bool StoresConfValue(const TParamDescriptor& param, TParamConfValStoreType storeType);
    static bool LoadsConfValue(const TParamDescriptor& param, TParamConfValStoreType storeType);
    // Takes the configuration values of a loaded list into the descriptors that take part.
    void AssignConfValues(const TParametersList& loaded, TParamConfValStoreType storeType);

    // The bytes of the configuration-values form of the descriptors that take part; empty when
    // none does.
    TBytes StoreConfValues(TParamConfValStoreType storeType) const;
    // Nothing for empty content or when no descriptor takes part; else a list of the same kernel
    // loads content and its values are taken (AssignConfValues).
    void LoadConfValues(const TBytes& content, TParamConfValStoreType storeType);

    // The stored forms. Store writes the signature, then every descriptor (with sourceList only
    // those copied from it or from nowhere, under their source ids and without names). A text
    // that code page 1251 cannot hold is refused before anything is written.
    void Store(TTaggedWriter& writer, int options = 0, const TParametersList* sourceList = nullptr) const;
    void StoreParam(int index, TTaggedWriter& writer, int options = 0) const;
    // The full form or the configuration-values form: appends the descriptors read, or with
    // controlled parameters loads only into the controlled descriptors there are. A malformed
    // stream raises TaggedReaderException and leaves the list as it was.
    void Load(TTaggedReader& reader, IControlledParameters* controlledParameters = nullptr);
    // The values-only form into the descriptors there are.
    void LoadValues(TTaggedReader& reader);
    // The list that node content holds (the input parameters, else those inside its last
    // datamodel), a sub-component of owner (the caller's without one); nil when it holds none.
    static TParametersList* CreateFromNodeContent(QObject* owner, TTaggedReader& reader, ComPtr<IKivoraKernel> kernel);
    // Loads the list that node content holds; false when it holds none.
    bool LoadFromNodeContent(TTaggedReader& reader);
    // Asks the cache for the tables of every association of a stored list.
    static void PrefrtchMetadata(INodeInfoCache* nodeInfoCache, TTaggedReader& reader);

    // The node storage of the kernel's session; asserts a kernel.
    INodesStorage* NodeStorage();
    // The description of a table from its node content, read once per list; a session error
    // raises.
    const TTableRec& LoadTablesInfo(double tableId);
    // The directory of that field of the table; 0 when the table has no such field.
    double GetFieldDirectoryID(int32_t fieldId, double tableId);
    // Appends to users the other descriptors whose value-choosing form takes parameter paramId
    // through its stored map; sourceDatamodel is the one whose parameters those maps read. A form
    // whose content cannot be read is passed over; without the kernel's "datamodel" and
    // "parameter_manager" components it raises.
    void FindParamUsers(IDesignDatamodel* sourceDatamodel, int32_t paramId, std::vector<TParamUser>& users);
    // The strongly stored values in the user's configuration, folder confName of ownerId, item
    // controlId. Nothing without the program's kernel and the list's.
    void StoreParamsValuesToConf(const std::string& confName, int32_t controlId, double ownerId);
    void LoadParamValuesFromConf(const std::string& confName, int32_t controlId, double ownerId);

    IKivoraKernel* Kernel() const { return kernel_.Get(); }
    bool IsForServerTasks() const { return FIsForServerTasks; }
    bool ExternalManaged() const { return FExternalManaged; }
    void SetExternalManaged(bool value) { FExternalManaged = value; }
    IParamListHost* Host() const { return host_; }

private:
    void ReportModified();

    ComPtr<IKivoraKernel> kernel_;
    bool FIsForServerTasks = false;
    bool FExternalManaged = false;
    ComPtr<INodesStorage> FNodesStorage;
    std::vector<std::unique_ptr<TTableRec>> LoadedTables;
    IParamListHost* host_ = nullptr;  // the owner's, which outlives its sub-component
    std::vector<std::unique_ptr<TParamDescriptor>> items_;
};

// ---------------------------------------------------------------------------------------------
// Controlled parameters

struct TStartParameterValue {
    explicit TStartParameterValue(const TParamDescriptor& descriptor);
    int32_t id = 0;
    bool ignored = false;
    TSingleValues value;
};

class TControlledParameters : public TImplements<TPersistentWithInterface, IControlledParameters> {
public:
    void SetControlledParameters(const std::vector<int32_t>& ids) override;
    TControlledParameters* GetObject() override { return this; }

    bool IsControlled(int32_t id) const;
    bool ControlsNothing() const { return controlledParameters.empty(); }
    // The start value of that id; nil when none.
    const TStartParameterValue* Find(int32_t id) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Keeps the start value of each controlled id of modifiedIds that params holds, once.
    void SetStartParams(const TParametersList& params, const std::vector<int32_t>& modifiedIds);
    // Restores the ignored state and the value of each controlled parameter from its start
    // value, then forgets the start values.
    void Revert(TParametersList& params);

private:
    std::vector<int32_t> controlledParameters;
    std::vector<std::unique_ptr<TStartParameterValue>> items_;
};

// ---------------------------------------------------------------------------------------------
// Parameter maps

enum TParamMapValueKind : uint8_t { mvkUpdatedValue, mvkOwnParameters, mvkSouField, mvkSouControl };

class TParametersMapItem {
public:
    struct TOnParam {
        int32_t sou_param_id = 0;
    };
    struct TOnField {
        int32_t sou_uid = 0;
        int32_t sou_field_id = 0;
    };
    struct TOnValue {
        int32_t constant = 0;
        TDateTimeFunction datetime_func = sfNone;
        bool ignored = false;
        TSingleValues paramVal;
    };
    struct TOnControl {
        int32_t sou_control_id = 0;
    };

    TParamMapValueKind map_kind = mvkUpdatedValue;
    int32_t param_id = 0;
    int32_t data_type = 0;
    bool hidden = false;
    bool not_null = false;
    bool one_value = false;
    TOnParam map_on_param;
    TOnField map_on_field;
    TOnValue map_on_value;
    TOnControl map_on_control;

    // Each sets the kind and gives its part.
    TOnValue& MapOnUpdatedValue();
    TOnParam& MapOnParameters();
    TOnField& MapOnSouField();
    TOnControl& MapOnSouControl();
    // A value item gives its value, function, flags and constant to a descriptor of the same
    // notation; it never clears NotNull.
    void AssignMappedValueToParam(TParamDescriptor& descriptor) const;
};

// A sub-component of its owner that owns its items. Its interface references are counted without
// ever freeing it: the owner frees it, and freeing it while references remain raises.
class TParametersMap
    : public TImplements<TComponentWithInterface, ISearchParamBind, IDesignParametersMap, IParametersMapObject> {
    Q_OBJECT
public:
    // host: the given one, or the owner's IParamListHost; either outlives the map (the owner's
    // children go while it is being destroyed, when it can no longer be called), so it is held
    // without a reference.
    explicit TParametersMap(QObject* owner, IParamListHost* host = nullptr);
    ~TParametersMap() override;

    int Count() const { return static_cast<int>(items_.size()); }
    TParametersMapItem* Add(int32_t paramId, int32_t dataType);
    TParametersMapItem* Find(int32_t paramId) const;
    // Find, else Add; reports SetModified either way.
    TParametersMapItem* Get(int32_t paramId, int32_t dataType);
    TParametersMapItem* GetItem(int index) const;
    // Removes every item of that id, from the end, reporting SetModified after each.
    void Delete(int32_t paramId);
    void Clear();
    // Copies every item of source, then tells the search host.
    void Assign(const TParametersMap& source);

    // ISearchParamBind
    bool IsParamBind(int32_t paramId) override;
    // IDesignParametersMap
    void BindParam2DmElement(int32_t paramId, int32_t souUid, int32_t souFieldId, int32_t dataType) override;
    // Only a value that is not Null, empty or an array.
    void BindParam2Value(int32_t paramId, int32_t dataType, const QVariant& value) override;
    void BindParam2Values(int32_t paramId, int32_t dataType, const QVariant& values) override;
    // IParametersMapObject
    TParametersMap* GetObject() override { return this; }

    void BindParamAsPrimaryKey(double rowId);
    void BindParamAsValue(const TParamDescriptor& descriptor);
    bool IsParamBindExists(int32_t paramId) const;
    // Value items take the values of their constants; a directory constant's row is looked up
    // through the kernel's session (a failed lookup raises).
    void CalcConstants(IKivoraKernel* kernel);
    // Value items with a function take its date; the function stays.
    void CalcDateTimeFunctions();
    // Data-source uids: announced to the unitor (prepare), or replaced by its translation.
    void MapLoaded(IDatamodelUnitor* unitor, bool prepare);
    void SetSearchParamMapHost(ComPtr<ISearchParamMapHost> host) { spm_host = std::move(host); }

    // The stored form: the items appended after those there are. A malformed stream raises
    // TaggedReaderException and leaves the map as it was.
    void Store(TTaggedWriter& writer) const;
    void Load(TTaggedReader& reader);
    TBytes GetContent() const;
    // Empties the map, then loads.
    void SetContent(const TBytes& bytes);
    // Forgets the hosts.
    void Cleanup();

private:
    void ReportModified();
    TParametersMapItem* FindOrAdd(int32_t paramId, int32_t dataType);
    void BindValues(int32_t paramId, int32_t dataType, const QVariant& value, bool oneValue);

    IParamListHost* host = nullptr;
    ComPtr<ISearchParamMapHost> spm_host;
    std::vector<std::unique_ptr<TParametersMapItem>> items_;
};

}  // namespace kiv
