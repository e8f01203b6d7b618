#include "kivnet/adt/WideString.h"

#include "kivnet/adt/AdtString.h"
#include "kivnet/adt/CodePages.h"

namespace adt {

void WideString::ToAnsi(String& result) const { EncodeWide(1251, View(), result); }

void WideString::ToUtf8(String& result) const { EncodeWide(65001, View(), result); }

}  // namespace adt
