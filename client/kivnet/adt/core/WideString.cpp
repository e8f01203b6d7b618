/*
 * Passes the stored UTF-16 units to EncodeWide, with 1251 or 65001 as the target code page.
 */
#include "kivnet/adt/core/WideString.h"

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CodePages.h"

namespace adt {

void WideString::ToAnsi(String& result) const { EncodeWide(1251, View(), result); }

void WideString::ToUtf8(String& result) const { EncodeWide(65001, View(), result); }

}  // namespace adt
