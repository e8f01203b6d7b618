/*
 * Works out which nodes surround a control, and hands a report folder on disk to the form of the
 * report node. ComputeCurrentModulePath stands alone and serves the error box, while
 * PrepareAndSendReport drives the rest: it asks ReportNodeId for the target, gathers the files
 * that exist into one parameter list and launches the node with it. The configured address is
 * asked before the server, so a session matters only when the address names no node. Throughout, a
 * node id of 0 means that there is none.
 */
#include "rtl/gui/forms/BugReporter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <charconv>

#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/BugReport.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// The server settings node and the item whose next item names the report node.
constexpr double kServerSettingsNode = 2;
constexpr TBinTag kReportNodeItem = 19;

double ReportNodeFromServer() {
    // No kernel or no session counts as no node configured; the caller gets 0 and not an error.
    ComPtr<IKivoraSession> session = QuorvelKernel ? QuorvelKernel->GetKivoraSession() : nullptr;
    if (!session) return 0;
    const std::vector<uint8_t> content = ReadNodeContent(session.Get(), kServerSettingsNode);
    TMemoryTaggedReader reader(content.data(), content.size());
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag != kReportNodeItem) continue;
        // Item 19 only marks the place: its own value is passed over and the item after it is read
        // as the node reference.
        reader.Skip();
        return reader.GetDouble(TagNodeRef);
    }
    return 0;
}

// The node ids of meta.txt's first "nodes" line; an id that cannot be read gives none at all.
QVariantList MetaNodes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty list as one without a "nodes" line, and
    // the caller then leaves the parameter out.
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "nodes") continue;
        const std::string value = line.mid(colon + 1).trimmed().toStdString();
        QVariantList nodes;
        // Each run of digits is one id and any other character merely separates, so "12, 305"
        // gives 12 and 305, and "1.5" would give 1 and 5.
        for (size_t at = 0; at < value.size();) {
            if (value[at] < '0' || value[at] > '9') {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
            double id = 0;
            const auto [stop, error] = std::from_chars(value.data() + at, value.data() + end, id);
            // The run holds nothing but digits, so this catches a number too large for a double.
            // The ids already read are dropped too, so that no partial list goes out.
            if (error != std::errc() || stop != value.data() + end) {
                Put(TLogLevel::WARN, "cannot parse node-id: " + value.substr(at));
                return {};
            }
            nodes.push_back(id);
            at = end;
        }
        return nodes;
    }
    return {};
}

}  // namespace

std::vector<double> ComputeCurrentModulePath(QObject* component) {
    std::vector<double> path;
    ComPtr<IDBControl> outermostControl;
    for (QObject* o = component; o; o = o->parent()) {
        if (ComPtr<IComponentHolder> holder = SupportsIntf<IComponentHolder>(o))
            path.push_back(holder->GetHolderNodeID());
        // Overwritten at each level that has a control, so the one left after the loop is the
        // outermost.
        if (ComPtr<IDBControl> control = SupportsIntf<IDBControl>(o)) outermostControl = control;
    }
    // The control's node goes last, after the holders: holders 7 and 3, from the inside out, and a
    // control naming 12 give 7, 3, 12.
    if (outermostControl)
        if (const double node = outermostControl->GetControlNodeID(); node != 0) path.push_back(node);
    return path;
}

double ReportNodeId() {
    const TParsedBugReportAddress address = ParseBugReportAddress(BugReportAddress);
    return address.node != 0 ? address.node : ReportNodeFromServer();
}

void PrepareAndSendReport(const std::string& folder) {
    const QString dir = QString::fromStdString(folder);
    const double node = ReportNodeId();
    if (node == 0) {
        AppUi::AlertEx(QString::fromUtf8(kNoReportNodeText), QString::fromUtf8(kNoReportNodeInstruction), {},
                       platform::TaskDialogIcon::Information);
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
        return;
    }
    ComPtr<IParametersFactory> factory = GetKernelComponent<IParametersFactory>(QuorvelKernel.Get(), "parameter_manager");
    if (!factory) throw Exception("Компонент parameter_manager не создаёт списков параметров");
    ComPtr<IParameters> parameters;
    factory->CreateParameters(parameters);
    // The factory reports through its out parameter, so an empty pointer is the sign of failure.
    // The message names the folder because the report's files are still there.
    if (!parameters)
        throw Exception("Модуль параметров этой установки не создаёт списков параметров: отчёт об ошибке "
                        "остался в папке " + folder);

    QStringList files;
    const QDir reportDir(dir);
    if (const QString meta = reportDir.filePath("meta.txt"); QFileInfo::exists(meta)) {
        files << meta;
        if (const QVariantList nodes = MetaNodes(meta); !nodes.isEmpty()) parameters->SetParamValue("nodes", nodes);
    }
    // Pairs of parameter name and file name; a file that is not in the folder sets no parameter
    // and is not listed in "files".
    for (const auto& [name, file] : {std::pair{"file_error", "error.txt"}, std::pair{"file_log", "log.txt"}}) {
        const QString path = reportDir.filePath(QString::fromUtf8(file));
        if (!QFileInfo::exists(path)) continue;
        parameters->SetParamValue(name, path);
        files << path;
    }
    QStringList screenshots;
    for (const QString& png : reportDir.entryList({"*.png"}, QDir::Files, QDir::Name))
        screenshots << reportDir.filePath(png);
    if (!screenshots.isEmpty()) {
        parameters->SetParamValue("file_screenshots", screenshots);
        files << screenshots;
    }
    // Unlike the other parameters this one is set even when the list is empty. The order is
    // meta.txt, error.txt, log.txt, then the screenshots by name.
    parameters->SetParamValue("files", files);

    ComPtr<IObjectLauncher> launcher = GetKernelModule<IObjectLauncher>(QuorvelKernel.Get(), "forms");
    if (!launcher) throw Exception("Модуль forms не запускает форм");
    // The launch's words: 0, 0, no owner and the options.
    launcher->LaunchObject(kSendReportCaption, parameters.Get(), node, 0, 0, 0, kReportLaunchOptions);
}

}  // namespace kiv
