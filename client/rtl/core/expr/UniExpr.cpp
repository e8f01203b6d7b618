#include "rtl/core/expr/UniExpr.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "rtl/core/colors/ColorNames.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/params/param_list.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Element stream tags.
constexpr TBinTag tagId = 1, tagName = 2, tagTag = 3, tagSameIsPrev = 22;
// The element tags are part of the stored format, so a changed number makes saved expressions
// unreadable. The base Load takes tags 1, 2, 3 and 22 for itself and hands the rest to LoadTag, so
// an element's own tags must differ from those four.
constexpr TBinTag tagDatasource = 12, tagFieldPath = 14, tagSubId = 32;
constexpr TBinTag tagDataType = 21, tagNull = 20, tagNumber = 17, tagText = 7, tagDate = 18, tagBool = 19,
                  tagColor = 28, tagFontStyle = 29;
constexpr TBinTag tagGlobalConst = 10, tagParam = 11, tagFunc = 6, tagArgs = 33;
constexpr TBinTag tagOperation = 4, tagRange = 26, tagRangeAny = 27;
constexpr TBinTag tagSymbol = 5, tagCaption = 15, tagCollapsed = 16;
constexpr TBinTag tagDecoration = 24, tagInsert = 25, tagDsId = 30, tagPropId = 31;
// Expression stream tags.
constexpr TBinTag tagKind = 1;

// Cuts bytes up to the space character at both ends. The unsigned cast matters for UTF-8: bytes
// from 0x80 up, as in Cyrillic letters, would be negative in a signed char and be cut as blanks.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string FormatOf(IFormat* format, const QVariant& value) {
    std::string text;
    format->FormatValue(value, text);
    return text;
}

// dd.mm.yyyy hh:nn:ss
std::string FullDateTimeText(double dt) {
    // A date out of range is left to DateTimeToStrChk and is not split or decoded here.
    if (!IsDateInRange(dt)) return DateTimeToStrChk(dt);
    double date = 0, time = 0;
    SplitDateTimeExactly(dt, date, time);
    const std::chrono::year_month_day ymd = DecodeDate(date);
    // Rounds the day fraction to whole seconds: 0.75 gives 64800, shown as 18:00:00. The remainder
    // turns a fraction rounded up to 86400 into 0, so the hour does not print as 24.
    const long long secs = std::llround(time * 86400.0) % 86400;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04d %02lld:%02lld:%02lld", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()), secs / 3600, secs / 60 % 60,
                  secs % 60);
    return buf;
}

// Bit i selects names[i], lowest bit first: 5 has bits 0 and 2 set and gives
// "Жирный,Подчеркнутый". Bits above the fourth are ignored, so a value with none of the four set
// reads as "Нормальный".
std::string FontStyleText(int64_t bits) {
    static const char* const names[] = {"Жирный", "Наклонный", "Подчеркнутый", "Зачеркнутый"};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (!((bits >> i) & 1)) continue;
        if (!text.empty()) text += ",";
        text += names[i];
    }
    return text.empty() ? "Нормальный" : text;
}

// The whole part as the 32 bits a colour or a style set keeps (colours above 2^31 wrap to the
// negative values their items hold).
int32_t Truncated(double number) {
    // Converting a double outside the int64_t range is undefined, so infinities, NaN and
    // magnitudes from 9.2e18, just under 2^63, become 0 first.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    // Goes through 64 bits and keeps the low 32: 4278190080 (0xFF000000) comes out as -16777216.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number)));
}

}  // namespace

// The caption is written only when the parameter is found, so a caller supplies its own text on
// false. The list must not be null.
bool FindParameterCaption(TParametersList* list, int32_t id, std::string& caption) {
    const PParamDescriptor param = list->Find(id);
    if (!param) return false;
    caption = param->Caption;
    return true;
}

// Being declared as not returning lets the default case of CreateElement end without a return
// value.
[[noreturn]] void RaiseUnknownElementKind(int32_t kind) {
    throw Exception("Неизвестный тип элемента выражения [" + std::to_string(kind) + "]");
}

// ---------------------------------------------------------------------------------------------

TExprElementsHolder::~TExprElementsHolder() {
    _desroying = true;
    for (TBaseExprElement* element : elements_) {
        // Cutting the link back makes the element's destructor skip DeleteElement, which would
        // otherwise change the holder's collection while this loop walks it.
        element->FExpression = nullptr;
        delete element;
    }
}

TBaseExprElement* TExprElementsList::GetElement(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

// The pointer that was at this place is overwritten, not freed; the replaced element still belongs
// to the holder.
void TExprElementsList::SetElement(int32_t index, TBaseExprElement* element) {
    KIV_ASSERT(index >= 0 && index < Count());
    items_[static_cast<size_t>(index)] = element;
}

void TExprElementsList::Insert(int32_t index, TBaseExprElement* element) {
    // An index equal to Count() is allowed here, unlike in the other methods, and appends.
    KIV_ASSERT(index >= 0 && index <= Count());
    items_.insert(items_.begin() + index, element);
}

// Takes the element out of the order only. It stays registered with the holder and lives on until
// FreeElement or the end of the holder.
void TExprElementsList::Delete(int32_t index) {
    KIV_ASSERT(index >= 0 && index < Count());
    items_.erase(items_.begin() + index);
}

// GetID gives a number to an element that has none yet, so even a search can assign ids to the
// elements it passes. Answers -1 when nothing matches.
int32_t TExprElementsList::IndexOfElement(int32_t id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->GetID() == id) return static_cast<int32_t>(i);
    return -1;
}

void TExprElementsList::Store(TTaggedWriter& writer) const {
    for (TBaseExprElement* element : items_) {
        // The kind must come directly before the element's stream, because Load reads them as a
        // pair. The nested stream also keeps tagKind and tagId apart, which are both 1.
        writer.PutInt(tagKind, element->Kind());
        TMemoryTaggedWriter stream;
        element->Store(stream);
        writer.PutStream(stream);
    }
}

void TExprElementsList::StoreAs(TBinTag tag, TTaggedWriter& writer) const {
    // An empty list leaves no tag behind, so whoever reads the stream has to take a missing tag as
    // an empty list.
    if (items_.empty()) return;
    TMemoryTaggedWriter stream;
    Store(stream);
    writer.PutStream(tag, stream);
}

// ---------------------------------------------------------------------------------------------

TUniversalExpression::TUniversalExpression(QObject* owner, ComPtr<IKivoraKernel> kernel)
    : QObject(owner), FKernel(std::move(kernel)) {}

// Deletes the elements while the other members of the expression still exist, since members are
// destroyed only after this body.
TUniversalExpression::~TUniversalExpression() { _holder.reset(); }

void TUniversalExpression::Store(TTaggedWriter& writer) const { FElements.Store(writer); }

void TUniversalExpression::StoreAs(TBinTag tag, TTaggedWriter& writer) const {
    TMemoryTaggedWriter stream;
    Store(stream);
    if (stream.MemorySize() == 0) return;
    writer.PutStream(tag, stream);
}

// Keeps ids unique within one load. The first element with an id keeps it and a later one with the
// same id gets a new one: stored ids 3 and 3 load as 3 and a number from NewID. The new number
// joins used as well, so a later stored id equal to it is replaced in its turn.
void TUniversalExpression::FixLoadedID(TBaseExprElement* element, std::unordered_set<int32_t>& used) {
    int32_t id = element->StoredID();
    if (id == 0) return;  // a pasted element takes its id on first use
    if (used.count(id)) {
        id = NewID();
        element->InterenalSetID(id);
    } else {
        UpdateID(id);
    }
    used.insert(id);
}

// Load calls this on both of its ways out, so after a failed read the elements already taken in
// are numbered too. GetID is what gives an id to those that came with 0.
void TUniversalExpression::FinishLoad() {
    for (TBaseExprElement* element : FElements.Items()) UpdateID(element->GetID());
    Changed();
}

// Replaces the contents and is not atomic: the old list is cleared first, and when reading raises,
// the elements loaded up to then stay and the exception goes on to the caller.
void TUniversalExpression::Load(TTaggedReader& reader) {
    FElements.Clear();
    std::unordered_set<int32_t> used;
    try {
        std::unique_ptr<TMemoryTaggedReader> stream;
        while (TBinTag tag = reader.NextTag()) {
            if (tag != tagKind) continue;
            TBaseExprElement* element = CreateElement(reader.GetInt(), FKernel, this);
            // A kind with nothing behind it means a cut-off stream, which is an error and not an
            // empty element.
            if (reader.NextTag() == TagEof) throw TaggedReaderException("Invalid tag tag:0 size:0 need-tag:202");
            reader.GetStream(stream);
            element->Load(*stream, false);
            FixLoadedID(element, used);
            // An element enters the order only after it has loaded in full; one that raised while
            // loading is known to the holder alone, which deletes it later.
            FElements.Add(element);
        }
    } catch (...) {
        FinishLoad();
        throw;
    }
    FinishLoad();
}

void TUniversalExpression::LoadFromBinary(const std::vector<uint8_t>& bytes) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    Load(reader);
}

std::vector<uint8_t> TUniversalExpression::ToBinary() const {
    TMemoryTaggedWriter writer;
    Store(writer);
    return writer.ToByteArray();
}

// Copies by a round trip through the binary form, so this expression gets elements of its own with
// the stored ids. The bytes are complete before Load clears the list, which makes assigning an
// expression to itself work. A null source changes nothing.
void TUniversalExpression::Assign(const TUniversalExpression* source) {
    if (!source) return;
    LoadFromBinary(source->ToBinary());
}

// Counts up until the counter reaches the largest int32_t, then looks for the lowest free positive
// number: with 1, 2 and 4 taken it answers 3. The scan covers the holder, so elements outside the
// ordered list count too. It reads StoredID because GetID on an element without an id would call
// NewID again.
int32_t TUniversalExpression::NewID() {
    if (FId < std::numeric_limits<int32_t>::max()) return ++FId;
    std::unordered_set<int32_t> taken;
    if (_holder)
        for (TBaseExprElement* element : _holder->Items()) taken.insert(element->StoredID());
    int32_t id = 1;
    while (taken.count(id)) ++id;
    return id;
}

void TUniversalExpression::Clear() {
    FElements.Clear();
    // Numbering starts again, so the next id handed out by NewID is 1.
    FId = 0;
    Changed();
}

void TUniversalExpression::AddElement(TBaseExprElement* element) {
    if (!_holder) _holder = std::make_unique<TExprElementsHolder>();
    _holder->Add(element);
}

// Only unregisters the element. Its destructor calls this, so deleting here would free it twice;
// FreeElement is the method that deletes.
void TUniversalExpression::DeleteElement(TBaseExprElement* element) {
    if (_holder) _holder->Remove(element);
}

// Does nothing for a pointer the holder does not contain. The ordered list is not touched, so the
// element has to be taken out of it beforehand or a dangling pointer remains there. The destructor
// unregisters once more through DeleteElement, so Remove must accept an element that is already
// gone.
void TUniversalExpression::FreeElement(TBaseExprElement* element) {
    if (!_holder || !_holder->Contains(element)) return;
    _holder->Remove(element);
    delete element;
}

// A provider set on the expression wins; otherwise the parent object is asked, if it implements
// IUnknown. The answer is not kept, so the parent is asked on each call, and it may be null, which
// callers have to test.
ComPtr<IExprDataProvider> TUniversalExpression::GetDataProvider() const {
    if (mDataprovider) return mDataprovider;
    ComPtr<IExprDataProvider> provider;
    if (auto* owner = dynamic_cast<IUnknown*>(parent()))
        owner->QueryInterface(IExprDataProvider::IID, reinterpret_cast<void**>(provider.Put()));
    return provider;
}

std::vector<int32_t> TUniversalExpression::GetLastSelectedArgument() const {
    return mOnGetLastSelectedArgument ? mOnGetLastSelectedArgument() : FLastSelectedArgument;
}

// The own copy is written even when a callback is set, but GetLastSelectedArgument prefers its
// callback over that copy.
void TUniversalExpression::SetLastSelectedArgument(const std::vector<int32_t>& path) {
    FLastSelectedArgument = path;
    if (mOnSetLastSelectedArgument) mOnSetLastSelectedArgument(path);
}

void TUniversalExpression::ReparseIfNeed() {
    if (FChangeNo == FInfoChangeNo) return;
    Reparse();
    // Recorded after the parse, so when Reparse raises, the numbers still differ and the next call
    // tries again.
    FInfoChangeNo = FChangeNo;
}

bool TUniversalExpression::HasError() {
    ReparseIfNeed();
    return mHasError;
}

std::string TUniversalExpression::TextPresentation() {
    ReparseIfNeed();
    std::string text;
    for (size_t i = 0; i < FElements.Items().size(); ++i) {
        if (i > 0) text += ' ';
        text += FElements.Items()[i]->TextPresentation();
    }
    return text;
}

TExprKind TUniversalExpression::Kind() const {
    if (FElements.IsEmpty()) return ekEmpty;
    if (FElements.Count() == 1) {
        // The range test relies on the numeric order of the element kinds: a kind placed between
        // eekField and eekParam would make a lone element of it simple.
        const TExprElementKind kind = FElements.GetElement(0)->Kind();
        if (kind >= eekField && kind <= eekParam) return ekSimple;
    }
    return ekComplex;
}

// Answers 0 when no function lies in the range, its id when exactly one does and -1 for several,
// even for the same function twice. Both bounds belong to the range: for 10 to 20, functions 12
// and 30 give 12, while 12 and 15 give -1.
int32_t TUniversalExpression::ContainsFunctionRange(int32_t functionId1, int32_t functionId2) const {
    int32_t found = 0;
    bool any = false;
    for (TBaseExprElement* element : FElements.Items()) {
        auto* function = dynamic_cast<TFunctionExprElement*>(element);
        if (!function || function->FFuncID < functionId1 || function->FFuncID > functionId2) continue;
        if (any) return -1;
        any = true;
        found = function->FFuncID;
    }
    return found;
}

// Looks for field elements of datasource -1 whose path begins with the parameter's id; what
// follows in the path does not matter.
bool TUniversalExpression::IsParamUsed(int32_t paramId) const {
    for (TBaseExprElement* element : FElements.Items()) {
        auto* field = dynamic_cast<TFieldExprElement*>(element);
        if (field && field->FDatasourceID == -1 && !field->FFieldPath.empty() && field->FFieldPath[0] == paramId)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

TBaseExprElement::TBaseExprElement(ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression)
    : FKernel(std::move(kernel)), FExpression(expression) {
    // The expression is needed at once, because the element registers with it here. From then on
    // the holder deletes it, so elements have to be created with new.
    KIV_ASSERT(expression != nullptr);
    expression->AddElement(this);
}

TBaseExprElement::~TBaseExprElement() {
    // An element deleted on its own must leave the holder, or the holder would delete it again.
    // While the holder itself is going this step is skipped.
    if (FExpression && FExpression->_holder && !FExpression->_holder->Destroying()) FExpression->DeleteElement(this);
}

bool TBaseExprElement::GetInterface(const GUID&, void** out) {
    *out = nullptr;
    return false;
}

// Ids are given on first request, so 0 means not numbered yet. An element cut off from its
// expression answers 0 and stays without a number.
int32_t TBaseExprElement::GetID() {
    if (!FExpression) return 0;
    if (FId == 0) FId = FExpression->NewID();
    return FId;
}

ComPtr<IExprDataProvider> TBaseExprElement::Provider() const {
    KIV_ASSERT(FExpression != nullptr);
    return FExpression->GetDataProvider();
}

// Asking GetID here numbers the element if needed, so saving can change it. Subclasses call this
// first and then add their own tags.
void TBaseExprElement::Store(TTaggedWriter& writer) {
    writer.PutInt(tagId, GetID());
    writer.PutString(tagName, FName);
    writer.PutString(tagTag, FTag);
    writer.PutEmptyIf(tagSameIsPrev, FSameIsPrev);
}

void TBaseExprElement::Load(TTaggedReader& reader, bool isPaste) {
    BeforeLoad();
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case tagId: {
                const int32_t id = reader.GetInt();
                // A pasted element leaves the stored id aside, so it does not collide with the
                // element it was copied from, and gets a number from GetID later.
                if (!isPaste) FId = id;
                break;
            }
            case tagName: FName = reader.GetString(); break;
            case tagTag: FTag = reader.GetString(); break;
            case tagSameIsPrev: FSameIsPrev = true; break;
            default: LoadTag(tag, reader);
        }
    }
}

// ---------------------------------------------------------------------------------------------

void TFieldExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutInt(tagDatasource, FDatasourceID);
    writer.PutIntArray(tagFieldPath, FFieldPath);
    writer.PutDoubleIf(tagSubId, _subId, 0);
}

void TFieldExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    switch (tag) {
        case tagDatasource: FDatasourceID = reader.GetInt(); break;
        case tagFieldPath: FFieldPath = reader.GetIntArray(); break;
        case tagSubId: _subId = reader.GetDouble(); break;
        default: break;
    }
}

bool TFieldExprElement::GetFieldInfo(TUEExprDatasourceField& info) {
    if (FFieldPath.empty()) return false;
    ComPtr<IExprDataProvider> provider = Provider();
    TUEExprDatasourceFields infos;
    if (!provider || !provider->GetFieldsInfo(Expression()->DesignKind(), FDatasourceID, FFieldPath, _subId, infos) ||
        infos.empty())
        return false;
    // The infos follow the steps of the path, so the last one describes the field the path ends
    // at. On the failing ways out info stays as the caller passed it.
    info = infos.back();
    return true;
}

bool TFieldExprElement::IsValidField() {
    ComPtr<IExprDataProvider> provider = Provider();
    if (!provider) return false;
    TUEExprDatasource datasource;
    TUEExprDatasourceFields infos;
    const int32_t kind = Expression()->DesignKind();
    return provider->GetDatasource(kind, FDatasourceID, datasource) &&
           provider->GetFieldsInfo(kind, FDatasourceID, FFieldPath, _subId, infos);
}

std::string TFieldExprElement::TextPresentation() {
    ComPtr<IExprDataProvider> provider = Provider();
    TUEExprDatasourceFields infos;
    if (!provider || !provider->GetFieldsInfo(Expression()->DesignKind(), FDatasourceID, FFieldPath, _subId, infos))
        return "???";
    std::string text;
    for (size_t i = 0; i < infos.size(); ++i) {
        if (i > 0) text += "->";
        text += infos[i].Caption;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

TConstantExprElement::TConstantExprElement(ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression)
    : TBaseExprElement(std::move(kernel), expression), _values(1) {}

void TConstantExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    // The type has to precede the values: LoadTag converts each value by the type read so far.
    writer.PutInt(tagDataType, _datatype);
    // A constant without values is written as one Null, so a reader gets a Null and not a missing
    // value.
    if (_values.empty()) writer.PutEmpty(tagNull);
    for (const TConstantExprElementValue& value : _values) {
        if (value.isNull) {
            writer.PutEmpty(tagNull);
            continue;
        }
        switch (_datatype) {
            case 3:
            case 12:
            case 13: writer.PutString(tagText, value.text); break;
            case 4: writer.PutDouble(tagDate, value.dateTime); break;
            case 7: writer.PutBool(tagBool, value.number != 0); break;
            case kExprColorType: writer.PutInt(tagColor, Truncated(value.number)); break;
            case kExprFontStyleType: writer.PutInt(tagFontStyle, Truncated(value.number)); break;
            default: writer.PutDouble(tagNumber, value.number); break;
        }
    }
}

void TConstantExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    switch (tag) {
        case tagDataType: _datatype = reader.GetInt(); break;
        case tagText: AddValue(QString::fromStdString(reader.GetString())); break;
        case tagNumber: AddValue(reader.GetDouble()); break;
        case tagDate: {
            const double dt = reader.GetDouble();
            // For type 4 the double is already in the form wanted. For another type it goes in as
            // a date variant, so that VariantToRaw converts it from a date.
            AddValue(_datatype == 4 ? QVariant(dt) : DateTimeVariant(dt));
            break;
        }
        case tagBool: AddValue(reader.GetBool()); break;
        case tagNull:
            reader.Skip();
            AddValue(NullVariant());
            break;
        case tagColor:
        case tagFontStyle: {
            TConstantExprElementValue value;
            value.number = reader.GetInt();
            // A colour or style tag sets the type itself and replaces the values, so it does not
            // depend on a type tag having come before.
            _datatype = tag == tagColor ? kExprColorType : kExprFontStyleType;
            _values = {value};
            break;
        }
        default: break;
    }
}

// Fills the one field that _datatype selects, and the readers choose the field by the same type.
// The type must therefore be set before the values; changing it afterwards makes them read another
// field. Type 1 drops the fraction: 2.7 becomes 2 and -2.7 becomes -2.
TConstantExprElementValue TConstantExprElement::VariantToRaw(const QVariant& v) const {
    TConstantExprElementValue value;
    if (VarIsEmptyOrNull(v)) {
        value.isNull = true;
        return value;
    }
    switch (_datatype) {
        case 1: value.number = std::trunc(VariantToNumber(v)); break;
        case 3:
        case 12:
        case 13: value.text = VariantToString(v); break;
        case 4: value.dateTime = VariantToDateTime(v); break;
        case 7: value.number = VariantToBoolean(v) ? 1.0 : 0.0; break;
        default: value.number = VariantToNumber(v); break;
    }
    return value;
}

void TConstantExprElement::AddValue(const QVariant& value) {
    // Types below kExprColorType collect values; from there on a constant holds one, and a new
    // value replaces the old.
    if (!_values.empty() && _datatype < kExprColorType)
        _values.push_back(VariantToRaw(value));
    else
        _values = {VariantToRaw(value)};
}

void TConstantExprElement::CheckIndex(int32_t index) const {
    if (index < 0 || index >= GetValueCount())
        throw Exception("Индекс " + std::to_string(index) + " выходит за границы диапазона [0.." +
                        std::to_string(GetValueCount() - 1) + "]");
}

QVariant TConstantExprElement::GetValueByIndex(int32_t index) const {
    CheckIndex(index);
    // No values at all means Null, and an index that passed CheckIndex must not be used on the
    // empty vector.
    if (_values.empty() || _values[static_cast<size_t>(index)].isNull) return NullVariant();
    const TConstantExprElementValue& value = _values[static_cast<size_t>(index)];
    switch (_datatype) {
        // Numbers from 9.2e18 in magnitude, and NaN, for which the comparison is false, give 0,
        // because the cast would be undefined for them.
        case 1: return QVariant(static_cast<qlonglong>(std::fabs(value.number) < 9.2e18 ? value.number : 0));
        case 3:
        case 12:
        case 13: return QString::fromStdString(value.text);
        case 4: return DateTimeVariant(value.dateTime);
        case 7: return QVariant(value.number != 0);
        default: return QVariant(value.number);
    }
}

void TConstantExprElement::SetValueByIndex(int32_t index, const QVariant& value) {
    CheckIndex(index);
    // Null for the only value empties the list, the same form SetIsNull uses. Among several values
    // a Null keeps its place as a marked item, so the other indexes do not shift.
    if (VarIsEmptyOrNull(value) && _values.size() == 1) {
        _values.clear();
        return;
    }
    if (_values.empty()) _values.resize(1);
    _values[static_cast<size_t>(index)] = VariantToRaw(value);
}

// Turning Null off gives a default value only to a constant that was Null; one that has values
// keeps them.
void TConstantExprElement::SetIsNull(bool value) {
    if (value)
        _values.clear();
    else if (GetIsNull())
        _values = {TConstantExprElementValue{}};
}

// Replaces the whole list without VariantToRaw, so nothing is converted or cut, and _datatype
// stays as it is. The caller must have set a type that reads the number field.
void TConstantExprElement::SetNumberValue(double value) {
    TConstantExprElementValue v;
    v.number = value;
    _values = {v};
}

void TConstantExprElement::SetDateTimeValue(double value) {
    TConstantExprElementValue v;
    v.dateTime = value;
    _values = {v};
}

void TConstantExprElement::SetBooleanValue(bool value) { SetNumberValue(value ? 1.0 : 0.0); }

void TConstantExprElement::SetTextValue(std::string value) {
    TConstantExprElementValue v;
    v.text = std::move(value);
    _values = {v};
}

// None or one value comes back plain, two or more as a list, and SetAllValues takes both forms.
QVariant TConstantExprElement::GetAllValues() const {
    if (_values.size() <= 1) return GetValueByIndex(0);
    QVariantList list;
    for (int32_t i = 0; i < static_cast<int32_t>(_values.size()); ++i) list.append(GetValueByIndex(i));
    return list;
}

void TConstantExprElement::SetAllValues(const QVariant& values) {
    // Cleared first because AddValue appends. An empty array thus leaves the constant without
    // values, which reads as Null, and for colour and style types the last item of an array
    // remains.
    _values.clear();
    if (VarIsArray(values))
        for (const QVariant& v : values.toList()) AddValue(v);
    else
        AddValue(values);
}

double TConstantExprElement::ToNumber() const {
    switch (_datatype) {
        case 1:
        case 2:
        case 10: return GetNumberValue();
        case 3: return TextToFloat(GetTextValue()).value_or(0);
        case 4: return GetDateTimeValue();
        case 7: return GetBooleanValue() ? 1 : 0;
        default: return 0;
    }
}

// Numbers are taken as date values directly. Text that does not parse and types without a date
// meaning fall back to today, not to zero.
double TConstantExprElement::ToDatetime() const {
    switch (_datatype) {
        case 1:
        case 2: return GetNumberValue();
        case 3: return TextToDateTime(GetTextValue()).value_or(LocalToday());
        case 4: return GetDateTimeValue();
        default: return LocalToday();
    }
}

bool TConstantExprElement::ToBoolean() const {
    switch (_datatype) {
        case 1:
        case 2:
        case 10: return GetNumberValue() != 0;
        case 3: return VariantToBoolean(QString::fromStdString(GetTextValue()));
        case 7: return GetBooleanValue();
        default: return false;
    }
}

// A given format decides the text of numbers, dates, booleans and nodes, while strings, colours
// and font styles ignore it. An index past the end reads "NULL", which is how a constant without
// values is shown.
std::string TConstantExprElement::ValueText(size_t index, IFormat* format) const {
    if (index >= _values.size() || _values[index].isNull) return "NULL";
    const TConstantExprElementValue& value = _values[index];
    switch (_datatype) {
        case 1:
        case 2: return format ? FormatOf(format, value.number) : FloatToStr(value.number);
        case 3: return value.text;
        case 4: return format ? FormatOf(format, DateTimeVariant(value.dateTime)) : FullDateTimeText(value.dateTime);
        case 7:
            if (format) return FormatOf(format, value.number != 0);
            return value.number != 0 ? "{TRUE}" : "{FALSE}";
        case 10: {
            if (format) return FormatOf(format, value.number);
            TKivNodeDrawInfo info;
            return GetMetatreeNodeDrawInfo(value.number, info, 0) ? info.caption : "???";
        }
        case kExprColorType: return GetColorName(static_cast<TColor>(Truncated(value.number)));
        case kExprFontStyleType: return FontStyleText(Truncated(value.number));
        default: return {};
    }
}

// Strings are trimmed and quoted with a space inside each quote, so "  abc " becomes "' abc '".
// Several values are joined by commas, as in "1, NULL, 3", and the format is not applied to
// strings.
std::string TConstantExprElement::ToText(IFormat* format) const {
    auto one = [&](size_t i) {
        if (i >= _values.size() || _values[i].isNull) return std::string("NULL");
        if (_datatype == 3) return "' " + Trim(_values[i].text) + " '";
        return ValueText(i, format);
    };
    if (_values.size() <= 1) return one(0);
    std::string text;
    for (size_t i = 0; i < _values.size(); ++i) {
        if (i > 0) text += ", ";
        text += one(i);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

void TGlobalConstantExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutInt(tagGlobalConst, FGlobalConstID);
}

void TGlobalConstantExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == tagGlobalConst) FGlobalConstID = reader.GetInt();
}

std::string TGlobalConstantExprElement::TextPresentation() {
    KIV_ASSERT(Expression() != nullptr);
    const ComPtr<IGlobalConsts> consts = Kernel() ? Kernel()->GetGlobalConsts() : nullptr;
    if (!consts || FGlobalConstID == 0) return "???";
    TConstDescriptor descriptor;
    try {
        consts->GetDescriptorByID(FGlobalConstID, descriptor);
    } catch (const Exception&) {
        return "???";  // a text presentation never raises: the constants did not load
    }
    return descriptor.id == FGlobalConstID ? descriptor.title : "???";
}

void TParamExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutInt(tagParam, FParamID);
}

void TParamExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == tagParam) FParamID = reader.GetInt();
}

std::string TParamExprElement::TextPresentation() {
    ComPtr<IExprDataProvider> provider = Provider();
    std::string caption;
    TParametersList* list = provider ? provider->GetParameters(Expression()->DesignKind()) : nullptr;
    if (!list || !FindParameterCaption(list, FParamID, caption)) caption = "???";
    return caption + "/Параметры";
}

void TFunctionExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutInt(tagFunc, FFuncID);
    writer.PutBytesIf(tagArgs, _args);
}

void TFunctionExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == tagFunc)
        FFuncID = reader.GetInt();
    else if (tag == tagArgs)
        _args = reader.GetBytes();
}

std::string TFunctionExprElement::TextPresentation() {
    // Ids 0 to 4 index the table of standard functions and need no provider; the test also keeps
    // the index within bounds. Other ids are looked up through the provider.
    if (FFuncID >= 0 && FFuncID <= 4) return StandardExpressionEditorFuncs[FFuncID];
    ComPtr<IExprDataProvider> provider = Provider();
    TUEFunctionInfo info;
    if (provider && provider->GetFunctionInfo(Expression()->DesignKind(), FFuncID, info)) return info.name;
    return "???";
}

void TOperationExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutInt(tagOperation, GetOperationKind());
    writer.PutIntIf(tagRange, mOperationRange, 0);
    writer.PutEmptyIf(tagRangeAny, mRangeAny);
}

void TOperationExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    switch (tag) {
        // Only the low byte of the stored number counts: 259 is read as 3.
        case tagOperation: FOperationKind = static_cast<TUEOperation>(reader.GetInt() & 0xFF); break;
        case tagRange: mOperationRange = static_cast<TUEOperationRange>(reader.GetInt() & 0xFF); break;
        case tagRangeAny: mRangeAny = true; break;
        default: break;
    }
}

// Operators in one group share a level. An operation not listed gets upNone, so a new operator
// needs a case here to take part in the ordering.
TUniPriority TOperationExprElement::GetPriority() {
    switch (GetOperationKind()) {
        case opPlus:
        case opMinus: return upAdd;
        case opMulti:
        case opDiv:
        case opMod: return upMul;
        case opLess:
        case opLessEqual:
        case opMore:
        case opMoreEqual:
        case opEqual:
        case opNoEqual:
        case opLike:
        case opNotLike:
        case opStartWith:
        case opNotStartWith: return upCompare;
        case opAnd: return upAnd;
        case opOr: return upOr;
        case opNo: return upNot;
        default: return upNone;
    }
}

std::string TOperationExprElement::TextPresentation() {
    const TUEOperationInfo* info = FindOperationInfo(GetOperationKind());
    return info ? info->caption : std::string();
}

// An operation missing from the table counts as not rangable.
bool TOperationExprElement::IsRangable() const {
    const TUEOperationInfo* info = FindOperationInfo(GetOperationKind());
    return info && info->rangable;
}

void TSymbolExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutInt(tagSymbol, FValue);
    writer.PutString(tagCaption, FCaption);
    writer.PutEmptyIf(tagCollapsed, FIsCollapsed);
}

void TSymbolExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    // The flag is cleared on each tag that arrives here, so it survives only if tagCollapsed comes
    // after the symbol and the caption. Store keeps that order, and a new tag has to be written
    // before it.
    FIsCollapsed = false;
    switch (tag) {
        case tagSymbol: FValue = static_cast<TUESymbol>(reader.GetInt()); break;
        case tagCaption: FCaption = reader.GetString(); break;
        case tagCollapsed: FIsCollapsed = true; break;
        default: break;
    }
}

std::string TSymbolExprElement::TextPresentation() {
    // The stored symbol is not checked on loading, so it is checked here. The unsigned cast covers
    // both ends with one comparison: -1 becomes 4294967295 and gives an empty text.
    const auto index = static_cast<uint32_t>(FValue);
    return index < 3 ? SymbolsInfo[index] : std::string();
}

void TDecorationExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutString(tagDecoration, FText);
}

void TDecorationExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == tagDecoration) FText = reader.GetString();
}

void TInsertExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutString(tagInsert, FValue);
}

void TInsertExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == tagInsert) FValue = reader.GetString();
}

void TDatasourcePropertyExprElement::Store(TTaggedWriter& writer) {
    TBaseExprElement::Store(writer);
    writer.PutIntIf(tagDsId, _datasourceId, 0);
    writer.PutIntIf(tagPropId, _propId, 0);
}

void TDatasourcePropertyExprElement::LoadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == tagDsId)
        _datasourceId = reader.GetInt();
    else if (tag == tagPropId)
        _propId = reader.GetInt();
}

std::string TDatasourcePropertyExprElement::TextPresentation() {
    ComPtr<IExprDataProvider> provider = Provider();
    std::string property = "???", datasource = "???";
    const int32_t kind = Expression()->DesignKind();
    TUEFunctionInfo info;
    if (provider && provider->GetFunctionInfo(kind, _propId, info)) property = info.name;
    TUEExprDatasource ds;
    if (provider && provider->GetDatasource(kind, _datasourceId, ds)) datasource = ds.Caption;
    return property + "(" + datasource + ")";
}

// ---------------------------------------------------------------------------------------------

TBaseExprElement* CreateElement(int32_t kind, ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression) {
    // The new element already belongs to the expression's holder when it is returned, so the
    // caller must not delete it as its own. An unknown kind raises before anything is created.
    switch (kind) {
        case eekField: return new TFieldExprElement(std::move(kernel), expression);
        case eekConst: return new TConstantExprElement(std::move(kernel), expression);
        case eekGlobalConst: return new TGlobalConstantExprElement(std::move(kernel), expression);
        case eekParam: return new TParamExprElement(std::move(kernel), expression);
        case eekFunc: return new TFunctionExprElement(std::move(kernel), expression);
        case eekOperation: return new TOperationExprElement(std::move(kernel), expression);
        case eekSymbol: return new TSymbolExprElement(std::move(kernel), expression);
        case eelDecor: return new TDecorationExprElement(std::move(kernel), expression);
        case eelInsert: return new TInsertExprElement(std::move(kernel), expression);
        case eekDatasourceProp: return new TDatasourcePropertyExprElement(std::move(kernel), expression);
        default: RaiseUnknownElementKind(kind);
    }
}

// Follows the path from table to table: for the path 5, 8 field 5 is found in the starting table
// and 8 in the directory that 5 refers to. On false infos still holds the steps resolved before
// the failing one. An empty path succeeds with no infos, even without a factory.
bool GetFieldsInfoByFieldPath(ITableFactory* factory, double tableId, const std::vector<int32_t>& fieldPath,
                              TUEExprDatasourceFields& infos) {
    infos.clear();
    ComPtr<ITableMetadata> table;
    if (factory) factory->GetTableMetadata(table.Put(), tableId);
    for (const int32_t fieldId : fieldPath) {
        TFieldDescriptor field;
        if (!table || !table->GetFieldByID(fieldId, field)) return false;
        TUEExprDatasourceField info;
        info.ID = field.ID;
        info.Caption = field.Name;
        info.Datatype = field.DataType;
        info.RefTableId = field.DirectoryID;
        infos.push_back(std::move(info));
        ComPtr<ITableMetadata> next;
        // Only a field of type 6 leads to another table. After any other field the table becomes
        // null, so a further step in the path fails.
        if (field.DataType == 6 && factory) factory->GetTableMetadata(next.Put(), field.DirectoryID);
        table = std::move(next);
    }
    return true;
}

}  // namespace kiv
