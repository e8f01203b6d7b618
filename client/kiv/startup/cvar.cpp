/*
 * Holds the client's settings in global variables and fills them from the command line, an ini
 * file or the registry, with built-in defaults beneath. TakeCommandLine must run first, because
 * the option lookups read its copy of the arguments. LoadClientSettings then resets the variables,
 * picks one source and walks the IniSections tables through LoadVariable, where an option on the
 * command line wins over the source. Switches, passwords and relative paths are settled after
 * that, since they depend on the values loaded and on each variable's state. The same tables
 * produce the usage texts, and the folder of local databases is kept apart under a mutex for the
 * network library.
 */
#include "kiv/startup/cvar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "kiv/startup/KivStandalone.h"
#include "platform/posix/PosixCalls.h"
#include "platform/text/CodePages.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/tools/errors/BugReport.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

// The parameters are in reading order and are rearranged here into the member order of cvar_t.
// Each variable starts in state vsDefault.
cvar_t Var(std::string name, std::string option, int32_t intDefault, std::string strDefault, std::string hint,
           std::string description) {
    return {std::move(name), intDefault,      std::move(strDefault), std::move(option),
            vsDefault,       std::move(hint), std::move(description)};
}

// The entries fill the members of TApplicationVars by position, so both orders must change
// together. An empty option means the variable cannot be given on the command line; an empty hint
// or description keeps it out of the usage texts.
TApplicationVars DefaultApplication() {
    return {
        Var("name", "--app", 0, "", "<имя приложения>", "Задает имя приложения для получения списка доступных БД"),
        Var("login_caption", "", 0, "Добро пожаловать.", "<заголовок окна>",
            "Задает заголовок окна ввода имени пользователя и пароля"),
        Var("auto_update", "", 1, "", "<0 | 1>",
            "Задает производить или нет обновление клиента при наличии новых версий. По-умолчанию 1(да)."),
        Var("confirm_update", "", 1, "", "<0 | 1>",
            "Задает спрашивать или нет у пользователя разрешения на обновления клиента. По-умолчанию 1(да)."),
        Var("ui_style", "", 0, "", "<0 | 1 | 2>",
            "Задает стиль представления окон в клиенте: 0 - по-умолчанию; 1 - \"Каждый документ в своем окне\"; "
            "2 - \"Все документы в одном окне\""),
        Var("title", "", 0, "Quorvel platform", "<заголовок>", "Задает заголовок основного окна приложения."),
        Var("start_node", "--start_node", 0, "", "<скриптовое имя узла>", "Задает стартовый узел."),
        Var("start_action", "--start_action", -1, "", "<ид-команды>",
            "Задает команду для стартового узла. Например: 1 - открыть, 3 - просмотр, 5 - редактировать, "
            "119 - запустить."),
        Var("show_user", "--show_user", 0, "", "<0 | 1>",
            "Задает показывать или нет имя пользователя в заголовках окон. По-умолчанию 0(нет)."),
        Var("start_action_param", "--sap", 0, "", "<значение>",
            "Задает дополнительный параметр для команды стартового узла(зависит от типа узла)."),
        Var("launch_node_by_id", "--launch_node_by_id", 0, "", "", ""),
        Var("log", "--log", 0, "", "<имя файла>", "Задает файл, в который буде писаться лог клиента."),
        Var("logtail", "--logtail", 0, "", "<кол-во дней>", "Вести лог за заданное количество дней."),
        Var("profile", "--profile", 0, "", "<профиль приложения>", "Задает профиль приложения."),
        Var("bugreport", "--bugreport", 0, "", "<[user[:password]@]server[:port]/agent:node>",
            "Узел отправки сообщений об ошибках."),
        Var("nologonscript", "--nologonscript", 0, "", "", ""),
    };
}

// Filled by position like DefaultApplication, so a new entry goes where its member stands in
// TServerVars.
TServerVars DefaultServer() {
    return {
        Var("name", "--server", 0, "", "<сервер_приложений>", "Задает сервер для подключения."),
        Var("trusted", "", 0, "", "", ""),
        Var("low_speed", "", 0, "", "<0 | 1>",
            "Задает производить или нет оптимизацию для низкоскоростных соединений. По-умолчанию 0(нет)."),
        Var("win_user", "--win_user", 0, "", "<0 | 1>",
            "Задает производить или нет авторизацию, используя текущего пользователя Windows. По-умолчанию 0(нет)."),
        Var("active_directory", "--active-directory", 0, "", "<0 | 1>",
            "Задает производить или нет авторизацию, используя логин/пароль Windows-пользователей. "
            "По-умолчанию 0(нет)."),
        Var("use_proxy", "", 0, "", "<0 | 1>",
            "Задает отображать или нет опцию \"Использовать HTTP-прокси\" при запуске клиента. По-умолчанию 0(нет)."),
        Var("packtraffic", "", 0, "", "<0 | 1>", "Задает паковать или нет трафик соединения с сервером."),
        Var("default_port", "", 0, "", "<порт сервера для подключения по-умолчанию>", ""),
        Var("default_name", "", 0, "", "<сервер_приложений>", "Задает сервер для подключения по-умолчанию."),
    };
}

TDatabaseVars DefaultDatabase() {
    return {
        Var("name", "--db", 0, "", "<база данных>", "Задает базу данных для подключения."),
        Var("user", "--user", 0, "", "<пользователь>", "Задает имя пользователя для подключения."),
        Var("default_name", "", 0, "", "<база данных>", "Задает базу данных по-умолчанию."),
        Var("default_user", "", 0, "", "<пользователь>", "Задает имя пользователя по-умолчанию."),
        Var("password", "--password", 0, "", "", ""),
        Var("login", "--login", 0, "", "<0 | 1>",
            "Задает подключение без запроса имени пользователя/пароля, используя заданные в ини-файле и/или "
            "командной строке. По-умолчанию 0(нет)"),
        Var("dir", "", 0, "", "<каталог>", "Задает каталог с локальными БД."),
    };
}

cvar_t DefaultHttpProxy() {
    return Var("http_proxy", "--http-proxy", 0, "", "<прокси_сервер>", "Задает сервер для прокси-соединения.");
}
cvar_t DefaultHttpProxyLogin() {
    return Var("http_proxy_login", "--http-proxy-login", 0, "", "<логин>", "Задает логин для прокси-соединения.");
}
cvar_t DefaultHttpProxyPasswd() {
    return Var("http_proxy_passwd", "--http-proxy-passwd", 0, "", "<пароль>", "Задает пароль для прокси-соединения.");
}
cvar_t DefaultPassword() { return Var("password", "--password", 0, "", "<пароль>", "Задает пароль для подключения."); }

}  // namespace

// The tables below hold the addresses of these members. The objects are therefore assigned anew in
// place and never replaced.
TApplicationVars application = DefaultApplication();
TServerVars server = DefaultServer();
TDatabaseVars database = DefaultDatabase();
cvar_t http_proxy = DefaultHttpProxy();
cvar_t http_proxy_login = DefaultHttpProxyLogin();
cvar_t http_proxy_passwd = DefaultHttpProxyPasswd();
cvar_t password = DefaultPassword();

namespace {

// The order here is the order of loading and of the lines in the usage texts. A variable missing
// from its table is not loaded by LoadSection.
const cvar_ptr kApplicationList[] = {
    &application.name,
    &application.login_caption,
    &application.auto_update,
    &application.confirm_update,
    &application.ui_style,
    &application.title,
    &application.start_node,
    &application.start_action,
    &application.show_user,
    &application.start_action_param,
    &application.launch_node_by_id,
    &application.log,
    &application.logtail,
    &application.profile,
    &application.bugreport,
};
const cvar_ptr kServerList[] = {
    &server.name,      &server.trusted,     &server.low_speed,    &server.win_user, &server.active_directory,
    &server.use_proxy, &server.packtraffic, &server.default_port,
};
const cvar_ptr kDatabaseList[] = {
    &database.name,     &database.user,  &database.default_name, &database.default_user,
    &database.password, &database.login, &database.dir,
};

// The last index, not the count: the 7 entries of kDatabaseList give 6, which is why loops over a
// table run with "<=".
template <std::size_t N>
constexpr int32_t HighBound(const cvar_ptr (&)[N]) {
    return static_cast<int32_t>(N) - 1;
}

}  // namespace

// LoadSettings addresses the sections by index, so their order is fixed: application, server,
// database.
const TIniSectionDesc IniSections[3] = {
    {"application", kApplicationList, HighBound(kApplicationList)},
    {"server", kServerList, HighBound(kServerList)},
    {"database", kDatabaseList, HighBound(kDatabaseList)},
};

namespace {

constexpr std::string_view kClientKey = "Software\\Norvane\\Quorvel\\5.x";
constexpr std::string_view kDefaultIniName = "kiv.ini";
constexpr std::size_t kValueLimit = 1024;
// A password handed over on standard input is never longer than this.
constexpr std::size_t kPipeLimit = 65536;

// A copy of the arguments without the program name, made before TakeCommandLine overwrites secrets
// in argv.
std::vector<std::string> gArguments;
// Worked out at the first question and then kept; TakeCommandLine clears it for new arguments.
std::optional<bool> gNonInteractive;
// Whether no ini file was named on the command line. FindIniFileName sets it as a side effect, and
// LoadClientSettings reads it afterwards.
bool gDefaultIni = true;

// The folder of local databases as the network library gets it, fixed once the settings are loaded.
std::mutex gHostParamMutex;
std::string gDatabaseDirAnsi;

// Usage lines for options that have no variable in the tables above.
struct ExtraUsageLine {
    const char* option;
    const char* description;
};
constexpr ExtraUsageLine kExtraUsageLines[] = {
    {"--backup <filename>", "Выполнить выгрузку данных в файл. См. также --with-data"},
    {"--batch", "Задает пакетный режим работы. См. также --killtimeout, --launchaction, --launchnode"},
    {"--checkupdate", "Проверить наличие обновлений и обновиться, если есть более новая версия"},
    {"--debugger", "Запуститься в режиме отладчика"},
    {"--killtimeout <??h>|<??m>",
     "Автоматически завершит работу клиента в пакетном режиме через ?? часов (h) или минут (m) с выводом "
     "callstack в лог"},
    {"--launchaction <actionname>", "Задает действие для выполнения над узлом <launchnode> в пакетном режиме"},
    {"--launchnode <launchnode>", "Идентификатор узла для пакетного режима"},
    {"--show_user <username>", "Перейти к узлу заданного пользователя в дереве метаданных"},
    {"--with-data", "Выполнить выгрузку данных. Используется совместно с --backup"},
    {"--disableconf", "Игнорировать параметры ini файлов и реестра при запуске"},
    {"--clientperfstats", "Включить сбор статистики производительности"},
    {"--verbose", "Записывать в лог детальную диагностику"},
};

// Where LoadVariable looks when the command line gives no value; CommandLine means nowhere else,
// so the default stays.
enum class LoadMode { CommandLine, Ini, Registry };

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Changes the letters A to Z alone, so the result does not depend on the locale and the bytes of
// UTF-8 text stay as they are.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string TrimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// At most limit characters of UTF-8 text, never cutting one in two.
std::string CutCharacters(std::string s, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        // Reached at the first byte of the character after the last one allowed. With limit 2,
        // three two-byte letters are cut at i = 4, which leaves two whole letters.
        if (chars++ == limit) {
            s.resize(i);
            break;
        }
    }
    return s;
}

bool IsRelativePath(const std::string& path) { return path.empty() || path[0] != '/'; }

std::string FilePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One key of one section of an ini file, as the system's profile reader gives it: sections and
// keys compared without regard to ASCII case, the first match wins, blanks around the value and
// one pair of matching quotes removed. nullopt when the file, the section or the key is missing.
std::optional<std::string> ReadIniKey(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A negative result means the bytes are not valid UTF-8 (code page 65001); the whole file is
    // then read as cp1251, so the values returned are UTF-8 either way.
    if (platform::MultiByteToWide(65001, bytes, nullptr, 0) < 0) bytes = cp1251ToString(bytes);
    const std::string wantSection = AsciiLower(section), wantKey = AsciiLower(key);
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = TrimSpaces(std::string_view(bytes).substr(pos, end - pos));
        pos = end + 1;
        // Trimmed a second time because blanks in front of the "\r" were shielded from the first
        // trim.
        if (!line.empty() && line.back() == '\r') line = TrimSpaces(line.substr(0, line.size() - 1));
        if (line.empty()) continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // Text after the "]" is ignored. A header without "]" belongs to no section, so the
            // keys below it are skipped.
            inSection = close != std::string::npos && AsciiLower(TrimSpaces(line.substr(1, close - 1))) == wantSection;
            continue;
        }
        const auto eq = line.find('=');
        // Comment lines need no test of their own: ";name=x" has the key ";name", which differs
        // from the one wanted.
        if (!inSection || eq == std::string::npos || AsciiLower(TrimSpaces(line.substr(0, eq))) != wantKey) continue;
        std::string value = TrimSpaces(line.substr(eq + 1));
        // Two characters are required, since a lone quote would otherwise count as both the
        // opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first match ends the search even when its value is empty; an empty value is not the
        // same as a missing key.
        return value;
    }
    return std::nullopt;
}

// Digits "0" to "9" only, at least one.
bool DigitsOnly(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Fills one variable: the command line first, then the source of this mode, then the value it
// already has. state records where a differing value came from, and later steps rely on it, such
// as the checks of the database password.
void LoadVariable(cvar_t& v, const std::string& section, LoadMode mode, const std::string& iniPath) {
    std::string value;
    if (!v.cmd_option.empty()) {
        GetCommandLineValue(v.cmd_option, "", value);
        if (!value.empty()) v.state = vsConsole;
    }
    if (value.empty()) {
        // The fallback is the present text, or the number when there is no text: auto_update with
        // int_val 1 and no text gives "1".
        value = !v.strVal.empty() ? v.strVal : v.int_val != 0 ? std::to_string(v.int_val) : std::string();
        if (mode == LoadMode::Ini && !iniPath.empty()) {
            // A missing file, section or key yields the fallback itself, so the comparison below
            // finds no difference and state stays as it was.
            std::string read =
                TrimSpaces(CutCharacters(ReadIniKey(iniPath, section, v.name).value_or(value), kValueLimit));
            // A value in the file that equals the default is not marked vsIni.
            if (read != value) {
                v.state = vsIni;
                value = std::move(read);
            }
        } else if (mode == LoadMode::Registry) {
            std::string read = StringFromRegistry(std::string(kClientKey) + "\\" + section, v.name);
            if (read != value) {
                v.state = vsRegistry;
                value = std::move(read);
            }
        }
    }
    // An empty value leaves both strVal and int_val unchanged.
    if (value.empty()) return;
    v.strVal = value;
    // Text with a sign or letters changes strVal alone, and int_val keeps its previous number.
    if (DigitsOnly(value)) {
        errno = 0;
        const long long n = std::strtoll(value.c_str(), nullptr, 10);
        // A number too large for int32_t becomes 0: "3000000000" gives 0, not a wrapped value.
        v.int_val = errno == 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
    }
}

void LoadSection(const TIniSectionDesc& desc, LoadMode mode, const std::string& iniPath) {
    for (int32_t i = 0; i <= desc.highBound; ++i) LoadVariable(*desc.params[i], desc.name, mode, iniPath);
}

void LoadSettings(LoadMode mode, const std::string& iniPath) {
    LoadSection(IniSections[0], mode, iniPath);
    // nologonscript is not in kApplicationList, so it has to be loaded by itself.
    LoadVariable(application.nologonscript, "application", mode, iniPath);
    LoadSection(IniSections[1], mode, iniPath);
    LoadSection(IniSections[2], mode, iniPath);
}

// Makes LoadClientSettings repeatable: LoadVariable takes the present value as its fallback, so
// values left from an earlier load would otherwise survive as defaults.
void RestoreDefaults() {
    application = DefaultApplication();
    server = DefaultServer();
    database = DefaultDatabase();
    http_proxy = DefaultHttpProxy();
    http_proxy_login = DefaultHttpProxyLogin();
    http_proxy_passwd = DefaultHttpProxyPasswd();
    password = DefaultPassword();
}

// LoadVariable takes the word after an option as its value, so "--win_user --db x" leaves "--db"
// in the variable. This replaces it with "1" for a bare switch; a following word that is not a
// number raises EConvertError.
void SetSwitch(cvar_t& v, const std::string& option) {
    std::string value;
    GetCommandLineSwitchValue(option, "0", "1", value);
    v.strVal = value;
    v.int_val = ConvertInteger(value);
}

// The standard input, when it is a pipe: a terminal or a file is never read for a password.
bool StdinIsPipe() {
    struct stat st {};
    return fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Reads the pipe up to the end (or, with stopAtLineFeed, the first line feed), then puts
// /dev/null in its place, so that the descriptor number is not taken by another file.
std::string ReadStdinPipe(bool stopAtLineFeed) {
    std::string data;
    char c[512];
    while (data.size() < kPipeLimit) {
        // For a single line one byte is read at a time, so looking at c[0] is enough to find the
        // line feed. An end of input or an error ends the reading with what has arrived.
        const ssize_t n = platform::ReadSome(STDIN_FILENO, c, stopAtLineFeed ? 1 : sizeof c);
        if (n <= 0) break;
        if (stopAtLineFeed && c[0] == '\n') break;
        data.append(c, static_cast<std::size_t>(n));
    }
    // dup2 closes the pipe and puts /dev/null on the same number; if /dev/null cannot be opened,
    // the pipe stays in place.
    if (platform::UniqueFd null = platform::OpenFile("/dev/null", O_RDONLY, 0, platform::Links::Follow))
        dup2(null.Get(), STDIN_FILENO);
    return data;
}

void TakePasswordFromPipe() {
    const bool stdinLine = HasCommandLineOption("--password-stdin");
    if (!stdinLine &&
        !(HasCommandLineOption("--login") && database.user.state == vsConsole && !HasCommandLineOption("--password")))
        return;
    if (!StdinIsPipe()) return;
    std::string text;
    if (stdinLine) {
        text = ReadStdinPipe(true);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Text that is not valid UTF-8 is dropped, and the password loaded earlier then stays.
        if (platform::MultiByteToWide(65001, text, nullptr, 0) < 0) text.clear();
    } else {
        const std::string bytes = ReadStdinPipe(false);
        // Two bytes make one unit in the machine's byte order; an odd last byte is left out, so 9
        // bytes are read as 4 units.
        text = platform::Utf16ToUtf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
    }
    if (text.empty()) return;
    database.password.strVal = std::move(text);
    database.password.state = vsConsole;
}

// The rule of PostgreSQL's password file: a password is taken from a file only when the file
// belongs to the user and neither its group nor anyone else has any access to it.
bool PrivateToTheUser(const std::string& path) {
    struct stat st {};
    // Mode 0600 has no bits for group or others and passes; 0640 lets the group read and is
    // refused.
    return stat(path.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The options whose value is a secret: the value is wiped from the process's argument memory.
constexpr const char* kSecretOptions[] = {"--password", "--http-proxy-passwd"};

// Takes a copy in the encoding GetHostParamValue hands out, so that function need not touch
// database.dir, which the mutex does not guard.
void FixHostParams() {
    std::lock_guard lock(gHostParamMutex);
    gDatabaseDirAnsi = StringToAnsi(database.dir.strVal);
}

// Exists for its side effect: its initialiser sets the network library's hook while the program
// starts, before the settings are loaded. Until then the folder is empty.
const bool gHookSet = (GetParamValue = &GetHostParamValue, true);

}  // namespace

void TakeCommandLine(int argc, char** argv) {
    gArguments.clear();
    gNonInteractive.reset();
    // The copying must come before the wiping below, or the settings would receive the wiped
    // values.
    for (int i = 1; i < argc; ++i) gArguments.emplace_back(argv[i] ? argv[i] : "");
    for (int i = 1; i + 1 < argc; ++i)
        for (const char* option : kSecretOptions)
            if (argv[i] && std::strcmp(argv[i], option) == 0 && argv[i + 1])
                std::memset(argv[i + 1], 0, std::strlen(argv[i + 1]));
    // The bug reporter's address may carry a password: only that part leaves the command line.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], application.bugreport.cmd_option.c_str()) == 0 && argv[i + 1]) {
            // Overwriting with the same number of characters keeps the length and the rest of the
            // address as they were; a length of 0 changes nothing.
            const auto [from, length] = BugReportAddressPassword(argv[i + 1]);
            std::memset(argv[i + 1] + from, '*', length);
        }
}

const std::vector<std::string>& TakenArguments() { return gArguments; }

bool HasCommandLineOption(const std::string& option) {
    for (const std::string& a : gArguments)
        if (a == option) return true;
    return false;
}

void GetCommandLineValue(const std::string& option, const std::string& deflt, std::string& value) {
    // The option must match a whole argument, so "--db=x" does not count as "--db". The first
    // occurrence decides.
    for (std::size_t i = 0; i < gArguments.size(); ++i)
        if (gArguments[i] == option) {
            // An option that stands last gives an empty value, not deflt, which is meant for an
            // option that is absent.
            value = i + 1 < gArguments.size() ? gArguments[i + 1] : std::string();
            return;
        }
    value = deflt;
}

// Tells three cases apart: without the option absentValue, with a bare option bareValue, otherwise
// the word that follows.
void GetCommandLineSwitchValue(const std::string& option, const std::string& absentValue, const std::string& bareValue,
                               std::string& value) {
    if (!HasCommandLineOption(option)) {
        value = absentValue;
        return;
    }
    GetCommandLineValue(option, "", value);
    // A following word that begins with "--" is the next option, so the switch was given bare.
    if (value.empty() || value.starts_with("--")) value = bareValue;
}

bool FindUrlArgument(std::string& url) {
    for (const std::string& a : gArguments)
        if (a.starts_with("quorvel://")) {
            url = a;
            return true;
        }
    return false;
}

// The answer is kept after the first call, so the arguments have to be taken before anyone asks.
bool IsNonInteractiveMode() {
    if (!gNonInteractive)
        gNonInteractive = HasCommandLineOption("--batch") || HasCommandLineOption("--checkupdate") ||
                          HasCommandLineOption("--backup");
    return *gNonInteractive;
}

// An explicit --ini wins, then the first argument that looks like a settings file, then kiv.ini.
// The name may be relative and the file need not exist; GetIniFilePath settles that.
void FindIniFileName(std::string& name) {
    gDefaultIni = false;
    GetCommandLineValue("--ini", "", name);
    if (!name.empty()) return;
    for (const std::string& a : gArguments) {
        if (a.empty() || a[0] == '-') continue;
        const std::string lower = AsciiLower(a);
        // The endings are searched for anywhere in the argument, without regard to case:
        // "Base.INI" counts, and so does "base.ini.old".
        if (lower.find(".ini") != std::string::npos || lower.find(".zlt") != std::string::npos ||
            lower.find(".apreg") != std::string::npos) {
            name = a;
            return;
        }
    }
    gDefaultIni = true;
    name = kDefaultIniName;
}

// For "--ini cfg/a.ini" started in /home/u, with the program in /opt/q/, this tries
// /home/u/cfg/a.ini, then /opt/q/a.ini, and settles on /opt/q/kiv.ini. That last path is returned
// without a check that it exists.
void GetIniFilePath(std::string& path) {
    std::string name;
    FindIniFileName(name);
    if (IsRelativePath(name)) {
        char cwd[PATH_MAX];
        std::string folder = getcwd(cwd, sizeof cwd) ? cwd : "";
        // The name is appended directly below, so the folder needs its closing slash by now.
        CorrectPath(folder);
        path = folder + name;
    } else {
        path = name;
    }
    if (FileExists(path)) return;
    path = GetModulePath() + FilePart(name);
    if (!FileExists(path)) path = GetModulePath() + std::string(kDefaultIniName);
}

// Lets other code load variables that are not in the tables; the command line still wins over the
// file for each of them.
void LoadSectionFromIni(const std::string& section, const std::vector<cvar_ptr>& variables,
                        const std::string& iniPath) {
    for (cvar_ptr v : variables) LoadVariable(*v, section, LoadMode::Ini, iniPath);
}

// The order of the steps matters: defaults, choice of one source, switches, checks of the
// password, and last the password from the pipe and the folder for the network library.
void LoadClientSettings() {
    RestoreDefaults();
    gDefaultIni = true;
    std::string path;
    GetIniFilePath(path);
    // Judged by the path finally settled on, so a named file that was not found and gave way to
    // kiv.ini counts as the default name.
    const bool defaultName = FilePart(path) == kDefaultIniName;
    // With the text cleared, LoadVariable falls back to the number, and default_port ends up as
    // "5001" unless the source says otherwise.
    server.default_port.int_val = 5001;
    server.default_port.strVal.clear();

    std::string iniRead;  // the ini file the values came from, when they did
    // A non-interactive run reads a file just when one is named on the command line, so its result
    // does not depend on a kiv.ini that happens to lie nearby. gDefaultIni was set by
    // GetIniFilePath above.
    if (IsNonInteractiveMode() && gDefaultIni) {
        LoadSettings(LoadMode::CommandLine, "");
    } else if ((IsAgentFolderPresent() || !defaultName) && FileExists(path)) {
        LoadSettings(LoadMode::Ini, path);
        iniRead = path;
    } else if (StringFromRegistry(kClientKey, "allow_reg_ini") == "1") {
        // The registry is used when it asks for that itself through allow_reg_ini and no ini file
        // was preferred above.
        LoadSettings(LoadMode::Registry, "");
    } else {
        // The file may be missing here; ReadIniKey then finds nothing, and the defaults and the
        // command line remain.
        LoadSettings(LoadMode::Ini, path);
        iniRead = path;
    }

    if (HasCommandLineOption("--win_user")) SetSwitch(server.win_user, "--win_user");
    // Logging on as the current Windows user takes precedence, so --active-directory is not
    // evaluated once win_user is on.
    if (server.win_user.int_val == 0 && HasCommandLineOption("--active-directory"))
        SetSwitch(server.active_directory, "--active-directory");
    // The option is a plain switch, so its presence alone sets both forms of the value.
    if (HasCommandLineOption("--packtraffic")) {
        server.packtraffic.int_val = 1;
        server.packtraffic.strVal = "1";
    }
    if (platform::ShiftKeyHeld()) server.trusted.int_val = 0;
    if (!application.log.strVal.empty()) SetLogFileName(application.log.strVal);
    BugReportAddress = application.bugreport.strVal;
    if (application.bugreport.state == vsConsole && BugReportAddressPassword(BugReportAddress).second != 0)
        Put(TLogLevel::WARN,
            "A secret was given on the command line (--bugreport: the password of the bug report "
            "address), which other local users can read; keep it in the ini file instead");

    for (const char* option : kSecretOptions) {
        std::string given;
        GetCommandLineValue(option, "", given);
        const bool present = !given.empty();
        // This copy served just to see whether a value was given; it is zeroed before anything is
        // logged, and the message names the option without its value.
        std::fill(given.begin(), given.end(), '\0');
        if (present)
            Put(TLogLevel::WARN, std::string("A secret was given on the command line (") + option +
                                     "), which other local users can read; hand the password over through a "
                                     "pipe on standard input with --password-stdin instead");
    }
    // Applies to a password that came from the file itself (state vsIni). One from the command
    // line has state vsConsole and is not touched.
    if (database.password.state == vsIni && !database.password.strVal.empty() && !iniRead.empty() &&
        !PrivateToTheUser(iniRead)) {
        std::fill(database.password.strVal.begin(), database.password.strVal.end(), '\0');
        database.password.strVal.clear();
        database.password.state = vsDefault;
        Put(TLogLevel::WARN, "The password of the ini file " + iniRead +
                                 " is ignored: the file must belong to the user and be readable by its owner "
                                 "only (mode 0600)");
    }

    // A relative folder is taken from the program's folder, not the working directory. This has to
    // be done before FixHostParams copies the value.
    if (!database.dir.strVal.empty() && IsRelativePath(database.dir.strVal))
        database.dir.strVal = GetModulePath() + database.dir.strVal;
    // Comes after the check of the ini password, so a password from the pipe can take the place of
    // one that was just dropped.
    TakePasswordFromPipe();
    FixHostParams();
}

void CommandLineUsageText(std::string& text) {
    text.clear();
    bool first = true;
    for (const TIniSectionDesc& desc : IniSections) {
        for (int32_t i = 0; i <= desc.highBound; ++i) {
            const cvar_t& v = *desc.params[i];
            // Leaves out variables that have no option or lack a hint or description, such as
            // launch_node_by_id.
            if (v.cmd_option.empty() || v.paramDesrciption.empty() || v.description.empty()) continue;
            if (!first) text += "\r\n";
            first = false;
            text += v.cmd_option + "  " + v.paramDesrciption + "     " + v.description;
        }
        first = false;
    }
    for (const ExtraUsageLine& line : kExtraUsageLines)
        text += std::string("\r\n") + line.option + "     " + line.description;
}

void IniUsageText(std::string& text) {
    text.clear();
    for (const TIniSectionDesc& desc : IniSections) {
        // Each section ends with a line break, so this second one makes an empty line between
        // sections.
        if (&desc != &IniSections[0]) text += "\r\n";
        text += "[" + desc.name + "]";
        for (int32_t i = 0; i <= desc.highBound; ++i) {
            const cvar_t& v = *desc.params[i];
            if (v.name.empty() || v.paramDesrciption.empty() || v.description.empty()) continue;
            text += "\r\n" + v.name + "=" + v.paramDesrciption + "     " + v.description;
        }
        text += "\r\n";
    }
}

// Answers the network library's question for a setting by name. Just "database.dir" is known; any
// other name, a null pointer or a size of 0 gives 0 and leaves the buffer alone.
uint32_t GetHostParamValue(const char* name, char* buffer, uint32_t size) {
    if (!name || std::strcmp(name, "database.dir") != 0) return 0;
    if (!buffer || size == 0) return 0;
    std::lock_guard lock(gHostParamMutex);
    // One byte is kept for the closing zero. A buffer of 4 bytes and the folder "/data" give "/da"
    // and the result 3, so a longer text is cut without notice.
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(gDatabaseDirAnsi.size(), size - 1));
    std::memcpy(buffer, gDatabaseDirAnsi.data(), n);
    buffer[n] = '\0';
    return n;
}

// Raises EConvertError, naming the text, instead of falling back to 0.
int32_t ConvertInteger(const std::string& text) {
    int32_t n = 0;
    if (!IniStrToInt(text, n)) throw EConvertError("'" + text + "' is not a valid integer value");
    return n;
}

// Reads the whole text with a "." as decimal sign, whatever the locale: " +1.5 " gives 1.5, while
// "1,5" stops at the comma and raises.
double ConvertFloat(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // std::from_chars does not accept a leading "+".
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // end must reach the end of the text, which refuses trailing characters. The isfinite test is
    // needed because from_chars also reads "inf" and "nan".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

}  // namespace kiv
