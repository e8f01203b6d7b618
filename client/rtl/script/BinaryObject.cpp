/*
 * Keeps a byte vector and a cursor, and exposes them to scripts. Script calls come in through the
 * table of PublishedMethods, whose entries convert the arguments and forward to the ordinary
 * methods. Properties go by name through ResolveOwnProp to an index, which GetOwnPropValue and
 * SetOwnPropValue then switch on. The typed reads and writes all end in the Read and Write
 * templates, which check the bounds and advance FPos; Seek itself does not compare the position
 * with the size.
 */
#include "rtl/script/BinaryObject.h"

#include <bit>
#include <cstring>
#include <limits>

#include "rtl/tools/text/Base64.h"
#include "rtl/tools/files/ConfinedFiles.h"

namespace kiv {

namespace {

constexpr const char* kReadOutside = "Чтение за границами бинарного объекта";
constexpr const char* kWriteOutside = "Запись за границами бинарного объекта";

// The unsigned integer of T's width.
template <class T>
using Bits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from turning negative and
// counting as blank where char is signed.
bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Closes in from both ends; for a text of blanks alone the two indexes meet and the result is
// empty.
std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The first argument as a path; empty when there is none.
std::string PathArgument(IArguments& args) {
    std::string path;
    // A missing or empty argument leaves the path empty, which LoadFromFile and SaveToFile answer
    // with false.
    if (args.GetCount() >= 1 && args.GetType(0) != jvkEmpty) args.GetString(0, path);
    return path;
}

// The cast is unchecked: it holds only while the method table is used with objects of this class.
TScriptBinaryObject& Self(TJsGcObject& self) { return static_cast<TScriptBinaryObject&>(self); }

// These values travel as prop_index from ResolveOwnProp to the property getter and setter.
enum TProp : int32_t { propIsBigEndian, propEof, propPos, propSize };

}  // namespace

TScriptBinaryObject::TScriptBinaryObject(std::span<const uint8_t> bytes) : binary(bytes.begin(), bytes.end()) {}

TScriptBinaryObject::TScriptBinaryObject(const void* data, size_t size)
    : TScriptBinaryObject(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size)) {}

// Returns a copy, so the caller's changes do not reach the buffer.
std::vector<uint8_t> TScriptBinaryObject::GetRawData() noexcept { return binary; }

// Replaces the content but keeps FPos, which may then lie past the new end; reads raise there
// until a Seek. The span must not view this object's own buffer, because assign does not allow a
// range taken from the vector itself.
void TScriptBinaryObject::SetRawData(std::span<const uint8_t> data) noexcept {
    binary.assign(data.begin(), data.end());
}

const uint8_t* TScriptBinaryObject::GetData(int32_t& size) noexcept {
    // The data pointer of an empty vector may be null, so an empty object hands out this one byte
    // with size 0. Otherwise the pointer is valid only until the buffer is next changed.
    static const uint8_t empty[1] = {0};
    size = Size();
    return binary.empty() ? empty : binary.data();
}

void TScriptBinaryObject::Seek(double position) {
    // Written as a negated range test so that NaN, for which both comparisons are false, raises as
    // well. A fraction is cut toward zero, 2.9 giving 2; negative positions are accepted here and
    // refused by the next read or write.
    if (!(position >= std::numeric_limits<int32_t>::min() && position <= std::numeric_limits<int32_t>::max()))
        throw Exception("Позиция вне границ бинарного объекта");
    FPos = static_cast<int32_t>(position);
}

void TScriptBinaryObject::Clear() {
    binary.clear();
    FPos = 0;
}

template <class T>
T TScriptBinaryObject::Read() {
    // The sum is taken in 64 bits so that a position near the 32-bit limit cannot overflow. With
    // 10 bytes, a 4-byte read at 6 succeeds and leaves FPos at 10, the end; at 7 it needs 11 and
    // raises.
    if (FPos < 0 || static_cast<int64_t>(FPos) + static_cast<int64_t>(sizeof(T)) > Size())
        throw Exception(kReadOutside);
    Bits<T> bits = 0;
    // Builds the value from the lowest byte up, whatever the host's byte order: 01 02 00 00 gives
    // 513. The outer cast undoes the promotion of narrow types to int.
    for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<Bits<T>>(Bits<T>(binary[FPos + i]) << (8 * i));
    FPos += static_cast<int32_t>(sizeof(T));
    return std::bit_cast<T>(bits);
}

template <class T>
void TScriptBinaryObject::Write(T value) {
    const int64_t end = static_cast<int64_t>(FPos) + static_cast<int64_t>(sizeof(T));
    // Checked before anything changes, so a refused write leaves buffer and position alone; the
    // upper limit keeps the size and FPos within int32_t.
    if (FPos < 0 || end > std::numeric_limits<int32_t>::max()) throw Exception(kWriteOutside);
    // Writing past the end grows the buffer and fills the gap with zeros: an Int16 written at 6
    // into 2 bytes gives 8 bytes, with 2 to 5 zero. A write inside the buffer leaves its size as
    // it was.
    if (static_cast<int64_t>(binary.size()) < end) binary.resize(static_cast<size_t>(end), 0);
    const auto bits = std::bit_cast<Bits<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) binary[FPos + i] = static_cast<uint8_t>(bits >> (8 * i));
    FPos = static_cast<int32_t>(end);
}

uint8_t TScriptBinaryObject::ReadByte() { return Read<uint8_t>(); }
int16_t TScriptBinaryObject::ReadInt16() { return Read<int16_t>(); }
int32_t TScriptBinaryObject::ReadInt32() { return Read<int32_t>(); }
uint32_t TScriptBinaryObject::ReadUInt32() { return Read<uint32_t>(); }
float TScriptBinaryObject::ReadSingle() { return Read<float>(); }
double TScriptBinaryObject::ReadDouble() { return Read<double>(); }
void TScriptBinaryObject::WriteByte(uint8_t value) { Write(value); }
void TScriptBinaryObject::WriteInt16(int16_t value) { Write(value); }
void TScriptBinaryObject::WriteInt32(int32_t value) { Write(value); }
void TScriptBinaryObject::WriteUInt32(uint32_t value) { Write(value); }
void TScriptBinaryObject::WriteSingle(float value) { Write(value); }
void TScriptBinaryObject::WriteDouble(double value) { Write(value); }

// Compares sizes first, so memcmp sees equal lengths and is skipped for two empty objects. The
// argument must not be null.
bool TScriptBinaryObject::SameContent(IScriptBinaryObject* other) noexcept {
    int32_t size = 0;
    const uint8_t* data = other->GetData(size);
    return size == Size() && (size == 0 || std::memcmp(data, binary.data(), binary.size()) == 0);
}

std::string TScriptBinaryObject::ToBase64() const {
    std::string text = EncodeBase64Bytes(binary);
    // The line breaks after the last line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool TScriptBinaryObject::LoadFromFile(const std::string& path) {
    const std::string file = Trimmed(path);
    if (file.empty()) return false;
    // Assigned only once the whole file has been read, so a read that throws keeps the old
    // content. FPos is not moved.
    binary = ReadConfinedFile(file, ScriptFileConfinement());
    return true;
}

bool TScriptBinaryObject::SaveToFile(const std::string& path) const {
    const std::string file = Trimmed(path);
    if (file.empty()) return false;
    WriteConfinedFile(file, binary, ScriptFileConfinement());
    return true;
}

// This list only describes members; what a script can really call or read is settled by
// PublishedMethods and ResolveOwnProp, so a new member has to be entered there separately.
void TScriptBinaryObject::Reflection(IReflectionConsumer* cons) {
    cons->AddProperty("isBigEndian", "Boolean");
    cons->AddProperty("eof", "Boolean");
    cons->AddProperty("size", "Integer");
    for (const char* name : {"readInt32", "readUInt32", "readInt16", "readByte"}) cons->AddMethod(name, "", "Integer");
    for (const char* name : {"readSingle", "readDouble"}) cons->AddMethod(name, "", "Number");
}

// __equals and __IsEqual: every argument must be a binary object; the first of other content
// makes the answer false.
static void EqualsMember(TJsGcObject& self, IArguments& args) {
    // Without arguments the loop does not run and the answer is true.
    for (int32_t i = 0; i < args.GetCount(); ++i) {
        const int32_t type = args.GetType(i);
        ComPtr<IUnknown> object;
        if (type == jvkObject) args.GetObject(i, object.Put());
        // Separates a null from a value of the wrong type: a number is neither case here, leaves
        // object unset and is reported below as not a binary object.
        if (type == jvkEmpty || (type == jvkObject && !object)) {
            args.RaiseError(("Argument:" + std::to_string(i + 1) + " is null").c_str());
            return;
        }
        ComPtr<IScriptBinaryObject> other;
        if (object) object->QueryInterface(IScriptBinaryObject::IID, reinterpret_cast<void**>(other.Put()));
        if (!other) {
            args.RaiseError(("Argument:" + std::to_string(i + 1) + " is not a binary object").c_str());
            return;
        }
        // The first difference ends the loop, so later arguments are not even checked for their
        // type.
        if (!Self(self).SameContent(other.Get())) {
            args.SetResultBoolean(0);
            return;
        }
    }
    args.SetResultBoolean(1);
}

// The table is built once and shared by all instances. Narrow writes keep the low bits of the
// integer argument: 300 written as a byte stores 44, and 70000 as an Int16 stores 4464. ReadUInt32
// returns its result as a double, which holds values above 2147483647 exactly.
const std::vector<TPublishedMethod>& TScriptBinaryObject::PublishedMethods() const {
    static const std::vector<TPublishedMethod> methods = {
        {"__Seek", [](TJsGcObject& self, IArguments& args) { Self(self).Seek(args.GetDouble(0)); }},
        {"__Clear", [](TJsGcObject& self, IArguments&) { Self(self).Clear(); }},
        {"__ReadInt32", [](TJsGcObject& self, IArguments& args) { args.SetResultInteger(Self(self).ReadInt32()); }},
        {"__ReadUInt32", [](TJsGcObject& self, IArguments& args) { args.SetResultDouble(Self(self).ReadUInt32()); }},
        {"__ReadInt16", [](TJsGcObject& self, IArguments& args) { args.SetResultInteger(Self(self).ReadInt16()); }},
        {"__ReadByte", [](TJsGcObject& self, IArguments& args) { args.SetResultInteger(Self(self).ReadByte()); }},
        {"__ReadSingle", [](TJsGcObject& self, IArguments& args) { args.SetResultDouble(Self(self).ReadSingle()); }},
        {"__ReadDouble", [](TJsGcObject& self, IArguments& args) { args.SetResultDouble(Self(self).ReadDouble()); }},
        {"__WriteInt32", [](TJsGcObject& self, IArguments& args) { Self(self).WriteInt32(args.GetInteger(0)); }},
        {"__WriteUInt32", [](TJsGcObject& self,
                             IArguments& args) { Self(self).WriteUInt32(static_cast<uint32_t>(args.GetInteger(0))); }},
        {"__WriteInt16",
         [](TJsGcObject& self, IArguments& args) { Self(self).WriteInt16(static_cast<int16_t>(args.GetInteger(0))); }},
        {"__WriteByte",
         [](TJsGcObject& self, IArguments& args) { Self(self).WriteByte(static_cast<uint8_t>(args.GetInteger(0))); }},
        {"__WriteSingle",
         [](TJsGcObject& self, IArguments& args) { Self(self).WriteSingle(static_cast<float>(args.GetDouble(0))); }},
        {"__WriteDouble", [](TJsGcObject& self, IArguments& args) { Self(self).WriteDouble(args.GetDouble(0)); }},
        {"__SaveToFile",
         [](TJsGcObject& self, IArguments& args) { args.SetResultBoolean(Self(self).SaveToFile(PathArgument(args))); }},
        {"__LoadFromFile",
         [](TJsGcObject& self, IArguments& args) {
             args.SetResultBoolean(Self(self).LoadFromFile(PathArgument(args)));
         }},
        {"__IsEqual", EqualsMember},
        {"__equals", EqualsMember},
        {"__ToBase64",
         [](TJsGcObject& self, IArguments& args) { args.SetResultString(Self(self).ToBase64().c_str()); }},
    };
    return methods;
}

void TScriptBinaryObject::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    static const std::pair<const char*, TProp> props[] = {
        {"isBigEndian", propIsBigEndian}, {"eof", propEof}, {"pos", propPos}, {"size", propSize}};
    for (const auto& [propName, index] : props) {
        // An unknown name falls through the loop and leaves info as the caller passed it.
        if (name != propName) continue;
        info.kind = rkProperty;
        info.access = index == propIsBigEndian ? raReadWrite : raRead;
        info.prop_index = index;
        return;
    }
}

void TScriptBinaryObject::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    switch (index) {
        case propIsBigEndian:
        case propEof:
            value.var_type = jvkBoolean;
            value.int_value = (index == propIsBigEndian ? FIsBigEndian : Eof()) ? 1 : 0;
            break;
        case propPos:
        case propSize:
            value.var_type = jvkInteger;
            value.int_value = index == propPos ? FPos : Size();
            break;
        default: break;
    }
}

void TScriptBinaryObject::SetOwnPropValue(int32_t index, const TJavaScriptVar& value) {
    // Other indexes are ignored without an error.
    if (index != propIsBigEndian) return;
    switch (value.var_type) {
        case jvkBoolean:
        case jvkInteger: FIsBigEndian = value.int_value != 0; break;
        case jvkDouble: FIsBigEndian = value.double_value != 0; break;
        // Values that are neither boolean nor numeric, strings included, switch the flag off.
        default: FIsBigEndian = false; break;
    }
}

}  // namespace kiv
