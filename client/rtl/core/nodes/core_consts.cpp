/*
 * Holds constant lookup tables and two highlight colours that are computed at start-up. The field
 * type queries go through FieldTypeRow, which turns a type number into a row or null, so that each
 * caller supplies its own fallback. In several tables the position of a row carries meaning, so
 * rows cannot be moved or dropped freely. The colours are mutable: CL_HIGHLIGH is made first and
 * CL_HIGHLIGH_F is derived from it, both at start-up and in SetHighlightColors.
 */
#include "rtl/core/nodes/core_consts.h"

#include <algorithm>
#include <iterator>

namespace kiv {
namespace {

// A row does not store its field type; the type follows from the position alone, so a row inserted
// in the middle would change the meaning of those after it. In the present rows imageIndex equals
// 200 plus the type, from 199 for -1 to 214 for 14, but it is read from the row and not computed.
struct TFieldTypeRow {
    const char* caption;
    int32_t imageIndex;
    TNativeValueType nativeType;
};

// Field types -1..14 at indexes 0..15.
constexpr TFieldTypeRow kFieldTypes[] = {
    {"Первичный ключ", 199, nvtDouble},
    {"Никакой", 200, nvtNone},
    {"Целое", 201, nvtInteger},
    {"Дробное", 202, nvtDouble},
    {"Строка", 203, nvtString},
    {"Дата/время", 204, nvtDouble},
    {"Временной интервал", 205, nvtDouble},
    {"Справочник", 206, nvtDouble},
    {"Логическое", 207, nvtInteger},
    {"BLOB", 208, nvtNone},
    {"Blob Файл", 209, nvtNone},
    {"Узел метаданных", 210, nvtDouble},
    {"Variant", 211, nvtNone},
    {"Большое число", 212, nvtNone},
    {"Строка UNICODE", 213, nvtNone},
    {"Геометрия", 214, nvtNone},
};
// 14 - (-1) + 1 = 16 rows. Widening the range without adding a row, or the reverse, stops the
// build here instead of letting FieldTypeRow read past the end. The order of the rows is not
// checked.
static_assert(std::size(kFieldTypes) == kLastFieldType - kFirstFieldType + 1);

// The range check comes before the subtraction, so the result is either null or inside the table.
// Type -1 gives index 0, and type 7 gives index 8, the row with image 207. The pointer refers to
// static data, so callers neither free it nor worry about its lifetime.
const TFieldTypeRow* FieldTypeRow(int32_t type) {
    if (type < kFirstFieldType || type > kLastFieldType) return nullptr;
    return &kFieldTypes[type - kFirstFieldType];
}

// The light of the highlight: that of the window background, a little darker.
TColor MakeHighlight(TColor highlight, TColor window) noexcept {
    // Only the hue and saturation of the highlight survive, as its own light is overwritten below.
    // A window light of 1.0 gives 0.87; one of 0.10 would give -0.03 and is held at 0.
    THSL hsl = RGB2HSL(Color2RGB(highlight));
    // A window darker than the step would give a negative light, whose channels wrap round to
    // bright garbage: black is as dark as it goes.
    hsl.L = std::max(0.0, RGB2HSL(Color2RGB(window)).L - 0.13);
    return RGB2Color(HSL2RGB(hsl));
}

}  // namespace

std::string getFieldTypeToString(int32_t FieldType) {
    const TFieldTypeRow* row = FieldTypeRow(FieldType);
    // Every row has a caption, so an empty result means that the type is out of range.
    return row ? row->caption : "";
}

// SSDatasource::GetFieldPathInfo takes its images from here, so a field of an unknown type gets
// image -1 there.
int32_t getFieldTypeToImage(int32_t FieldType) {
    const TFieldTypeRow* row = FieldTypeRow(FieldType);
    return row ? row->imageIndex : -1;
}

TKIVFieldType getFieldType(int32_t FieldType) {
    const TFieldTypeRow* row = FieldTypeRow(FieldType);
    // This empty entry also carries fieldType -1, the number of the primary key. Tell the two
    // apart by imageIndex: 199 for the key, -1 for an unknown type.
    if (!row) return {};
    return {FieldType, row->caption, row->imageIndex};
}

TNativeValueType NativeValueType(int32_t FieldType) {
    const TFieldTypeRow* row = FieldTypeRow(FieldType);
    // nvtNone does not prove that the type is unknown: rows such as BLOB, type 8, hold it as well.
    return row ? row->nativeType : nvtNone;
}

std::vector<int32_t> FieldTypesToArray(uint32_t Types, bool IncludeKey) {
    std::vector<int32_t> result;
    if (IncludeKey) result.push_back(-1);
    // Bit 0 and the bits above 14 are ignored. The key, being -1, can have no bit, hence the
    // separate flag. Types 0x12 has bits 1 and 4 set and gives {1, 4}, or {-1, 1, 4} with
    // IncludeKey.
    for (int32_t t = 1; t <= kLastFieldType; ++t)
        if (Types & (1u << t)) result.push_back(t);
    return result;
}

// The ids are not positions: 57 stands between 4 and 5, while 13 and 34..39 are absent, so find a
// type by comparing id and not by indexing. The extern declaration in the header gives this const
// array external linkage; without it the array would be private to this file.
const std::array<TNodeTypeName, 44> NodeTypeNames = {{
    {0, "NODE_FOLDER"},
    {1, "NODE_TRASH"},
    {2, "NODE_SYMLINK"},
    {3, "NODE_USER"},
    {4, "NODE_USER_GROUP"},
    {57, "NODE_ROLE"},
    {5, "NODE_DELETED_NODE"},
    {6, "NODE_SERVER"},
    {7, "NODE_CONST"},
    {8, "NODE_AUDIT"},
    {9, "NODE_GUI_STYLES"},
    {10, "NODE_DATABASE"},
    {11, "NODE_FORM"},
    {12, "NODE_TABLE"},
    {14, "NODE_SCRIPT"},
    {15, "NODE_REPORT"},
    {16, "NODE_CONFIG"},
    {17, "NODE_BUILDUP"},
    {18, "NODE_PICTURE"},
    {19, "NODE_FIND"},
    {20, "NODE_RUN_NODE"},
    {21, "NODE_REPAIR"},
    {22, "NODE_REPLICA"},
    {23, "NODE_IMPORT"},
    {24, "NODE_SCRIPT_DATA"},
    {25, "NODE_FILES"},
    {26, "NODE_SCHEME"},
    {27, "NODE_SCHEME_LIBRARY"},
    {28, "NODE_SCHEME_LIBRARY_GROUP"},
    {29, "NODE_SCHEME_DATABIND"},
    {30, "NODE_SCHEME_LAYER"},
    {31, "NODE_SCHEME_LIBRARY_STYLES"},
    {32, "NODE_STYLE_THEME"},
    {33, "NODE_CLASSIFICATOR_PRIMITIVE"},
    {40, "NODE_TOPOLOGY"},
    {41, "NODE_AGREEMENT"},
    {42, "NODE_DOCUMENT"},
    {43, "NODE_SQL_SCRIPT"},
    {44, "NODE_EXTERNAL_APP"},
    {45, "NODE_WEBFORM"},
    {46, "NODE_ALERTING"},
    {47, "NODE_SERVERSIDE_SCRIPT"},
    {48, "NODE_SERVERSIDE_TABLE"},
    {49, "NODE_QUERY"},
}};

// Row i holds the bit 1 << (i + 1): index 0 has 2 and index 16 has 131072. The value 1 has no row.
// Each right is a single bit, so several can be combined in one mask.
const std::array<TSchemeAccessType, 17> SchemeAccessTypes = {{
    {2, "View", "Просмотр схемы"},
    {4, "Edit", "Редактирование схемы"},
    {8, "EditAccess", "Права доступа схемы"},
    {16, "Import", "Импорт схемы"},
    {32, "Export", "Экспорт схемы"},
    {64, "Print", "Печать схемы"},
    {128, "EditProjection", "Топографическая проекция"},
    {256, "EditHyperlinks", "Источники переходов"},
    {512, "AddDelLayer", "Добавление/удаление слоев"},
    {1024, "EditLayerAccess", "Права доступа слоев"},
    {2048, "EditBinding", "Узлы привязки"},
    {4096, "Bind", "Привязка объектов"},
    {8192, "EditPrimitiveLib", "Библиотеки примитивов"},
    {16384, "EditStyleLib", "Библиотеки стилей"},
    {32768, "EditTopology", "Узлы топологий"},
    {65536, "AddDelNet", "Подключение/отключение сетей"},
    {131072, "EditNet", "Редактирование сетей"},
}};

// Gives the position plus one, so 0 is never returned: bit 8 sits at index 2 and gives 3. The test
// is for equality and does not search a mask: 6, which is View and Edit together, gives -1, and so
// do 0 and 1.
int SchemeAccessTypeIdxByBit(uint32_t Bit) {
    for (size_t i = 0; i < SchemeAccessTypes.size(); ++i)
        if (SchemeAccessTypes[i].Bit == Bit) return static_cast<int>(i) + 1;
    return -1;
}

// The rows with empty names hold places, so that configType stays equal to the index: without
// 94..101, entry 102 would land at index 94. When a topic is renamed, its former spelling belongs
// in legacyName, as entry 26 shows, because the stored topics may still bear it. An empty
// legacyName means that there is no second name to look for.
const std::array<TConfigurationTypeDesc, 110> configurationTypeNames = {{
    {0, ".default", ""},
    {1, ".просмотр оповещений пользователей", ""},
    {2, ".конструктор оповещений пользователей", ""},
    {3, ".приложение", ""},
    {4, ".поиск узлов в дереве метаданных", ""},
    {5, ".просмотр мгновенных сообщений", ""},
    {6, ".MDI приложение", ""},
    {7, ".диалог создания узла метаданных", ""},
    {8, ".конструктор тем стилей", ""},
    {9, ".дерево метаданных", ""},
    {10, ".закладки дерева метаданных", ""},
    {11, ".отложенные оповещения", ".отложеные оповещения"},
    {12, ".конструктор аудита", ""},
    {13, ".просмотр взаимосвязей узлов метаданных", ""},
    {14, ".настройка просмотра взаимосвязей узлов метаданных", ""},
    {15, ".конструктор подключений к серверу", ""},
    {16, ".интерактивный запуск репликации", ""},
    {17, ".настройка узла приема репликации", ""},
    {18, ".просмотр состояния документа согласования", ""},
    {19, ".конструктор согласования", ""},
    {20, ".конструктор наработки", ""},
    {21, ".просмотр расчета наработки", ""},
    {22, ".конструктор констант", ""},
    {23, ".конструктор поисков", ""},
    {24, ".диалог ввода значений параметров", ""},
    {25, ".параметры - хранимые значения", ".параметры - хранимые зачения"},
    {26, ".редактор запросов", ".коструктор запросов"},
    {27, ".конструктор узла запуска", ""},
    {28, ".консоль SQL", ""},
    {29, ".конструктор SQL скриптов", ""},
    {30, ".конструктор таблиц базы данных", ""},
    {31, ".фрейм конструктор поисков", ""},
    {32, ".отладчик Java скриптов", ""},
    {33, ".конструктор репликации", ""},
    {34, ".конструктор канала репликации", ""},
    {35, ".обмен данными(импорт/экспорт)", ""},
    {36, ".конструктор набора внешних файлов", ""},
    {37, ".сохранение набора внешних файлов", ""},
    {38, ".сопоставление полей данных буфера обмена", ""},
    {39, ".просмотр данных модальной формой", ""},
    {40, ".просмотр данных формой", ""},
    {41, ".просмотр данных MDI формой", ""},
    {42, ".конструктор формы", ""},
    {43, ".поиск в таблице/дереве данных формы", ""},
    {44, ".окно видимости столбцов", ""},
    {45, ".просмотр рисунков", ""},
    {46, ".инспектор объектов", ""},
    {47, ".конструктор модуля данных", ""},
    {48, ".настройка печати", ""},
    {49, ".прсмотр итогов", ""},
    {50, ".аналитическая таблица", ""},
    {51, ".thinform", ""},
    {52, ".конструктор документов", ""},
    {53, ".просмотр документов", ""},
    {54, ".просмотр справки", ""},
    {55, ".пользовательский словарь", ""},
    {56, ".конструктор стилей документов", ""},
    {57, ".конструктор графиков ремонта", ""},
    {58, ".просмотр расчета графика ремонта", ""},
    {59, ".пользовательская настройка запуска отчета", ""},
    {60, ".конструктор отчетов", ""},
    {61, ".настройка привязки схемы", ""},
    {62, ".конструктор схем", ""},
    {63, ".конструктор настроек хранения схем", ""},
    {64, ".конструктор библиотеки примитивов", ""},
    {65, ".конструктор библиотеки стилей", ""},
    {66, ".параметры печати схем", ""},
    {67, ".пользовательские настройки для схем", ""},
    {68, ".редактор исходного текста", ""},
    {69, ".выбор цвета", ""},
    {70, ".показ лога скрипта", ""},
    {71, ".переменные среды скрипта", ".переменный среды скипта"},
    {72, ".редактор расчетных модулей", ".конструктор расчетного модуля"},
    {73, ".редактор топологии", ".конструктор топологии"},
    {74, ".дизайнер Web форм", ".конструктор Web форм"},
    {75, ".дизайнер серверных отчётов", ".конструктор серверных отчётов"},
    {76, ".дизайнер Web стилей", ""},
    {77, ".дизайнер Web запросов", ""},
    {78, ".диалог выбора цвета", ""},
    {79, ".диалог с найденными обработчиками", ""},
    {80, ".инспектор модели данных", ""},
    {81, ".профили моделей данных", ""},
    {82, ".инспектор запросов", ""},
    {83, ".редактируемые внешние файлы", ""},
    {84, ".дерево метаданных: быстрый доступ", ""},
    {85, ".пустая конфигурация 1", ""},
    {86, ".пустая конфигурация 2", ""},
    {87, ".пустая конфигурация 3", ""},
    {88, ".пустая конфигурация 4", ""},
    {89, ".конструктор набора коллекции иконок", ""},
    {90, ".настройка запуска среды выполнения", ""},
    {91, ".конструктор стилей контролов для форм", ""},
    {92, ".диалог просмотра истории изменения данных", ""},
    {93, ".дизайнер SOAP-запросов", ""},
    {94, "", ""},
    {95, "", ""},
    {96, "", ""},
    {97, "", ""},
    {98, "", ""},
    {99, "", ""},
    {100, "", ""},
    {101, "", ""},
    {102, ".окно печати", ""},
    {103, "", ""},
    {104, "", ""},
    {105, "", ""},
    {106, "", ""},
    {107, "", ""},
    {108, "", ""},
    {109, ".настройки приложения", ""},
}};

// These rows carry no number, so a row is known only by its name or its position. The size is
// written by hand: an extra row without raising 25 fails to compile, while a raised size without a
// row compiles and leaves null pointers at the end.
const std::array<TDateFunctionTranslation, 25> dateFunctionTranslations = {{
    {"sfNone", "Нет"},
    {"sfDate", "Текущая дата"},
    {"sfPrevDate", "Предыдущая дата"},
    {"sfNextDate", "Следующая дата"},
    {"sfMonth", "Текущий месяц"},
    {"sfPrevMonth", "Предыдущий месяц"},
    {"sfNextMonth", "Следующий месяц"},
    {"sfFirstDayInMonth", "Начало текущего месяца"},
    {"sfLastDayInMonth", "Конец текущего месяца"},
    {"sfFirstDayInPrevMonth", "Начало предыдущего месяца"},
    {"sfFirstDayInNextMonth", "Начало следующего месяца"},
    {"sfLastDayInPrevMonth", "Конец предыдущего месяца"},
    {"sfLastDayInNextMonth", "Конец следующего месяца"},
    {"sfQuarter", "Текущий квартал"},
    {"sfPrevQuarter", "Предыдущий квартал"},
    {"sfNextQuarter", "Следующий квартал"},
    {"sfYear", "Текущий год"},
    {"sfPrevYear", "Предыдущий год"},
    {"sfNextYear", "Следующий год"},
    {"sfFirstDayInYear", "Начало текущего года"},
    {"sfFirstDayInPrevYear", "Начало предыдущего года"},
    {"sfFirstDayInNextYear", "Начало следующего года"},
    {"sfLastDayInYear", "Окончание текущего года"},
    {"sfLastDayInPrevYear", "Окончание предыдущего года"},
    {"sfLastDayInNextYear", "Окончание следующего года"},
}};

const std::array<const char*, 5> StdRasterFonts = {"MS Sans Serif", "MS Serif", "Courier", "Fixedsys", "Small Fonts"};

bool g_ThinClientCompatibilityMode = false;

TColor Blend(TColor Color1, TColor Color2) noexcept {
    // System colours are resolved first, because the shifts below need real channel bytes.
    TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
    TColor result = 0;
    // Each channel is cut out before adding, so a carry cannot run into the next one: 0xFF + 0xFF
    // is 0x1FE, halved to 0xFF. Black with white gives 0x7F7F7F. The byte above the 24 colour bits
    // stays 0.
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
    return result;
}

// Variables of one file are initialised in the order of their definitions, so this one must stay
// above CL_HIGHLIGH_F, which reads it. Static initialisers in other files may run earlier and must
// not rely on either colour.
TColor CL_HIGHLIGH = MakeHighlight(clSystemColor + 13, clSystemColor + 5);
TColor CL_HIGHLIGH_F = Blend(CL_HIGHLIGH, clWhite);

// Replaces both globals without a lock, so no other thread may be reading them meanwhile. Colours
// that were already copied or blended elsewhere do not follow the change. The lighter colour is
// made second because it blends the new CL_HIGHLIGH, not the old one.
void SetHighlightColors(TColor highlight, TColor window) noexcept {
    CL_HIGHLIGH = MakeHighlight(highlight, window);
    CL_HIGHLIGH_F = Blend(CL_HIGHLIGH, clWhite);
}

}  // namespace kiv
