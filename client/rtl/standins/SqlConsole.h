// The "database" component and module while no module of the installation provides them. The
// component answers ISqlConsoleFactory alone: a console window "Консоль SQL" that shows a
// statement read-only in the "script_manager" editor with the node it belongs to and the database
// it would run in; it runs nothing (the stand-in server runs no SQL text a client sends). The
// module answers IDebugMenuItemProvider alone: "dm_profile" shows the session's data-model profile
// in a read-only window "Профиль моделей данных", "rq_inspector" opens the live request inspector,
// any other name gives nil. The kernel refuses every other interface of either.
#pragma once

#include <QDialog>
#include <string>

#include "rtl/intf/kernel/core_intf.h"

class QLabel;
class QPlainTextEdit;

namespace kiv {

class IScriptEditor;

// Both reach the session and the other components through kernel at every call; the kernel is
// not held (they are made before the login).
ComPtr<ISqlConsoleFactory> CreateStandInSqlConsoleFactory(IKivoraKernel* kernel);
ComPtr<IDebugMenuItemProvider> CreateStandInDatabaseModule(IKivoraKernel* kernel);

// One console: freed when closed.
class TSqlConsoleForm final : public QDialog {
    Q_OBJECT
public:
    // The editor comes from the kernel's "script_manager"; its refusal is raised.
    TSqlConsoleForm(IKivoraKernel* kernel, const std::string& sql, double nodeId, double databaseId);
    ~TSqlConsoleForm() override;

    QLabel* NodeLabel = nullptr;      // "Узел: name [id]"; hidden for node 0
    QLabel* DatabaseLabel = nullptr;  // "База данных: id"
    ComPtr<IScriptEditor> Editor;
};

// The profile window: freed when closed.
class TDatamodelProfileForm final : public QDialog {
    Q_OBJECT
public:
    TDatamodelProfileForm(QWidget* owner, const std::string& text);

    QPlainTextEdit* Memo = nullptr;
};

}  // namespace kiv
