// System error texts and the small number formats of the library's log lines and messages. The
// "last error" is errno. The system's message for a code comes from the library's own table of
// Russian texts for the errno values the library meets (the texts a user sees are Russian);
// a code outside the table has the crypto layer's message for it when it set the code, else none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivnet/adt/core/AdtString.h"

namespace adt {

// "0x" and exactly 8 lower-case hexadecimal digits: 26 gives "0x0000001a".
void FormatHex32(String& out, uint32_t value);
// "0x" and two lower-case digits per byte, from the last byte to the first: 78 56 34 12 gives
// "0x12345678"; no bytes give "0x".
void FormatHexBytes(String& out, const void* bytes, size_t count);
// prefix, and when errno is not 0: ", код ошибки = ", errno, " (", FormatHex32 of it, ")".
void AppendLastErrorCode(String& out, const String& prefix);
// prefix (null: nothing), a blank and the system's message for errno when there is one, then
// " (код ошибки=", errno, ", hex=", FormatHex32 of it, ")".
void SystemErrorText(String& out, const char* prefix);
// The system's message for a code; empty when there is none.
void FormatSystemMessage(String& out, uint32_t code);
// FormatSystemMessage for errno.
void LastErrorMessage(String& out);
// The message for a code as a static text, or null (usable where nothing may allocate).
const char* SystemMessageText(uint32_t code) noexcept;

// The address of an export of a loaded module (a dlopen handle); failure raises adt::Exception with
// the dynamic linker's text.
void* GetProcAddressOrThrow(void* module, const char* name);

// The full path of the running program into buffer (zero-terminated, cut to size - 1); answers
// its length. Failure raises LastError.
size_t GetProgramFileName(char* buffer, size_t size);

}  // namespace adt
