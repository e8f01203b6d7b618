/*
 * Turns node types into Russian names and image indexes through one constant table, fetches node
 * content, checks script text, and converts keystrokes and names between formats. Keys pass
 * through a single description routine that knows the virtual key, the Qt key and the printed
 * name, so the text and Qt conversions agree on which keys exist. Stored keystrokes reach text by
 * way of the 16-bit shortcut and come back the same way. Nothing here keeps state between calls;
 * failures show as a fallback value, an assertion or a raised error, depending on the function.
 */
#include "rtl/core/nodes/core_utils.h"

#include <QString>
#include <QStringList>
#include <Qt>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/text/CodePages.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

// One node type with its name in two cases, both as UTF-8 literals. The two names have to keep the
// same number of words in the same order, because the stem form pairs them word by word.
struct TNodeTypeRow {
    int32_t id;
    const char* nominative;
    const char* genitive;
    // Zero is also what an unknown type gets, so a caller cannot tell the two apart by the image
    // alone.
    int32_t image;
};

// Searched from the top by id, so if an id were entered twice the first row would win. A type left
// out still works, but shows its number as its name.
constexpr TNodeTypeRow kNodeTypes[] = {
    {NODE_FOLDER, "папка", "папки", 2},
    {NODE_TRASH, "корзина", "корзины", 15},
    {NODE_SYMLINK, "symlink", "symlink-а", 5},
    {NODE_USER, "пользователь", "пользователя", 12},
    {NODE_USER_GROUP, "группа пользователей", "группы пользователей", 14},
    {NODE_ROLE, "роль", "роли", 3256},
    {NODE_DELETED_NODE, "удаленный узел", "удаленного узла", 0},
    {NODE_SERVER, "сервер", "сервера", 18},
    {NODE_CONST, "константы", "констант", 23},
    {NODE_AUDIT, "аудит", "аудита", 24},
    {NODE_GUI_STYLES, "стили", "стилей", 0},
    {NODE_DATABASE, "база данных", "базы данных", 3},
    {NODE_FORM, "форма ввода", "формы ввода", 4},
    {NODE_TABLE, "таблица", "таблицы", 6},
    {NODE_SCRIPT, "модуль языка", "модуля языка", 7},
    {NODE_REPORT, "отчет", "отчета", 9},
    {NODE_CONFIG, "конфигурация", "конфигурации", 11},
    {NODE_BUILDUP, "наработка", "наработки", 2001},
    {NODE_PICTURE, "рисунок", "рисунка", 16},
    {NODE_FIND, "поиск", "поиска", 17},
    {NODE_RUN_NODE, "узел запуска", "узла запуска", 19},
    {NODE_REPAIR, "график ремонта", "графика ремонта", 2501},
    {NODE_REPLICA, "репликация", "репликации", 20},
    {NODE_IMPORT, "прием реплики", "приема реплики", 21},
    {NODE_SCRIPT_DATA, "модуль данных языка", "модуля данных языка", 22},
    {NODE_FILES, "внешние файлы", "внешних файлы", 25},
    {NODE_SCHEME, "схема", "схемы", 26},
    {NODE_SCHEME_LIBRARY, "библиотека графических примитивов", "библиотеки графических примитивов", 0},
    {NODE_SCHEME_LIBRARY_GROUP, "категория библиотек графических примитивов",
     "категории библиотек графических примитивов", 0},
    {NODE_SCHEME_DATABIND, "узел привязки схемы к данным", "узла привязки схемы к данным", 0},
    {NODE_SCHEME_LAYER, "слой схемы", "слоя схемы", 0},
    {NODE_SCHEME_LIBRARY_STYLES, "библиотека стилей", "библиотеки стилей", 0},
    {NODE_STYLE_THEME, "тема стилей", "темы стилей", 0},
    {NODE_CLASSIFICATOR_PRIMITIVE, "классификация примитивов", "классификации примитивов", 0},
    {NODE_TOPOLOGY, "топология", "топологии", 0},
    {NODE_AGREEMENT, "согласование", "согласования", 0},
    {NODE_DOCUMENT, "документ", "документа", 0},
    {NODE_SQL_SCRIPT, "SQL-скрипт", "SQL-скрипта", 0},
    {NODE_EXTERNAL_APP, "внешнее приложение", "внешнего приложения", 0},
    {NODE_WEBFORM, "WEB-форма", "WEB-формы", 0},
    {NODE_ALERTING, "оповещение", "оповещения", 0},
    {NODE_SERVERSIDE_SCRIPT, "расчетный модуль", "расчетного модуля", 0},
    {NODE_SERVERSIDE_TABLE, "расчетная таблица", "расчетной таблицы", 0},
    {NODE_QUERY, "запрос", "запроса", 0},
};

// The returned pointer refers to the constant table, so it stays valid for the life of the
// program; null means the type has no row.
const TNodeTypeRow* FindNodeType(int32_t type) {
    for (const TNodeTypeRow& row : kNodeTypes)
        if (row.id == type) return &row;
    return nullptr;
}

// Each word's stem (what both cases share) followed by "_".
std::string StemsOnly(const TNodeTypeRow& row) {
    // For "база данных" and "базы данных" the first words share "баз" and the second words are
    // equal, which gives "баз_ данных_".
    QStringList nominative = QString::fromUtf8(row.nominative).split(' ');
    QStringList genitive = QString::fromUtf8(row.genitive).split(' ');
    QStringList stems;
    for (qsizetype w = 0; w < nominative.size(); ++w) {
        const QString& a = nominative[w];
        // A missing genitive word counts as empty, so its stem is just "_" and the index never
        // runs past the shorter list.
        const QString b = w < genitive.size() ? genitive[w] : QString();
        // The comparison runs on QString characters, not on UTF-8 bytes, so a two-byte Cyrillic
        // letter is never cut in half.
        qsizetype n = 0;
        while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
        stems << a.left(n) + "_";
    }
    return stems.join(' ').toStdString();
}

// Virtual keys with a name of their own and their Qt keys; letters, digits and function keys
// are mapped by range.
struct TKeyRow {
    // The Windows virtual key code, which also forms the low byte of a shortcut.
    uint8_t vk;
    int qt;
    // Both printed and parsed, so a changed name stops texts saved with the old one from being
    // read. Names must stay distinct without regard to letter case, since the lookup by text stops
    // at the first match.
    const char* name;
};
// clang-format off
constexpr TKeyRow kNamedKeys[] = {
    {0x08, Qt::Key_Backspace, "BkSp"}, {0x09, Qt::Key_Tab, "Tab"},      {0x0D, Qt::Key_Return, "Enter"},
    {0x1B, Qt::Key_Escape, "Esc"},     {0x20, Qt::Key_Space, "Space"},  {0x21, Qt::Key_PageUp, "PgUp"},
    {0x22, Qt::Key_PageDown, "PgDn"},  {0x23, Qt::Key_End, "End"},      {0x24, Qt::Key_Home, "Home"},
    {0x25, Qt::Key_Left, "Left"},      {0x26, Qt::Key_Up, "Up"},        {0x27, Qt::Key_Right, "Right"},
    {0x28, Qt::Key_Down, "Down"},      {0x2D, Qt::Key_Insert, "Ins"},   {0x2E, Qt::Key_Delete, "Del"},
    {0xBA, Qt::Key_Semicolon, ";"},    {0xBB, Qt::Key_Equal, "="},      {0xBC, Qt::Key_Comma, ","},
    {0xBD, Qt::Key_Minus, "-"},        {0xBE, Qt::Key_Period, "."},     {0xBF, Qt::Key_Slash, "/"},
    {0xC0, Qt::Key_QuoteLeft, "`"},    {0xDB, Qt::Key_BracketLeft, "["}, {0xDC, Qt::Key_Backslash, "\\"},
    {0xDD, Qt::Key_BracketRight, "]"}, {0xDE, Qt::Key_Apostrophe, "'"},
};
// clang-format on
constexpr uint8_t kVkF1 = 0x70, kVkF24 = 0x87;

// The Qt key and the name of a virtual key; false for a key without them.
bool DescribeKey(uint8_t vk, int& qt, std::string& name) {
    // The ranges are tested on the codes of the characters themselves; lower-case letter codes are
    // not accepted here, because as virtual keys those numbers mean other keys.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        qt = vk;  // Qt's keys of digits and letters are their character codes, as the virtual keys
        name = std::string(1, static_cast<char>(vk));
        return true;
    }
    if (vk >= kVkF1 && vk <= kVkF24) {
        // Relies on Qt numbering its function keys consecutively. For 0x74 the offset is 4, giving
        // Qt::Key_F5 and the name "F5".
        qt = Qt::Key_F1 + (vk - kVkF1);
        name = "F" + std::to_string(vk - kVkF1 + 1);
        return true;
    }
    for (const TKeyRow& row : kNamedKeys) {
        if (row.vk == vk) {
            qt = row.qt;
            name = row.name;
            return true;
        }
    }
    // On this path qt and name keep whatever the caller put there, so they may be used only after
    // a true result.
    return false;
}

struct TModifierName {
    TShortCut bit;
    const char* text;
};
// The order of the rows is the order in which modifiers are printed; parsing does not depend on
// it.
constexpr TModifierName kModifiers[] = {{scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}};

}  // namespace

// The returned text is UTF-8. The type is looked up before the case is considered, so an unknown
// type gives its digits in every case.
std::string GetNodeTypeName(int32_t type, int32_t wordCase) {
    const TNodeTypeRow* row = FindNodeType(type);
    if (!row) return std::to_string(type);
    if (wordCase == wcNominative) return row->nominative;
    if (wordCase == wcGenivive) return row->genitive;
    return StemsOnly(*row);
}

int32_t GetNodeTypeImgIndex(int32_t type) {
    const TNodeTypeRow* row = FindNodeType(type);
    return row ? row->image : 0;
}

void NodeTypeReflection(IReflectionConsumer* consumer) {
    // A constant listed in NodeTypeNames without a row in the table here is still reported, with
    // its number as the name.
    for (const TNodeTypeName& entry : NodeTypeNames)
        consumer->AddProperty(entry.name, GetNodeTypeName(entry.id, wcNominative));
}

// Nothing here writes to *out when no section matches, so the caller has to set it to nil
// beforehand to recognise that outcome.
void GetModuleInterfaceForNodeType(IKivoraKernel* kernel, int32_t type, const GUID& iid, void** out) {
    ComPtr<ISectionList> sections = kernel->GetIniEnvironment()->GetTypedSections("node_type");
    for (int32_t i = 0; i < sections->Count(); ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        if (section->ID() == type) {
            kernel->GetModule(section->ModuleName(), iid, out);
            // Stops at the first match, even if the module did not supply the interface; later
            // sections with the same ID are not tried.
            return;
        }
    }
}

// Gets the storage from the session and leaves the reading and the error check to the overload
// below.
std::vector<uint8_t> ReadNodeContent(IKivoraSession* session, double nodeId) {
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    KIV_ASSERT(storage);
    return ReadNodeContent(*storage, nodeId);
}

std::vector<uint8_t> ReadNodeContent(INodesStorage& storage, double nodeId) {
    // The call hands back a stamp and a checksum as well; both are dropped because callers get the
    // bytes only.
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> content;
    ComPtr<IError> error;
    storage.GetContent(nodeId, stamp, content, error.Put(), checksum);
    // Must come before the return, so that a failed read raises its error instead of passing for
    // empty content.
    CheckError(error);
    return content;
}

// ---------------------------------------------------------------------------------------------

namespace {
bool IsForbidden(char c) {
    // Where char is signed, bytes of 0x80 and above are negative and would pass the test for being
    // below 32. Without the cast every Cyrillic letter in UTF-8 would be rejected.
    auto b = static_cast<unsigned char>(c);
    return b < 32 && b != 9 && b != 10 && b != 13;
}
}  // namespace

// The position counts bytes of the text, not characters: a Cyrillic letter before the bad byte
// adds two. It is left unchanged when the text is valid.
bool IsValidScript(std::string_view text, int& position) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsForbidden(text[i])) {
            position = static_cast<int>(i) + 1;
            return false;
        }
    }
    return true;
}

bool IsValidScript(const std::vector<std::string>& lines, std::string& report) {
    bool valid = true;
    for (size_t n = 0; n < lines.size(); ++n) {
        for (char c : lines[n]) {
            if (!IsForbidden(c)) continue;
            valid = false;
            // A line with two such characters is therefore reported twice. The report is appended
            // to, never cleared, so a caller can gather several scripts in one text.
            report += "[pos: " + std::to_string(n + 1) + "]: " + lines[n] + "\r\n";
        }
    }
    return valid;
}

// ---------------------------------------------------------------------------------------------

uint32_t ShortCutToKeyStoke(TShortCut shortcut) {
    uint32_t keystroke = shortcut;
    if (shortcut & scShift) keystroke |= ksShift;
    if (shortcut & scCtrl) keystroke |= ksCtrl;
    if (shortcut & scAlt) keystroke |= ksAlt;
    return keystroke;
}

// Accepts modifiers from either place. Both 0x14053 and 0x10053 give 0x4053, so this is the form
// in which to compare keystrokes built in different ways.
TShortCut KeyStokeToShortCut(uint32_t keystroke) {
    auto shortcut = static_cast<TShortCut>(keystroke & 0xFFFF);
    if (keystroke & ksShift) shortcut |= scShift;
    if (keystroke & ksCtrl) shortcut |= scCtrl;
    if (keystroke & ksAlt) shortcut |= scAlt;
    return shortcut;
}

// Sets modifiers in the high word only: Ctrl with key 0x53 gives 0x10053, while the same keys
// converted from a shortcut give 0x14053. The two numbers differ although they mean the same
// keystroke.
uint32_t BuildKeystroke(TShiftState shift, uint16_t key) {
    uint32_t keystroke = key;
    if (InSet(shift, ssCtrl)) keystroke |= ksCtrl;
    if (InSet(shift, ssShift)) keystroke |= ksShift;
    if (InSet(shift, ssAlt)) keystroke |= ksAlt;
    return keystroke;
}

// Undoes BuildKeystroke. Modifiers are read from the high word alone, and the low word is handed
// over whole, including shortcut modifier bits if the keystroke carries them.
void ParseKeystroke(uint32_t keystroke, TShiftState& shift, uint16_t& key) {
    key = static_cast<uint16_t>(keystroke & 0xFFFF);
    shift = 0;
    if (keystroke & ksShift) shift |= SetOf({ssShift});
    if (keystroke & ksCtrl) shift |= SetOf({ssCtrl});
    if (keystroke & ksAlt) shift |= SetOf({ssAlt});
}

// Only the low byte selects the key, so 0x6074 is key 0x74 with Shift and Ctrl and prints as
// "Shift+Ctrl+F5". A key without a name gives empty text even if modifiers are set.
std::string ShortCutToText(TShortCut shortcut) {
    int qt = 0;
    std::string name;
    if (!DescribeKey(static_cast<uint8_t>(shortcut & 0xFF), qt, name)) return {};
    std::string text;
    for (const TModifierName& m : kModifiers)
        if (shortcut & m.bit) text += m.text;
    return text + name;
}

TShortCut TextToShortCut(std::string_view text) {
    TShortCut modifiers = 0;
    // Passes repeat until one strips nothing, which is what allows any order. "Alt+Ctrl+F5" loses
    // "Alt+" in the first pass and "Ctrl+" in the second; the third finds nothing, and the result
    // is 0xC074.
    for (bool found = true; found;) {
        found = false;
        for (const TModifierName& m : kModifiers) {
            std::string_view prefix = m.text;
            // The strict size test keeps at least one byte for the key, so a lone "Ctrl+" is not
            // stripped and ends up matching no key.
            if (text.size() > prefix.size() && QString::fromUtf8(text.data(), static_cast<qsizetype>(prefix.size()))
                                                       .compare(QString::fromUtf8(m.text), Qt::CaseInsensitive) == 0) {
                modifiers |= m.bit;
                text.remove_prefix(prefix.size());
                found = true;
            }
        }
    }
    const QString key = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Starts at 1 because 0 stands for no shortcut. The counter is an int, since a uint8_t would
    // wrap before reaching 256 and the loop would not end.
    for (int vk = 1; vk < 256; ++vk) {
        int qt = 0;
        std::string name;
        if (DescribeKey(static_cast<uint8_t>(vk), qt, name) &&
            key.compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return static_cast<TShortCut>(modifiers | vk);
    }
    // Modifiers already parsed are dropped too, so an unknown key never yields a shortcut made of
    // modifiers alone.
    return 0;
}

std::string KeystrokeToStr(uint32_t keystroke) { return ShortCutToText(KeyStokeToShortCut(keystroke)); }

// Unknown text gives 0. Known text carries its modifiers in both words: "Ctrl+S" becomes 0x14053.
uint32_t StrToKeystroke(std::string_view text) { return ShortCutToKeyStoke(TextToShortCut(text)); }

QKeyCombination ShortCutToQtKey(TShortCut shortcut) {
    int qt = 0;
    std::string name;
    if (!DescribeKey(static_cast<uint8_t>(shortcut & 0xFF), qt, name)) return QKeyCombination::fromCombined(0);
    Qt::KeyboardModifiers modifiers;
    if (shortcut & scShift) modifiers |= Qt::ShiftModifier;
    if (shortcut & scCtrl) modifiers |= Qt::ControlModifier;
    if (shortcut & scAlt) modifiers |= Qt::AltModifier;
    return QKeyCombination(modifiers, static_cast<Qt::Key>(qt));
}

// Finds the virtual key by trying each one through DescribeKey, so it accepts just the keys
// ShortCutToQtKey can produce. Modifiers other than Shift, Ctrl and Alt, such as Qt's keypad flag,
// are ignored.
TShortCut QtKeyToShortCut(QKeyCombination qtKey) {
    for (int vk = 1; vk < 256; ++vk) {
        int qt = 0;
        std::string name;
        if (!DescribeKey(static_cast<uint8_t>(vk), qt, name) || qt != qtKey.key()) continue;
        auto shortcut = static_cast<TShortCut>(vk);
        const Qt::KeyboardModifiers modifiers = qtKey.keyboardModifiers();
        if (modifiers & Qt::ShiftModifier) shortcut |= scShift;
        if (modifiers & Qt::ControlModifier) shortcut |= scCtrl;
        if (modifiers & Qt::AltModifier) shortcut |= scAlt;
        return shortcut;
    }
    return 0;
}

void PutAnsiName(TTaggedWriter& writer, TBinTag tag, std::string_view text) {
    // The conversion finishes before the writer is called, so a character that cannot be converted
    // leaves no half-written item behind.
    writer.PutAnsi(tag, AnsiNameBytes(text));
}

std::string AnsiNameBytes(std::string_view text) {
    // Windows-1251 uses one byte per character and UTF-8 at least one, so the input's size is
    // always enough room; the excess is cut off after a successful conversion.
    std::string out(text.size(), '\0');
    const int n = platform::Utf8ToSingleByteExact(1251, text, out.data(), static_cast<int>(out.size()));
    if (n >= 0) {
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // Find the first character that does not convert, to name it.
    size_t i = 0;
    while (i < text.size()) {
        // The lead byte tells how many bytes a character takes: "→" is E2 86 92, and 0xE2 falls in
        // the three-byte range. Any byte below 0xC0 advances by one.
        size_t len = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // A character cut off at the end of the text must not push the index past the end, or the
        // later substr would throw a different exception.
        len = std::min(len, text.size() - i);
        char one[4];
        if (platform::Utf8ToSingleByteExact(1251, text.substr(i, len), one, sizeof one) < 0) break;
        i += len;
    }
    // Four bytes cover the longest UTF-8 character. If each piece converted alone, the index
    // equals the text's size, the slice is empty and the code prints as U+0000.
    const std::u16string wide = platform::Utf8ToUtf16(text.substr(i, 4));
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", wide.empty() ? 0u : static_cast<unsigned>(wide[0]));
    // Takes in the continuation bytes (10xxxxxx) that follow, so the message quotes a whole
    // character and not a fragment of one.
    size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
    throw EConvertError("Символ \"" + std::string(text.substr(i, len)) + "\" (" + code +
                        ") нельзя записать в кодировке 1251");
}

}  // namespace kiv
