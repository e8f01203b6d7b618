// Spell checking in designers. Declarations only: the code that implements an interface declares
// its operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/core_intf.h"
#include "rtl/intf/document_intf.h"

namespace kiv {

class ISpellCheckableDesigner;
class IDesignerSpellCheckerProvider;

enum TGetType : int32_t { gIfExists, gCreateIfNotExists };
KIV_INTERFACE(ISpellCheckableDesigner, IUnknown, "{A91D4749-89DE-40F6-9B75-AAA13D309171}");        // 5
KIV_INTERFACE(IDesignerSpellCheckerProvider, IUnknown, "{68B7E5F3-0E2B-415D-81FA-59BF7738BCB1}");  // 1
// Answers whether a word (UTF-8) is spelled correctly; it is also asked with the empty text of
// words that are not checked and must accept it.
using TCheckWordProc = std::function<bool(const std::string& word)>;

}  // namespace kiv
