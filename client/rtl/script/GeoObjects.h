// Geometry field values as objects that scripts read, change and build: a small tagged container
// (tag 1: version 3, tag 2: the geometry in well-known binary form with the Z, M and SRID flags of
// the extended form in its type word) around points, line strings, one-ring polygons, multi-line
// strings and geometry collections. Measures (M) are chainage along a route: the members of a
// measured collection must keep them going one way.
//
// Outside bytes are bounded: every count is checked against the bytes left before anything is
// made for it, collections nest 64 levels at most, and data that ends early is "Недостаточно
// данных".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/script/velmora_intf.h"
#include "rtl/tools/streams/Streams.h"

namespace kiv {

inline constexpr uint32_t kGeoHasZ = 0x80000000u;
inline constexpr uint32_t kGeoHasM = 0x40000000u;
inline constexpr uint32_t kGeoHasSrid = 0x20000000u;
enum TGeoKind : uint32_t { gkPoint = 1, gkLineString = 2, gkPolygon = 3, gkMultiLineString = 5, gkCollection = 7 };
inline constexpr int kMaxGeoNesting = 64;

class TGeoObject;

class IScriptGeometryObject : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7D693A4C-72D4-4174-A889-590A12D8102C}");
    // 1, 2. The geometry's bytes and the container around them; a measured collection whose
    // measures change direction raises "Значения пикетов не монотонны".
    virtual std::vector<uint8_t> WKBData() = 0;
    virtual std::vector<uint8_t> RawData() = 0;
    // 3. The type word with its flags.
    virtual uint32_t GeoType() noexcept = 0;
    // 4.
    virtual TGeoObject* GetSelf() noexcept = 0;

protected:
    ~IScriptGeometryObject() = default;
};

// Bytes written little-endian.
class TDataOutputStream : public TMemoryStream {
public:
    void PutByte(uint8_t value);
    void PutDWord(uint32_t value);
    void PutDouble(double value);
    void PutRaw(std::span<const uint8_t> bytes);
    std::vector<uint8_t> ToBytes() { return TakeBytes(); }
};

// Bytes read in one byte order; a read past the end raises "Недостаточно данных".
class TDataInputStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    uint8_t GetByte();
    // 1 little-endian, 0 big-endian.
    virtual uint8_t Endian() const = 0;
    virtual uint32_t GetDWord() = 0;
    virtual double GetDouble() = 0;
    int64_t Left() { return Size() - Position(); }
    // Raises unless count items of at least itemSize bytes each can follow.
    void CheckCount(uint32_t count, int64_t itemSize);
    int depth = 0;  // collections entered

protected:
    uint64_t GetBits(int bytes, bool littleEndian);
};

class TDataInputStreamLE final : public TDataInputStream {
public:
    using TDataInputStream::TDataInputStream;
    uint8_t Endian() const override { return 1; }
    uint32_t GetDWord() override;
    double GetDouble() override;
};

class TDataInputStreamBE final : public TDataInputStream {
public:
    using TDataInputStream::TDataInputStream;
    uint8_t Endian() const override { return 0; }
    uint32_t GetDWord() override;
    double GetDouble() override;
};

struct TRec {
    double X = 0, Y = 0, Z = 0, M = 0;
};

class TGeoObject : public TImplements<TJsGcObject, IScriptGeometryObject> {
public:
    TGeoObject(uint32_t type, uint32_t srid) : _type(type), _srid(srid) {}

    std::vector<uint8_t> WKBData() override;
    std::vector<uint8_t> RawData() override;
    uint32_t GeoType() noexcept override { return _type; }
    TGeoObject* GetSelf() noexcept override { return this; }

    virtual void StoreWKBData(TDataOutputStream& stream) = 0;
    virtual void LoadWKBData(TDataInputStream& stream) = 0;
    virtual double GetLastMeasure() = 0;

    // The type without flags.
    uint32_t Kind() const { return _type & 0xF; }
    bool HasZ() const { return (_type & kGeoHasZ) != 0; }
    bool HasM() const { return (_type & kGeoHasM) != 0; }
    uint32_t Srid() const { return _srid; }
    void WriteWKB(TDataOutputStream& stream);

protected:
    ~TGeoObject() override = default;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;
    void ReadPoint(TDataInputStream& stream, TRec& point) const;
    void WritePoint(TDataOutputStream& stream, const TRec& point) const;

    uint32_t _type;
    uint32_t _srid;
};

class TGeoPoint final : public TGeoObject {
public:
    using TGeoObject::TGeoObject;
    void StoreWKBData(TDataOutputStream& stream) override { WritePoint(stream, _ords); }
    void LoadWKBData(TDataInputStream& stream) override { ReadPoint(stream, _ords); }
    double GetLastMeasure() override { return _ords.M; }
    const TRec& Ords() const { return _ords; }

protected:
    ~TGeoPoint() override = default;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;
    void SetOwnPropValue(int32_t index, const TJavaScriptVar& value) override;

private:
    TRec _ords;
};

class TGeoLineString : public TGeoObject {
public:
    using TGeoObject::TGeoObject;
    void StoreWKBData(TDataOutputStream& stream) override;
    void LoadWKBData(TDataInputStream& stream) override;
    double GetLastMeasure() override;
    const std::vector<TRec>& Points() const { return _points; }

protected:
    ~TGeoLineString() override = default;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;

private:
    friend struct TGeoLineMembers;
    std::vector<TRec> _points;
};

// The one ring's points.
class TGeoPolygon final : public TGeoLineString {
public:
    using TGeoLineString::TGeoLineString;
    void StoreWKBData(TDataOutputStream& stream) override;
    void LoadWKBData(TDataInputStream& stream) override;

protected:
    ~TGeoPolygon() override = default;
};

class TGeoCollection : public TGeoObject {
public:
    using TGeoObject::TGeoObject;
    void StoreWKBData(TDataOutputStream& stream) override;
    void LoadWKBData(TDataInputStream& stream) override;
    double GetLastMeasure() override;
    // Raises "is not geometry" for an object that is none.
    virtual void CheckItemType(IUnknown* object);

    // Appends a member as __AddGeometry does; raises its errors.
    void AddGeometry(IUnknown* object);
    int32_t Count() const { return static_cast<int32_t>(_items.size()); }
    IScriptGeometryObject* Item(int32_t index) const { return _items.at(static_cast<size_t>(index)).Get(); }

protected:
    ~TGeoCollection() override = default;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;

private:
    friend struct TGeoCollectionMembers;
    struct TCheck {
        double _lastM = 0;
        double _lastS = 0;
    };
    // The measure test of the next member; raises and changes nothing when it fails.
    void CheckMeasure(double final, bool first);
    bool Holds(const TGeoObject* object) const;

    TCheck _check;
    std::vector<ComPtr<IScriptGeometryObject>> _items;
};

// Its members are line strings (polygons among them).
class TGeoMultiLineString final : public TGeoCollection {
public:
    using TGeoCollection::TGeoCollection;
    void CheckItemType(IUnknown* object) override;

protected:
    ~TGeoMultiLineString() override = default;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
};

// The object of a geometry field's bytes; nil for no bytes or a container without geometry.
ComPtr<TGeoObject> CreateGeometryObject(std::span<const uint8_t> bytes);
// An empty object of that type word (flags included) and SRID; nil for an unsupported type.
ComPtr<TGeoObject> NewGeometryObject(uint32_t type, uint32_t srid);

}  // namespace kiv
