// Node type names and images, the module that serves a node type, keystrokes, script text
// checks, and the contract of the data-node form saver.
#pragma once

#include <Qt>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// The name of a node type in that case; any other number gives its decimal digits, and a case
// that is none of TWordCase the name's stems each followed by "_".
std::string GetNodeTypeName(int32_t type, int32_t wordCase);
// The node type's image; 0 for any other number.
int32_t GetNodeTypeImgIndex(int32_t type);
// Tells the consumer every node type constant (AddProperty of the constant name and the node
// type's nominative name), in the order of NodeTypeNames.
void NodeTypeReflection(IReflectionConsumer* consumer);

// The module that the first "node_type" section with that ID names, asked for iid into *out; *out
// stays nil without such a section.
void GetModuleInterfaceForNodeType(IKivoraKernel* kernel, int32_t type, const GUID& iid, void** out);

// The node's content from the session's node storage; the storage's error is raised.
std::vector<uint8_t> ReadNodeContent(IKivoraSession* session, double nodeId);
std::vector<uint8_t> ReadNodeContent(INodesStorage& storage, double nodeId);

// False, with the 1-based position of the first one, when text holds a character below 32 other
// than TAB, LF and CR.
bool IsValidScript(std::string_view text, int& position);
// False when a line holds such a character; for each one "[pos: <line>]: <line text>\r\n" is
// appended to report, the line counted from 1.
bool IsValidScript(const std::vector<std::string>& lines, std::string& report);

// ---------------------------------------------------------------------------------------------
// Keystrokes. A shortcut holds the virtual key in bits 0-7 and Shift 0x2000, Ctrl 0x4000,
// Alt 0x8000. A stored keystroke keeps the shortcut in its low 16 bits and adds Ctrl 0x10000,
// Alt 0x20000 and Shift 0x40000.

using TShortCut = uint16_t;
enum TShiftStateFlag : int32_t { ssShift, ssAlt, ssCtrl };
using TShiftState = uint32_t;  // SetOf<TShiftStateFlag>

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr uint32_t ksCtrl = 0x10000;
constexpr uint32_t ksAlt = 0x20000;
constexpr uint32_t ksShift = 0x40000;

uint32_t ShortCutToKeyStoke(TShortCut shortcut);
TShortCut KeyStokeToShortCut(uint32_t keystroke);
uint32_t BuildKeystroke(TShiftState shift, uint16_t key);
void ParseKeystroke(uint32_t keystroke, TShiftState& shift, uint16_t& key);
// The shortcut's text, as "Shift+Ctrl+Alt+F5"; empty for no shortcut.
std::string ShortCutToText(TShortCut shortcut);
// The shortcut of such a text (modifiers in any order, letter case ignored); 0 when it names none.
TShortCut TextToShortCut(std::string_view text);
std::string KeystrokeToStr(uint32_t keystroke);
uint32_t StrToKeystroke(std::string_view text);

// The Qt key combination of a shortcut; the combination 0 for a key that Qt has no name for.
QKeyCombination ShortCutToQtKey(TShortCut shortcut);
// The shortcut of a Qt key combination; 0 for a key that has no virtual key.
TShortCut QtKeyToShortCut(QKeyCombination qtKey);

// ---------------------------------------------------------------------------------------------

enum TDataNodeFormSaverOption : int32_t {
    dnfsoReadonly,
    dnfsoForceFormparams,
    dnfsoDirRecord,
    dnfsoVirtual,
    dnfsoDatasourceParamsInfFilter,
};
using TDataNodeFormSaverOptions = uint32_t;  // SetOf<TDataNodeFormSaverOption>
// The "forms" module's writer of a data form for a node (2 operations; the module declares the
// second).
class IDataNodeFormSaver : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{BC3F1949-BBE1-4B72-AAFD-1C04445C2D3A}");
    // 1. Writes into writer the stored form of a data form showing the node: its caption, the
    // stored list of the fields it returns (empty: all), the options, the kind of form, the ids
    // of the parameters it takes and the module's word after the writer (0 for a plain form).
    virtual void SaveDataNodeForm(const std::string& caption, const std::vector<uint8_t>& fields,
                                  TDataNodeFormSaverOptions options, int32_t formKind,
                                  const std::vector<int32_t>& paramIds, TTaggedWriter& writer, int32_t word,
                                  double nodeId) = 0;

protected:
    ~IDataNodeFormSaver() = default;
};

// UTF-8 text written as Windows-1251 bytes; a character 1251 lacks raises EConvertError naming it.
void PutAnsiName(TTaggedWriter& writer, TBinTag tag, std::string_view text);
// The same bytes as a narrow text.
std::string AnsiNameBytes(std::string_view text);

}  // namespace kiv
