#include "kivnet/adt/core/ErrorTexts.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/crypto/CryptoPlatform.h"

namespace adt {
namespace {

struct ErrorText {
    int code;
    const char* text;
};

// The errno values that files, sockets, threads and memory of the library run into, with the
// texts the user reads.
constexpr ErrorText kErrorTexts[] = {
    {EPERM, "Операция не разрешена."},
    {ENOENT, "Не удается найти указанный файл."},
    {ESRCH, "Указанный процесс или поток не существует."},
    {EINTR, "Операция прервана."},
    {EIO, "Ошибка ввода/вывода."},
    {ENXIO, "Указанное устройство не существует."},
    {E2BIG, "Слишком длинный список аргументов."},
    {ENOEXEC, "Файл не является исполняемым."},
    {EBADF, "Неверный дескриптор."},
    {ECHILD, "Нет дочерних процессов."},
    {EAGAIN, "Ресурс временно недоступен."},
    {ENOMEM, "Недостаточно памяти для обработки команды."},
    {EACCES, "Отказано в доступе."},
    {EFAULT, "Неверный адрес."},
    {EBUSY, "Запрошенный ресурс занят."},
    {EEXIST, "Файл существует."},
    {EXDEV, "Системе не удается переместить файл на другой диск."},
    {ENODEV, "Устройство не существует."},
    {ENOTDIR, "Неверно задано имя папки."},
    {EISDIR, "Указанный путь является папкой."},
    {EINVAL, "Параметр задан неверно."},
    {ENFILE, "Слишком много открытых файлов в системе."},
    {EMFILE, "Слишком много открытых файлов."},
    {ETXTBSY, "Процесс не может получить доступ к файлу, так как этот файл занят другим процессом."},
    {EFBIG, "Файл слишком велик."},
    {ENOSPC, "Недостаточно места на диске."},
    {ESPIPE, "Недопустимое перемещение указателя."},
    {EROFS, "Носитель защищен от записи."},
    {EMLINK, "Слишком много ссылок."},
    {EPIPE, "Канал был закрыт."},
    {EDEADLK, "Обнаружена взаимная блокировка."},
    {ENAMETOOLONG, "Имя файла или его расширение имеет слишком большую длину."},
    {ENOLCK, "Нет доступных блокировок."},
    {ENOSYS, "Эта функция не поддерживается данной системой."},
    {ENOTEMPTY, "Папка не пуста."},
    {ELOOP, "Слишком много уровней символических ссылок."},
    {ENOTSOCK, "Сделана попытка выполнить операцию не над сокетом."},
    {EDESTADDRREQ, "Требуется адрес назначения."},
    {EMSGSIZE, "Сообщение слишком длинное."},
    {EPROTOTYPE, "Неверный тип протокола для сокета."},
    {ENOPROTOOPT, "Неизвестный, недопустимый или неподдерживаемый параметр протокола."},
    {EPROTONOSUPPORT, "Протокол не поддерживается."},
    {EOPNOTSUPP, "Операция не поддерживается."},
    {EAFNOSUPPORT, "Семейство адресов не поддерживается протоколом."},
    {EADDRINUSE, "Обычно разрешается одно использование адреса сокета (протокол/сетевой адрес/порт)."},
    {EADDRNOTAVAIL, "Требуемый адрес для своего контекста неверен."},
    {ENETDOWN, "Сеть не работает."},
    {ENETUNREACH, "Сеть недоступна."},
    {ENETRESET, "Подключение разорвано сетью."},
    {ECONNABORTED, "Программа на вашем хост-компьютере разорвала установленное подключение."},
    {ECONNRESET, "Удаленный хост принудительно разорвал существующее подключение."},
    {ENOBUFS, "Недостаточно места в буфере или переполнена очередь."},
    {EISCONN, "Сокет уже подключен."},
    {ENOTCONN, "Сокет не подключен."},
    {ESHUTDOWN, "Передача данных невозможна: сокет уже закрыт."},
    {ETIMEDOUT, "Превышено время ожидания."},
    {ECONNREFUSED, "Подключение не установлено, т.к. конечный компьютер отверг запрос на подключение."},
    {EHOSTDOWN, "Удаленный узел не работает."},
    {EHOSTUNREACH, "Сделана попытка выполнить операцию на сокете для недоступного узла."},
    {EALREADY, "Операция уже выполняется."},
    {EINPROGRESS, "Операция выполняется."},
    {ECANCELED, "Операция отменена."},
};

}  // namespace

const char* SystemMessageText(uint32_t code) noexcept {
    for (const ErrorText& e : kErrorTexts)
        if (static_cast<uint32_t>(e.code) == code) return e.text;
    // The crypto layer's codes carry the message of the failure that set them.
    return kiv::platform::CryptoErrorMessage(code);
}

void FormatHex32(String& out, uint32_t value) {
    char buffer[16];
    FixedText text(buffer, sizeof buffer);
    text.Append("0x").AppendHex(value, 8, false);
    out.Assign(text.c_str(), static_cast<uint32_t>(text.Length()));
}

void FormatHexBytes(String& out, const void* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char* text = out.Allocate(static_cast<uint32_t>(2 + 2 * count));
    text[0] = '0';
    text[1] = 'x';
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char byte = b[count - 1 - i];
        text[2 + 2 * i] = kDigits[byte >> 4];
        text[3 + 2 * i] = kDigits[byte & 15];
    }
}

void AppendLastErrorCode(String& out, const String& prefix) {
    const uint32_t code = static_cast<uint32_t>(errno);
    if (code == 0) {
        out = prefix;
        return;
    }
    String hex;
    FormatHex32(hex, code);
    StringBuilder text;
    text.Append(prefix).Append(", код ошибки = ").AppendUnsigned(code).Append(" (").Append(hex).Append(")");
    out.AssignBuilder(text);
}

void SystemErrorText(String& out, const char* prefix) {
    const uint32_t code = static_cast<uint32_t>(errno);
    String hex;
    FormatHex32(hex, code);
    StringBuilder text;
    text.Append(prefix);
    if (const char* message = SystemMessageText(code)) text.AppendChar(' ').Append(message);
    text.Append(" (код ошибки=").AppendUnsigned(code).Append(", hex=").Append(hex).Append(")");
    out.AssignBuilder(text);
}

void FormatSystemMessage(String& out, uint32_t code) { out = SystemMessageText(code); }

void LastErrorMessage(String& out) { FormatSystemMessage(out, static_cast<uint32_t>(errno)); }

void* GetProcAddressOrThrow(void* module, const char* name) {
    dlerror();
    void* address = dlsym(module, name);
    if (!address) {
        const char* reason = dlerror();
        throw Exception(reason ? reason : name);
    }
    return address;
}

size_t GetProgramFileName(char* buffer, size_t size) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        if (n >= 0) errno = ENAMETOOLONG;
        throw LastError("readlink(/proc/self/exe)");
    }
    if (size == 0) return 0;
    const size_t len = static_cast<size_t>(n) < size - 1 ? static_cast<size_t>(n) : size - 1;
    std::memcpy(buffer, path, len);
    buffer[len] = '\0';
    return len;
}

}  // namespace adt
