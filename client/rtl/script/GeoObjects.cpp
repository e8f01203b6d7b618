/*
 * Holds geometries for scripts and converts them to and from well-known binary.
 * CreateGeometryObject unwraps the tagged container and picks a stream by byte order; ReadGeometry
 * then reads the header, has NewGeometryObject make the object and lets it load its body, and
 * collections call ReadGeometry again for their members. Writing runs the other way, from RawData
 * through WriteWKB to StoreWKBData. Scripts work through the method tables and property indexes,
 * where a derived class adds its own after the base's. Collections with measures also check that
 * these keep one direction.
 */
#include "rtl/script/GeoObjects.h"

#include <bit>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr const char* kNoData = "Недостаточно данных";
constexpr const char* kNotMonotonic = "Значения пикетов не монотонны";
// The top four bits of a type code, which AddGeometry requires to be the same in a collection and
// its new member.
constexpr uint32_t kDimensionBits = 0xF0000000u;

// propOwn is the first index free for derived classes; TGeoPoint uses four from there, 1 to 4.
enum TPropIndex : int32_t { propType, propOwn };

// The argument as a number; 0 when the script gave none.
double NumberArgument(IArguments& args, int32_t index) {
    // The count is tested first, so the type of an argument that was not passed is never asked
    // for.
    return index < args.GetCount() && args.GetType(index) != jvkEmpty ? args.GetDouble(index) : 0;
}

// The first argument as an index below count; raises "idx expected" or "idx out of range".
size_t IndexArgument(IArguments& args, size_t count) {
    if (args.GetCount() < 1 || args.GetType(0) == jvkEmpty) throw Exception("idx expected");
    const int32_t index = args.GetInteger(0);
    // The index equal to count is refused too: with 3 points, 0 to 2 are valid.
    if (index < 0 || static_cast<size_t>(index) >= count) throw Exception("idx out of range");
    return static_cast<size_t>(index);
}

void ResolveReadOnly(TResovleInfo& info, int32_t index) {
    info.kind = rkProperty;
    info.access = raRead;
    info.prop_index = index;
}

void SetNumber(TJavaScriptVar& value, double number) {
    value.var_type = jvkDouble;
    value.double_value = number;
}

void SetInteger(TJavaScriptVar& value, int32_t number) {
    value.var_type = jvkInteger;
    value.int_value = number;
}

// Integers and booleans share one field, doubles and dates the other; any other type, strings
// included, counts as 0.
double NumberOf(const TJavaScriptVar& value) {
    switch (value.var_type) {
        case jvkInteger:
        case jvkBoolean: return value.int_value;
        case jvkDouble:
        case jvkDateTime: return value.double_value;
        default: return 0;
    }
}

ComPtr<TGeoObject> ReadGeometry(TDataInputStream& stream) {
    // A nested geometry carries its own order byte, but the stream class is fixed for the whole
    // input, so a member in another byte order is refused.
    if (stream.GetByte() != stream.Endian()) throw Exception("Неверный порядок байт");
    const uint32_t type = stream.GetDWord();
    // The reference id is in the data only when its flag is set; 0 stands for none, as in
    // WriteWKB.
    const uint32_t srid = (type & kGeoHasSrid) != 0 ? stream.GetDWord() : 0;
    ComPtr<TGeoObject> geometry = NewGeometryObject(type, srid);
    if (!geometry) throw Exception("Неподдерживаемый тип(" + std::to_string(type) + ") геометрии");
    geometry->LoadWKBData(stream);
    return geometry;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Streams

void TDataOutputStream::PutByte(uint8_t value) { WriteBuffer(&value, 1); }

void TDataOutputStream::PutDWord(uint32_t value) {
    uint8_t bytes[4];
    // Lowest byte first on any host, so 1 becomes 01 00 00 00; this has to agree with the order
    // byte that WriteWKB puts in front.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBuffer(bytes, 4);
}

void TDataOutputStream::PutDouble(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    WriteBuffer(bytes, 8);
}

void TDataOutputStream::PutRaw(std::span<const uint8_t> bytes) {
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

uint8_t TDataInputStream::GetByte() { return static_cast<uint8_t>(GetBits(1, true)); }

void TDataInputStream::CheckCount(uint32_t count, int64_t itemSize) {
    // Compares in whole items, before the caller allocates for a count taken from the data: with
    // 40 bytes left and 16 per item, a count of 3 raises. itemSize must be above zero.
    if (static_cast<int64_t>(count) > Left() / itemSize) throw Exception(kNoData);
}

// Takes at most 8 bytes, the size of raw. Big-endian input is picked from the back, so 00 00 00 02
// gives 2. Each byte is widened to 64 bits before the shift, which would otherwise exceed the
// width of an int.
uint64_t TDataInputStream::GetBits(int bytes, bool littleEndian) {
    uint8_t raw[8];
    if (Read(raw, bytes) != bytes) throw Exception(kNoData);
    uint64_t bits = 0;
    for (int i = 0; i < bytes; ++i) bits |= uint64_t{raw[littleEndian ? i : bytes - 1 - i]} << (8 * i);
    return bits;
}

uint32_t TDataInputStreamLE::GetDWord() { return static_cast<uint32_t>(GetBits(4, true)); }
double TDataInputStreamLE::GetDouble() { return std::bit_cast<double>(GetBits(8, true)); }
uint32_t TDataInputStreamBE::GetDWord() { return static_cast<uint32_t>(GetBits(4, false)); }
double TDataInputStreamBE::GetDouble() { return std::bit_cast<double>(GetBits(8, false)); }

// ---------------------------------------------------------------------------------------------
// The base

std::vector<uint8_t> TGeoObject::WKBData() {
    TDataOutputStream stream;
    WriteWKB(stream);
    return stream.ToBytes();
}

void TGeoObject::WriteWKB(TDataOutputStream& stream) {
    // 1 marks little-endian, the only order the output stream writes.
    stream.PutByte(1);
    // The flag follows _srid and not the bit stored in _type: a reader takes four more bytes
    // whenever the flag is set, so flag and field must appear together.
    stream.PutDWord(_srid != 0 ? _type | kGeoHasSrid : _type & ~kGeoHasSrid);
    if (_srid != 0) stream.PutDWord(_srid);
    StoreWKBData(stream);
}

std::vector<uint8_t> TGeoObject::RawData() {
    TMemoryTaggedWriter writer;
    // CreateGeometryObject expects this 3 as the first value and the geometry bytes as the second,
    // so the order of the two matters.
    writer.PutInt(1, 3);
    writer.PutBytes(2, WKBData());
    return writer.ToByteArray();
}

void TGeoObject::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    // Another name leaves info untouched; derived classes call this first and then try their own
    // names.
    if (name == "type") ResolveReadOnly(info, propType);
}

void TGeoObject::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    if (index == propType) SetInteger(value, static_cast<int32_t>(Kind()));
}

// Must mirror WritePoint: the order is X, Y, Z, M, and an ordinate the type lacks takes no bytes
// and is set to 0.
void TGeoObject::ReadPoint(TDataInputStream& stream, TRec& point) const {
    point.X = stream.GetDouble();
    point.Y = stream.GetDouble();
    point.Z = HasZ() ? stream.GetDouble() : 0;
    point.M = HasM() ? stream.GetDouble() : 0;
}

void TGeoObject::WritePoint(TDataOutputStream& stream, const TRec& point) const {
    stream.PutDouble(point.X);
    stream.PutDouble(point.Y);
    if (HasZ()) stream.PutDouble(point.Z);
    if (HasM()) stream.PutDouble(point.M);
}

// ---------------------------------------------------------------------------------------------
// Points

namespace {
constexpr const char* kOrdinateNames[] = {"x", "y", "z", "m"};
// In the same order as kOrdinateNames; the Coordinate template also picks its ordinate by position
// here.
double TRec::*const kOrdinates[] = {&TRec::X, &TRec::Y, &TRec::Z, &TRec::M};
}  // namespace

void TGeoPoint::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    TGeoObject::ResolveOwnProp(name, info);
    // All four names resolve, whatever dimensions the point's type has.
    for (int32_t i = 0; i < 4; ++i) {
        if (name != kOrdinateNames[i]) continue;
        info.kind = rkProperty;
        info.access = raReadWrite;
        info.prop_index = propOwn + i;
    }
}

void TGeoPoint::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    TGeoObject::GetOwnPropValue(index, value);
    if (index >= propOwn && index < propOwn + 4) SetNumber(value, _ords.*kOrdinates[index - propOwn]);
}

void TGeoPoint::SetOwnPropValue(int32_t index, const TJavaScriptVar& value) {
    // The type property has an index below propOwn, so an attempt to set it does nothing.
    if (index >= propOwn && index < propOwn + 4) _ords.*kOrdinates[index - propOwn] = NumberOf(value);
}

// ---------------------------------------------------------------------------------------------
// Line strings and polygons

void TGeoLineString::StoreWKBData(TDataOutputStream& stream) {
    stream.PutDWord(static_cast<uint32_t>(_points.size()));
    for (const TRec& point : _points) WritePoint(stream, point);
}

void TGeoLineString::LoadWKBData(TDataInputStream& stream) {
    const uint32_t count = stream.GetDWord();
    // A point takes 16, 24 or 32 bytes depending on Z and M. Checking first keeps a false count
    // from causing a huge allocation below.
    stream.CheckCount(count, 16 + (HasZ() ? 8 : 0) + (HasM() ? 8 : 0));
    // Filled apart and moved in at the end, so input that breaks off midway leaves the old points
    // in place.
    std::vector<TRec> points(count);
    for (TRec& point : points) ReadPoint(stream, point);
    _points = std::move(points);
}

double TGeoLineString::GetLastMeasure() {
    // An empty line string has no last point, so one with measures must have points before a
    // collection asks for its measure.
    KIV_ASSERT(!_points.empty());
    return _points.back().M;
}

// The script members of line strings: __AddPoint and the coordinates of a point by index.
struct TGeoLineMembers {
    static TGeoLineString& Self(TJsGcObject& self) { return static_cast<TGeoLineString&>(self); }

    static void AddPoint(TJsGcObject& object, IArguments& args) {
        TGeoLineString& self = Self(object);
        TRec point;
        point.X = NumberArgument(args, 0);
        point.Y = NumberArgument(args, 1);
        // The third argument is Z if the line has Z and otherwise M: on a line with only M, (10,
        // 20, 5) stores M = 5 and leaves Z at 0.
        int32_t next = 2;
        if (self.HasZ()) point.Z = NumberArgument(args, next++);
        if (self.HasM()) point.M = NumberArgument(args, next);
        self._points.push_back(point);
    }

    template <int Ordinate>
    static void Coordinate(TJsGcObject& object, IArguments& args) {
        TGeoLineString& self = Self(object);
        const size_t index = IndexArgument(args, self._points.size());
        double& value = self._points[index].*kOrdinates[Ordinate];
        // With the index alone the call reads the coordinate; a second argument makes it a write.
        if (args.GetCount() < 2) {
            args.SetResultDouble(value);
            return;
        }
        // Only writing M is tied to the type; reading it returns the stored value for any line.
        if (Ordinate == 3 && !self.HasM()) throw Exception("not LRS geometry");
        value = args.GetDouble(1);
    }
};

const std::vector<TPublishedMethod>& TGeoLineString::PublishedMethods() const {
    static const std::vector<TPublishedMethod> methods = {
        {"__AddPoint", &TGeoLineMembers::AddPoint}, {"__X", &TGeoLineMembers::Coordinate<0>},
        {"__Y", &TGeoLineMembers::Coordinate<1>},   {"__Z", &TGeoLineMembers::Coordinate<2>},
        {"__M", &TGeoLineMembers::Coordinate<3>},
    };
    return methods;
}

void TGeoLineString::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    TGeoObject::ResolveOwnProp(name, info);
    if (name == "length") ResolveReadOnly(info, propOwn);
}

void TGeoLineString::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    TGeoObject::GetOwnPropValue(index, value);
    if (index == propOwn) SetInteger(value, static_cast<int32_t>(_points.size()));
}

void TGeoPolygon::StoreWKBData(TDataOutputStream& stream) {
    // A polygon is kept as a single ring whose points are those of the underlying line string, so
    // the ring count is always 1.
    stream.PutDWord(1);
    TGeoLineString::StoreWKBData(stream);
}

void TGeoPolygon::LoadWKBData(TDataInputStream& stream) {
    // Input with holes, or with no ring at all, is refused because there is place for one ring
    // only.
    if (stream.GetDWord() != 1) throw Exception("rings");
    TGeoLineString::LoadWKBData(stream);
}

// ---------------------------------------------------------------------------------------------
// Collections

void TGeoCollection::CheckMeasure(double final, bool first) {
    // Compares the direction of this step with the previous one. Measures 10, 20, 15 give steps 10
    // and -5, whose product is negative, so the third raises; 10, 20, 30 passes, and so does a
    // falling row. The first member only sets the starting value.
    if (!first) {
        const double step = final - _check._lastM;
        if (step * _check._lastS < 0) throw Exception(kNotMonotonic);
        _check._lastS = step;
    }
    _check._lastM = final;
}

void TGeoCollection::StoreWKBData(TDataOutputStream& stream) {
    stream.PutDWord(static_cast<uint32_t>(_items.size()));
    // Clears the direction left by an earlier load, add or store, since the members are checked
    // again from the first.
    _check._lastS = 0;
    for (size_t i = 0; i < _items.size(); ++i) {
        TGeoObject* item = _items[i]->GetSelf();
        if (HasM()) CheckMeasure(item->GetLastMeasure(), i == 0);
        item->WriteWKB(stream);
    }
}

void TGeoCollection::LoadWKBData(TDataInputStream& stream) {
    const uint32_t count = stream.GetDWord();
    // A member takes at least 5 bytes, one for the byte order and four for the type.
    stream.CheckCount(count, 5);
    // Nested collections read from the same stream, so its depth counts the levels currently open
    // and bounds the recursion. The decrement after the loop keeps sibling collections from adding
    // up.
    if (++stream.depth > kMaxGeoNesting) throw Exception("Слишком глубокая вложенность геометрии");
    for (uint32_t i = 0; i < count; ++i) {
        ComPtr<TGeoObject> item = ReadGeometry(stream);
        // Type and measure are checked before the member is kept, so a refused one does not enter
        // _items.
        CheckItemType(static_cast<IScriptGeometryObject*>(item.Get()));
        if (HasM()) CheckMeasure(item->GetLastMeasure(), i == 0);
        _items.emplace_back(static_cast<IScriptGeometryObject*>(item.Get()));
    }
    --stream.depth;
}

double TGeoCollection::GetLastMeasure() {
    KIV_ASSERT_MSG(!_items.empty(), "No items");
    // CheckMeasure has left the measure of the last member here, so an outer collection gets it
    // without a walk through the members. It is maintained only for types with M.
    return _check._lastM;
}

void TGeoCollection::CheckItemType(IUnknown* object) {
    ComPtr<IScriptGeometryObject> geometry;
    // A null object and one without the geometry interface end in the same error.
    if (object) object->QueryInterface(IScriptGeometryObject::IID, reinterpret_cast<void**>(geometry.Put()));
    if (!geometry) throw Exception("is not geometry");
}

void TGeoMultiLineString::CheckItemType(IUnknown* object) {
    ComPtr<IScriptGeometryObject> geometry;
    if (object) object->QueryInterface(IScriptGeometryObject::IID, reinterpret_cast<void**>(geometry.Put()));
    // The interface alone is not enough here: the object behind it must be a line string or derive
    // from one.
    if (!geometry || !dynamic_cast<TGeoLineString*>(geometry->GetSelf())) throw Exception("is not line string");
}

// Searches this collection and, recursively, the collections inside it; it ends because
// AddGeometry lets no cycle arise.
bool TGeoCollection::Holds(const TGeoObject* object) const {
    if (object == this) return true;
    for (const auto& item : _items) {
        const auto* collection = dynamic_cast<const TGeoCollection*>(item->GetSelf());
        if (collection && collection->Holds(object)) return true;
    }
    return false;
}

void TGeoCollection::AddGeometry(IUnknown* object) {
    // Comes first because it also refuses null, and object is dereferenced below without another
    // test.
    CheckItemType(object);
    ComPtr<IScriptGeometryObject> geometry;
    object->QueryInterface(IScriptGeometryObject::IID, reinterpret_cast<void**>(geometry.Put()));
    if ((geometry->GeoType() & kDimensionBits) != (_type & kDimensionBits))
        throw Exception("argument dimension is wrong");
    // A collection inside itself would have no end.
    const auto* collection = dynamic_cast<const TGeoCollection*>(geometry->GetSelf());
    // Holds also returns true for the collection itself, so adding a collection directly to itself
    // is caught along with deeper loops.
    if (collection && collection->Holds(this)) throw Exception("Геометрия не может содержать саму себя");
    // Last of the checks, because it updates _check: if a later one failed, the stored measure
    // would belong to a member that was not added.
    if (HasM()) CheckMeasure(geometry->GetSelf()->GetLastMeasure(), _items.empty());
    _items.push_back(geometry);
}

// The script members of collections: adding a member and a member by index.
struct TGeoCollectionMembers {
    static void Add(TJsGcObject& object, IArguments& args) {
        if (args.GetCount() < 1) throw Exception("one argument expected");
        ComPtr<IUnknown> argument;
        args.GetObject(0, argument.Put());
        static_cast<TGeoCollection&>(object).AddGeometry(argument.Get());
    }
    static void Member(TJsGcObject& object, IArguments& args) {
        auto& self = static_cast<TGeoCollection&>(object);
        const size_t index = IndexArgument(args, self._items.size());
        // Hands out the member itself, so what a script changes through it changes in the
        // collection.
        args.SetResultObject(static_cast<IPropertyResolver*>(self._items[index]->GetSelf()));
    }
};

const std::vector<TPublishedMethod>& TGeoCollection::PublishedMethods() const {
    static const std::vector<TPublishedMethod> methods = {
        {"__AddGeometry", &TGeoCollectionMembers::Add},
        {"__Geometry", &TGeoCollectionMembers::Member},
    };
    return methods;
}

const std::vector<TPublishedMethod>& TGeoMultiLineString::PublishedMethods() const {
    // The line names are second names for the same functions, so both pairs behave alike.
    static const std::vector<TPublishedMethod> methods = {
        {"__AddGeometry", &TGeoCollectionMembers::Add},
        {"__Geometry", &TGeoCollectionMembers::Member},
        {"__AddLine", &TGeoCollectionMembers::Add},
        {"__Line", &TGeoCollectionMembers::Member},
    };
    return methods;
}

void TGeoCollection::ResolveOwnProp(const std::string& name, TResovleInfo& info) {
    TGeoObject::ResolveOwnProp(name, info);
    if (name == "count") ResolveReadOnly(info, propOwn);
}

void TGeoCollection::GetOwnPropValue(int32_t index, TJavaScriptVar& value) {
    TGeoObject::GetOwnPropValue(index, value);
    if (index == propOwn) SetInteger(value, Count());
}

// ---------------------------------------------------------------------------------------------

ComPtr<TGeoObject> NewGeometryObject(uint32_t type, uint32_t srid) {
    // The low four bits choose the class, while the full code with its flags goes to the object.
    // An unknown kind gives null, which ReadGeometry turns into an error.
    switch (type & 0xF) {
        case gkPoint: return ComPtr<TGeoObject>(new TGeoPoint(type, srid));
        case gkLineString: return ComPtr<TGeoObject>(new TGeoLineString(type, srid));
        case gkPolygon: return ComPtr<TGeoObject>(new TGeoPolygon(type, srid));
        case gkMultiLineString: return ComPtr<TGeoObject>(new TGeoMultiLineString(type, srid));
        case gkCollection: return ComPtr<TGeoObject>(new TGeoCollection(type, srid));
        default: return nullptr;
    }
}

ComPtr<TGeoObject> CreateGeometryObject(std::span<const uint8_t> bytes) {
    // Empty input means no geometry and gives null, as does a container without a second value; a
    // second value that is present but empty raises instead.
    if (bytes.empty()) return nullptr;
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    if (!reader.Next()) throw Exception(kNoData);
    if (reader.GetInt() != 3) throw Exception("Неподдерживаемый формат геометрических данных");
    if (!reader.Next()) return nullptr;
    const std::vector<uint8_t> wkb = reader.GetBytes();
    if (wkb.empty()) throw Exception("Пустая геометрия");
    // Only looks at the order byte: the stream starts at it again, and ReadGeometry reads it and
    // compares it with the stream's own order.
    if (wkb[0] == 0) {
        TDataInputStreamBE stream(wkb.data(), wkb.size());
        return ReadGeometry(stream);
    }
    if (wkb[0] == 1) {
        TDataInputStreamLE stream(wkb.data(), wkb.size());
        return ReadGeometry(stream);
    }
    throw Exception("Неподдерживаемый порядок(" + std::to_string(wkb[0]) + ") байт");
}

}  // namespace kiv
