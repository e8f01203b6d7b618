/*
 * Turns bytes into Base64 and back, and builds the text versions on those byte routines. Encoding
 * lets Qt produce one unbroken string, then cuts it into lines; decoding uses a reverse table made
 * from the same alphabet, so line breaks and '=' padding drop out without special handling. The
 * calls share only constant tables.
 */
#include "rtl/tools/text/Base64.h"

#include <QByteArray>
#include <array>

#include "platform/text/CodePages.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;  // 19 groups of four

// The alphabet position of each byte value, -1 outside it; made once at compile time.
constexpr std::array<int8_t, 256> kReverse = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}();

}  // namespace

std::string EncodeBase64Bytes(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    const QByteArray encoded =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
            .toBase64();
    std::string out;
    const size_t n = static_cast<size_t>(encoded.size());
    // Exact room for the breaks: 57 bytes encode to 76 characters, which get one CR LF from the
    // loop and one after it, 4 bytes in all.
    out.reserve(n + (n / kLineLength + 1) * 2);
    for (size_t at = 0; at < n; at += kLineLength) {
        const size_t len = std::min(kLineLength, n - at);
        out.append(encoded.constData() + at, len);
        if (len == kLineLength) out += "\r\n";
    }
    out += "\r\n";
    return out;
}

std::vector<uint8_t> DecodeBase64Bytes(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Bytes of a multi-byte UTF-8 character are all above 0x7F and so outside the alphabet.
        const int8_t v = kReverse[static_cast<uint8_t>(c)];
        if (v < 0) continue;
        // Between characters fewer than 8 bits wait here. "TW" is 19 and 22, so bits is 1238 and
        // count 12; 1238 >> 4 gives byte 77, and the mask keeps the low 4 bits, 6, for the next
        // character.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return out;
}

std::string EncodeBase64(std::string_view text) {
    const std::u16string units = platform::Utf8ToUtf16(text);
    std::vector<uint8_t> bytes(units.size());
    // U+0410 becomes 0x10, and a surrogate pair gives two bytes.
    for (size_t i = 0; i < units.size(); ++i) bytes[i] = static_cast<uint8_t>(units[i] & 0xFF);
    return EncodeBase64Bytes(bytes);
}

std::string DecodeBase64(std::string_view text) {
    const std::vector<uint8_t> bytes = DecodeBase64Bytes(text);
    return cp1251ToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TryNumberToRussianBase(int n) {
    // UTF-16 makes each symbol one unit, so n is its index: 10 gives "А", 38 "а" and 66 "66".
    static const std::u16string symbols = u"0123456789АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЭЮЯабвгдежзиклмнопрстуфхцчшщэюя";
    if (n >= 0 && static_cast<size_t>(n) < symbols.size())
        return platform::Utf16ToUtf8(std::u16string_view(symbols).substr(static_cast<size_t>(n), 1));
    return std::to_string(n);
}

}  // namespace kiv
