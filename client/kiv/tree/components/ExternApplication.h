// The external-application component of forms (type 603) and the content model of the
// external-application node (type 44): what it starts is either an outside program with its
// arguments and working folder, or a second instance of this client on a server and database,
// logged in as this client's user or a stored one, optionally opening a start node.
//
// Every start is an argument vector handed to posix_spawn, never a line for a shell: the program
// is the outside program's path (or this program), the extra command line is split into words by
// GLib's g_shell_parse_argv (the shell's quoting rules, no expansion), and every stored value is
// one argument of its own, so no server, database or ini value can add an option. An outside
// program runs only when it is named by an absolute path to an executable file and the user
// confirmed it once for that path and node (the answer kept in the user's own settings file).
// This client's password goes to the second client only when it connects to this client's own
// server and database, through its standard input ("--password-stdin"); the stored User and
// Password stay in the stored form but are never shown in the inspector, and scripts read the
// password as empty.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

inline constexpr int32_t kExternApplicationType = 603;

enum TExternalAppType : uint8_t { eatExternal = 0, eatKivora = 1 };

// The stored properties; the same stream is the content of an external-application node.
class TFcExternApplication : public TComponentWithInterface {
    Q_OBJECT
    Q_PROPERTY(int ApplicationType READ ApplicationType WRITE SetApplicationType)
    Q_PROPERTY(QString Application READ Application WRITE SetApplication)
    Q_PROPERTY(QString CommandLine READ CommandLine WRITE SetCommandLine)
    Q_PROPERTY(QString CurrentFolder READ CurrentFolder WRITE SetCurrentFolder)
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(bool CurrentUser READ CurrentUser WRITE SetCurrentUser)
    Q_PROPERTY(QString User READ User WRITE SetUser)
    // Written by scripts and stored forms; read back always as empty.
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString IniFile READ IniFile WRITE SetIniFile)
    Q_PROPERTY(bool ShowLogin READ ShowLogin WRITE SetShowLogin)
    Q_PROPERTY(bool UseSelfDB READ UseSelfDB WRITE SetUseSelfDB)
    Q_PROPERTY(double NodeID READ NodeID WRITE SetNodeID)
    Q_PROPERTY(int NodeAction READ NodeAction WRITE SetNodeAction)

public:
    explicit TFcExternApplication(QObject* owner = nullptr) : TComponentWithInterface(owner) {}

    // The properties of the stream, in any order; an absent tag leaves its field as it is, a tag
    // the base does not know goes to ReadTag. A malformed item raises TaggedReaderException.
    void Load(TTaggedReader& reader);
    // The property stream (tags 11, 1, 2, 3, 4, 5, 12, 16, 14, 15, 7, 8, 9, 10).
    virtual void Store(TTaggedWriter& writer);
    // The component's stored form: the empty tag 40, then the property stream nested under 202.
    void LoadStoredComponent(TTaggedReader& reader);
    void StoreStoredComponent(TTaggedWriter& writer);

    int ApplicationType() const { return app_type; }
    void SetApplicationType(int type) { app_type = static_cast<uint8_t>(type); }
    QString Application() const { return QString::fromStdString(app_name); }
    void SetApplication(const QString& v) { app_name = v.toStdString(); }
    QString CommandLine() const { return QString::fromStdString(app_param); }
    void SetCommandLine(const QString& v) { app_param = v.toStdString(); }
    QString CurrentFolder() const { return QString::fromStdString(app_folder); }
    void SetCurrentFolder(const QString& v) { app_folder = v.toStdString(); }
    QString Server() const { return QString::fromStdString(kiv_server); }
    void SetServer(const QString& v) { kiv_server = v.toStdString(); }
    QString Database() const { return QString::fromStdString(kiv_database); }
    void SetDatabase(const QString& v) { kiv_database = v.toStdString(); }
    bool CurrentUser() const { return kiv_user_from_con; }
    void SetCurrentUser(bool v) { kiv_user_from_con = v; }
    QString User() const { return QString::fromStdString(kiv_user); }
    void SetUser(const QString& v) { kiv_user = v.toStdString(); }
    QString Password() const { return {}; }
    void SetPassword(const QString& v) { kiv_password = v.toStdString(); }
    QString IniFile() const { return QString::fromStdString(kiv_ini_file); }
    void SetIniFile(const QString& v) { kiv_ini_file = v.toStdString(); }
    bool ShowLogin() const { return kiv_show_login; }
    void SetShowLogin(bool v) { kiv_show_login = v; }
    bool UseSelfDB() const { return kiv_use_self_db; }
    void SetUseSelfDB(bool v) { kiv_use_self_db = v; }
    double NodeID() const { return kiv_node_id; }
    void SetNodeID(double v) { kiv_node_id = v; }
    int NodeAction() const { return kiv_node_action; }
    void SetNodeAction(int v) { kiv_node_action = v; }

    int32_t m_id = 0;
    uint8_t app_type = eatKivora;
    std::string app_name;
    std::string app_param;
    std::string app_folder;
    std::string kiv_server;
    std::string kiv_database;
    bool kiv_user_from_con = true;
    std::string kiv_user;
    std::string kiv_password;
    std::string kiv_ini_file;
    bool kiv_show_login = true;
    double kiv_node_id = 0;
    int32_t kiv_node_action = -1;
    bool kiv_use_self_db = false;

protected:
    // A stored item of a tag the base does not know; skipped here.
    virtual void ReadTag(TBinTag tag, TTaggedReader& reader);
};

// What the running client is, for a second client started from it.
struct TOwnClient {
    std::string program;  // this program's file
    std::string server;
    std::string database;
    std::string user;
    std::string password;
    int32_t winUser = 0;
    int32_t activeDirectory = 0;
};
// This process's program and its current configuration values.
TOwnClient CurrentOwnClient();
// Where the starts take the running client from (CurrentOwnClient unless set; empty restores it).
using TOwnClientSource = std::function<TOwnClient()>;
void SetOwnClientSource(TOwnClientSource source);

// One start as it is handed to the system.
struct TExternLaunch {
    std::string program;
    std::vector<std::string> args;  // after the program
    std::string folder;             // empty: this client's
    bool outside = false;           // an outside program (asked for and checked)
    bool passwordOnStdin = false;
    std::string password;
    // The start as messages show it: the program and its arguments, those with a blank quoted.
    std::string Text() const;
};

// The words of a command line by the shell's quoting rules (no expansion, no substitution); a
// blank line has none. A line the rules cannot read (an open quote) raises with GLib's reason.
std::vector<std::string> SplitCommandLine(const std::string& line);

// The start the component's properties describe; false when there is nothing to start (an
// outside program with neither a program nor a command line).
bool BuildExternLaunch(const TFcExternApplication& app, const TOwnClient& own, TExternLaunch& launch);

// The question put before an outside program runs for the first time from a node (0 for a form's
// component); true lets it run. Tests put their own; the default asks in a message box.
using TExternProgramQuestion = std::function<bool(const std::string& program, double nodeId)>;
void SetExternProgramQuestion(TExternProgramQuestion question);

// Whether the wait for a started program saw it end; a cancelled wait counts as a time-out. Failed:
// the end could not be collected. A program that ended by a signal has ended, as one that ended
// with any exit code: the wait judges the end, not the program's outcome.
enum class TExternWaitResult { Ended, TimedOut, Failed };

// Starts what the component describes: nothing for a blank start, else the checks, the question
// for an outside program, the start and, when seconds > 0, the wait (events processed, a
// cancellable progress window). Start failures raise DetailedException "Невозможно запустить
// приложение "…"". nodeId names the node the start is stored in (0: a form's component).
// With args (a script call) the seconds are its first argument, the end sets its result true, an
// end that could not be collected is "В процессе выполнения программы произошла ошибка" with the
// system's reason, and failures become its script errors.
void StartApplication(TFcExternApplication& app, IArguments* args, double nodeId = 0);

// The design action "Запуск" of the component.
class TDtExternApplication;
class TDtExternApplicationAction : public TImplements<TCustomActionWithInterface, IInspectable, IDesignAction> {
    Q_OBJECT
public:
    explicit TDtExternApplicationAction(TDtExternApplication* owner);
    std::string GetObjectName() override;
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    TagAction GetActionTag() override;

private:
    TDtExternApplication* app;
};

// What the inspector edits and what writes the stored form.
class TDtExternApplication : public TImplements<TFcExternApplication, IReflectionProvider, IDescribable,
                                                IDesignActionProvider, IDesignComponent, IInspectable> {
    Q_OBJECT
public:
    explicit TDtExternApplication(QObject* owner = nullptr);

    void Store(TTaggedWriter& writer) override;
    // IReflectionProvider: the script type "ExternalApplication".
    void GetName(std::string& name) override { name = "ExternalApplication"; }
    void GetFields(IReflectionConsumer* consumer) override;
    // IDescribable
    std::string GetDescription() override;
    void SetDescription(const std::string& text) override { description = text; }
    // IDesignActionProvider: the one action "Запуск" (id 1).
    int32_t GetActionCount() override { return 1; }
    void GetActionInfo(int32_t index, TActionInfo& info) override;
    void GetActionInfoByID(int32_t id, TActionInfo& info) override;
    QObject* GetAction(int32_t) override { return runAction; }
    QObject* GetActionByID(int32_t) override { return runAction; }
    // IDesignComponent
    int32_t GetID() override { return m_id; }
    void StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) override;
    // IInspectable
    std::string GetObjectName() override { return GetDescription(); }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

    std::string description;
    TDtExternApplicationAction* runAction;

protected:
    void ReadTag(TBinTag tag, TTaggedReader& reader) override;
};

// The run-time action "Запуск": starts without waiting.
class TRtExternApplication;
class TRtExternApplicationAction : public TCustomActionWithInterface {
    Q_OBJECT
public:
    explicit TRtExternApplicationAction(TRtExternApplication* owner);
    bool Execute();

private:
    TRtExternApplication* app;
};

// What runs on the form.
class TRtExternApplication : public TImplements<TFcExternApplication, IActionProvider> {
    Q_OBJECT
public:
    using TImplements::TImplements;

    // IActionProvider: the run action, made on the first request, whatever the id.
    QObject* GetAction(int32_t id) override;
    // The action's start: no wait; failures raise.
    bool Execute();
    // execute([seconds: number]).
    Q_INVOKABLE void __Execute(kiv::IArguments* args);

private:
    TRtExternApplicationAction* runAction = nullptr;
};

// The factory the metabase module hands out for type 603.
class TFcExternApplicationClassFactory : public TComponentFactory {
public:
    using TComponentFactory::TComponentFactory;

    QObject* LoadRuntimeComponent(TCreationEnv& env) override;
    QObject* LoadDesignComponent(TCreationEnv& env) override;
    QObject* CreateDesignComponent(TCreationEnv& env) override;
};

}  // namespace kiv
