/*
 * Works out where a node's autosave copy belongs, makes or checks that place, and asks whether to
 * continue from the copy. The creating, finding and deleting paths share Place for the folders and
 * NodeFileName for the file, so they agree on one path per node. Place asks the connection source
 * on each call, so the path follows the current host and agent. The questions are built as plain
 * dialog specs by free functions and then handed to the dialog runner, whose answer is compared
 * with the local-copy button.
 */
#include "kiv/kernel/AutosaveAssistant.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <utility>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// In these formats "nn" is the minutes, because "mm" is already the month.
constexpr char kMinutes[] = "dd.mm.yyyy hh:nn";
constexpr char kSeconds[] = "dd.mm.yyyy hh:nn:ss";

// "%" is escaped too, since it introduces the escapes: "a/b" becomes "a%2Fb", while a name that
// really is "a%2Fb" becomes "a%252Fb". Bytes from 0x80 up pass unchanged, so UTF-8 letters stay
// readable.
bool Unsafe(unsigned char c) { return c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7f; }

std::string Hex(unsigned char c) {
    // Room for "%", two hex digits and the closing zero; an unsigned char never needs a third
    // digit.
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", c);
    return text;
}

std::string NodeFileName(double nodeId) { return FloatToStr(nodeId) + ".node"; }

[[noreturn]] void FolderFailed(const std::string& folder) {
    detail::AssertionFailed("Папка '" + folder + "' не может быть создана.", __FILE__, __LINE__);
}

void MakeFolder(const std::string& folder) {
    if (!platform::MakePrivateFolder(folder)) FolderFailed(folder);
}

// The agent's name beside its copies, for a person looking into the folder; made once, never
// through a link.
void WriteReadme(const std::string& folder, const std::string& agentName) {
    const std::string path = folder + "/readme.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Also taken when the file already exists, because O_EXCL makes open fail then. The readme is
    // only a help for people, so a failure here does not stop the autosave.
    if (fd < 0) return;
    platform::WriteAll(fd, agentName.data(), agentName.size());
    close(fd);
}

bool FileExists(const std::string& path) {
    // lstat looks at the entry itself, so a symbolic link under the copy's name does not count as
    // a copy even if it leads to a regular file.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

platform::TaskDialogSpec TwoButtonSpec() {
    platform::TaskDialogSpec spec;
    spec.buttons = {{"Загрузить локальную копию", kLoadLocalCopy}, {"Загрузить копию с сервера", kLoadServerCopy}};
    return spec;
}

// The stored format's two-character line breaks as line breaks.
QString WithLineBreaks(std::string text) {
    // The search goes on one character after the inserted break, which is the first one not looked
    // at yet, because two characters have shrunk to one.
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return QString::fromStdString(text);
}

}  // namespace

std::string SafeFolderName(std::string_view name) {
    // A lone "%" cannot come from a non-empty name, where "%" is always followed by two hex
    // digits.
    if (name.empty()) return "%";
    // Dots are escaped only when they are the whole name: ".." gives "%2E%2E", while "srv.local"
    // stays as it is.
    const bool dots = name == "." || name == "..";
    std::string safe;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += dots || Unsafe(u) ? Hex(u) : std::string(1, c);
    }
    return safe;
}

std::string AgentKey(std::string_view agentName) {
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(agentName.data()), static_cast<uInt>(agentName.size()));
    // The result is digits only, ten at most, so Place can use it as a folder name without
    // SafeFolderName.
    return std::to_string(static_cast<uint32_t>(crc));
}

platform::TaskDialogSpec LocalCopyConfirmSpec(const TLocalCopyFacts& facts) {
    platform::TaskDialogSpec spec = TwoButtonSpec();
    spec.title = AppUi::GetDialogCaption();
    std::string instruction = "Имеется локальная копия " + facts.typeName;
    if (facts.localTime != 0) instruction += "\nот " + FormatDateTime(kMinutes, facts.localTime);
    std::string content = "С момента создания локальной копии, содержимое узла на сервере ";
    // An exact comparison: a server time that differs at all from the base time, earlier or later,
    // counts as a change.
    if (facts.serverTime == facts.baseTime) {
        content += "не изменялось";
        spec.icon = platform::TaskDialogIcon::Information;
    } else {
        content += "успело измениться:\n  дата:    " + FormatDateTime(kMinutes, facts.serverTime);
        if (!facts.author.empty()) content += "\n  автор: " + facts.author;
        content += "\n\nВозможны конфликты!";
        spec.icon = platform::TaskDialogIcon::Warning;
    }
    spec.instruction = QString::fromStdString(instruction);
    spec.content = QString::fromStdString(content);
    return spec;
}

platform::TaskDialogSpec LocalCopyConfirmFormSpec(double serverTime, double localTime) {
    platform::TaskDialogSpec spec = TwoButtonSpec();
    spec.icon = platform::TaskDialogIcon::Information;
    spec.instruction = "Имеется локальная копия запускаемой формы.";
    const std::string server = serverTime == 0 ? "Не модифицировался" : FormatDateTime(kSeconds, serverTime);
    // The breaks in these literals are a backslash and an "n"; WithLineBreaks turns them into real
    // ones below.
    std::string content = "Время модификации на сервере: \\n   " + server +
                          " \\nВремя модификации локальной копии: \\n   " + FormatDateTime(kSeconds, localTime);
    // The raw times are compared, not their texts, so two times that print as the same second can
    // still bring the warning.
    if (serverTime != localTime) content += "\\n\\n*Возможны конфликты!";
    spec.content = WithLineBreaks(content);
    return spec;
}

TAutosaveAssistant::TAutosaveAssistant(TConnectionSource connection, TNodeSource nodes, std::string cacheFolder,
                                       TDialogRunner dialogs)
    : connection_(std::move(connection)),
      nodes_(std::move(nodes)),
      cacheFolder_(std::move(cacheFolder)),
      dialogs_(std::move(dialogs)) {
    if (!dialogs_)
        dialogs_ = [](const platform::TaskDialogSpec& spec) {
            // The parent form is looked up at each showing, not when the assistant is made.
            return platform::ExecuteTaskDialog(AppUi::GetDialogParentForm(), spec);
        };
}

TAutosaveAssistant::TPlace TAutosaveAssistant::Place() const {
    const TConnectionInfo info = connection_();
    TPlace place;
    // No separator is put in, because cacheFolder_ already ends with one: "/c/" gives
    // "/c/AUTOSAVE".
    place.root = cacheFolder_ + "AUTOSAVE";
    place.host = place.root + "/" + SafeFolderName(info.serverHost);
    place.agent = place.host + "/" + AgentKey(info.agentName);
    place.agentName = info.agentName;
    return place;
}

void TAutosaveAssistant::CreateAutosaveFilePath(std::string& folder, std::string& name, double nodeId) {
    const TPlace place = Place();
    // Parents come first, as each folder is made inside the one before it.
    MakeFolder(place.root);
    MakeFolder(place.host);
    // This must be asked before the agent folder is made; afterwards the answer could no longer
    // tell a new folder from an old one.
    const bool fresh = !platform::IsOwnFolder(place.agent);
    MakeFolder(place.agent);
    if (fresh) WriteReadme(place.agent, place.agentName);
    folder = place.agent;
    name = NodeFileName(nodeId);
}

bool TAutosaveAssistant::LocalCopyExists(std::string& folder, std::string& name, double nodeId) {
    const TPlace place = Place();
    // The folder is given even when the answer is false; the name is set only once the three
    // levels have passed.
    folder = place.agent;
    for (const std::string* level : {&place.root, &place.host, &place.agent})
        if (!platform::IsOwnFolder(*level)) return false;
    name = NodeFileName(nodeId);
    return FileExists(folder + "/" + name);
}

bool TAutosaveAssistant::GetNodeModificationTime(double& time, double nodeId) {
    TKivNodeInfo info;
    if (!nodes_(nodeId, info, SetOf({tmOnlyFresh}))) return false;
    time = info.NodeTime.contentModification;
    return true;
}

void TAutosaveAssistant::DeleteLocalCopy(double nodeId) {
    std::string folder, name;
    // Only the file goes; the folders and the readme stay for later copies.
    if (LocalCopyExists(folder, name, nodeId)) unlink((folder + "/" + name).c_str());
}

bool TAutosaveAssistant::ShowLocalCopyConfirmForm(double serverTime, double localTime) {
    // Any answer but the local-copy button, a cancelled dialog included, counts as the server's
    // content.
    return dialogs_(LocalCopyConfirmFormSpec(serverTime, localTime)) == kLoadLocalCopy;
}

bool TAutosaveAssistant::ShowLocalCopyConfirm(double nodeId, double baseTime, double localTime) {
    TKivNodeInfo node;
    nodes_(nodeId, node, SetOf({tmOnlyFresh}));
    TLocalCopyFacts facts;
    facts.typeName = GetNodeTypeName(node.NodeTypeID, wcGenivive);
    facts.localTime = localTime;
    facts.baseTime = baseTime;
    facts.serverTime = node.NodeTime.contentModification;
    if (facts.serverTime != baseTime) {
        TKivNodeInfo author;
        // The user is looked up through the same node source, but without tmOnlyFresh, unlike the
        // node itself. It is done only when the times differ, since the question shows no author
        // otherwise.
        if (node.ModUserID != 0 && nodes_(node.ModUserID, author, 0)) facts.author = author.Text;
    }
    return dialogs_(LocalCopyConfirmSpec(facts)) == kLoadLocalCopy;
}

}  // namespace kiv
