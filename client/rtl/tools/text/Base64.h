// Base64 text of byte strings, broken into mail-body lines, and the one-symbol label of small
// numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The Base64 text of the bytes: lines of 76 characters, each full line ended by CR LF, and a
// final CR LF whenever anything was written; no bytes give the empty text.
std::string EncodeBase64Bytes(std::span<const uint8_t> bytes);
// The bytes that the text encodes: every character outside the alphabet is skipped, bits left
// over at the end are dropped.
std::vector<uint8_t> DecodeBase64Bytes(std::string_view text);

// The text's characters stand for bytes: each gives the low 8 bits of its UTF-16 code unit.
std::string EncodeBase64(std::string_view text);
// The decoded bytes read as Windows-1251 text.
std::string DecodeBase64(std::string_view text);

// 0..65: one character of the digits and the Cyrillic letters without Ё Й Ъ Ы Ь (upper case,
// then lower case); any other number its decimal text.
std::string TryNumberToRussianBase(int n);

}  // namespace kiv
