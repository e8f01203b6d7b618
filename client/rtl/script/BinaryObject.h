// A byte buffer with a read-write position that scripts read, write, compare, load, save and turn
// into Base64: numbers are always little-endian, whatever isBigEndian says (it is only stored).
// Host code makes one over bytes and takes them back through IScriptBinaryObject. An operation that
// raises leaves the content and the position as they were.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/script/velmora_intf.h"

namespace kiv {

class TScriptBinaryObject final : public TImplements<TJsGcObject, IScriptBinaryObject> {
public:
    // Create and CreateEx: a copy of the bytes, position 0.
    explicit TScriptBinaryObject(std::span<const uint8_t> bytes = {});
    TScriptBinaryObject(const void* data, size_t size);

    std::vector<uint8_t> GetRawData() noexcept override;
    void SetRawData(std::span<const uint8_t> data) noexcept override;
    TJsGcObject* GetScriptObject() noexcept override { return this; }
    const uint8_t* GetData(int32_t& size) noexcept override;

    // What the script members do, for host code as for scripts. Reads raise "Чтение за границами
    // бинарного объекта", writes at a negative position "Запись за границами бинарного объекта".
    bool IsBigEndian() const { return FIsBigEndian; }
    void SetIsBigEndian(bool value) { FIsBigEndian = value; }
    bool Eof() const { return FPos >= Size(); }
    int32_t Pos() const { return FPos; }
    int32_t Size() const { return static_cast<int32_t>(binary.size()); }
    // A position outside the 32-bit range raises instead of wrapping.
    void Seek(double position);
    void Clear();
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadSingle();
    double ReadDouble();
    void WriteByte(uint8_t value);
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    bool SameContent(IScriptBinaryObject* other) noexcept;
    // 76-character lines separated by CR LF, nothing after the last one.
    std::string ToBase64() const;
    // Files inside the roots of ScriptFileConfinement only (see ConfinedFiles); false for a blank path.
    bool LoadFromFile(const std::string& path);
    bool SaveToFile(const std::string& path) const;

    // The members in script form, for the script editor's completion.
    static void Reflection(IReflectionConsumer* cons);

protected:
    ~TScriptBinaryObject() override = default;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;
    void SetOwnPropValue(int32_t index, const TJavaScriptVar& value) override;

private:
    template <class T>
    T Read();
    template <class T>
    void Write(T value);

    std::vector<uint8_t> binary;
    bool FIsBigEndian = false;
    int32_t FPos = 0;
};

}  // namespace kiv
