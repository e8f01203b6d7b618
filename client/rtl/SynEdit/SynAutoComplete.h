// Code completion of the system's code editors: the popups that list candidates and the
// completer that works out what is typed at the caret, fills its popup from the script object
// catalogue, the script libraries and the words of the script, and inserts the choice as one
// undoable edit. A second command shows the arguments of the method being called in a hint.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/codeedit/CodeEditor.h"
#include "platform/codeedit/HintWindow.h"
#include "rtl/gui/grids/PickLists.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class IKivoraKernel;
class TSynAutoComplete;

// One candidate: the popup type it belongs to (completion uses 0), the text inserted and
// compared, and the text shown (empty: KeystrokeStr is shown).
struct TKeystrokesLine {
    int KeystrokeType = 0;
    QString KeystrokeStr;
    QString KeystrokeDesc;
    friend bool operator==(const TKeystrokesLine&, const TKeystrokesLine&) = default;
};

// The list of typed lines, incremental search and drawing.
class TGenericAutoCompletePopup : public TCustomPopupGrid {
public:
    using TKeyDownHandler = std::function<void(platform::TVirtualKey& Key, platform::TShiftState Shift)>;
    static constexpr int kDefaultRowHeight = 17;

    explicit TGenericAutoCompletePopup(QWidget* AOwner = nullptr);

    void AddLine(int Type, const QString& Str, const QString& Desc);
    // Empties the list and removes the key-down handler.
    void Clear();
    // Shows the lines of that type from row 0, the search word cleared.
    void SetPopupType(int Type);
    int PopupType() const { return FPopupType; }
    // The shown text of the Row-th line of the current type; empty when there is none.
    QString GetCompletion(int Row) const;
    // The PopupIndex-th line of the current type; an empty line when there is none.
    TKeystrokesLine GetPopupResByIdx(int PopupIndex) const;
    // Incremental search: Backspace drops a character, a code of 32 or more appends its
    // character (upper case with Shift, lower case without), then the word is looked for.
    void PopupKeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift);
    // Selects the first line of the current type beginning with the search word (with
    // CaseSensitive, then once more without); false when none does.
    bool FindIncrementWord(bool CaseSensitive);
    // Ordinal order by KeystrokeStr, lines of equal text after the first removed.
    virtual void Sort();
    int GetPopupHeigth() const;
    void SetKeyDownHandler(TKeyDownHandler Handler) { FOnKeyDown = std::move(Handler); }
    bool HasKeyDownHandler() const { return static_cast<bool>(FOnKeyDown); }
    const std::vector<TKeystrokesLine>& Lines() const { return FKeystrokesList; }
    void SetSearchWord(const QString& Word) { searchWord_ = Word; }
    int RowCountShown() const { return RowCount(); }
    int DefaultRowHeightShown() const { return DefaultRowHeight(); }

    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    // The list index of the Row-th line of the current type, -1 when there is none.
    int LineOfRow(int Row) const;

    int FPopupType = 0;
    std::vector<TKeystrokesLine> FKeystrokesList;

private:
    TKeyDownHandler FOnKeyDown;
};

// The completer's popup: takes the candidates as a consumer of member descriptions, places itself
// at the caret, wraps round with the arrow keys and forgets the search word after an idle time.
class TAutoCompletePopup : public TGenericAutoCompletePopup, public IReflectionConsumer {
public:
    static constexpr uint32_t kIdleMs = 3000;

    explicit TAutoCompletePopup(TSynAutoComplete* AOwner);
    ~TAutoCompletePopup() override;

    // Reference counting is the owner's: the popup lives as long as the completer keeps it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    void Prepare();
    void AddCompletion(int CompletionType, const QString& Completion, const QString& CompletionDesc) {
        AddLine(CompletionType, Completion, CompletionDesc);
    }
    void AddKeyword(const std::string& Keyword);
    // The upper-case partial word every announced name must begin with; empty: no filter.
    void SetToComplete(const QString& Upper) { FToComplete = Upper; }
    const QString& ToComplete() const { return FToComplete; }

    void AddProperty(const std::string& Name, const std::string& TypeName) override;
    void AddProperty(const std::string& Name, IReflectionProvider* Provider) override;
    void AddProperty(const std::string& Name, QObject* Obj) override;
    void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& ResultType) override;
    void AddMethod(const std::string& Name, const std::string& Arguments, IReflectionProvider* Provider) override;
    void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override;
    TScriptType GetScriptType() override;

    // Searches Word; shows nothing (type 255) when no line begins with it.
    void PositionAtCompletion(const QString& WordToComplete);
    // The chosen line; an empty line when nothing is chosen.
    TKeystrokesLine GetCompletion() const;
    using TGenericAutoCompletePopup::GetCompletion;
    int GetCompletionsCount() const { return static_cast<int>(FKeystrokesList.size()); }

    // Placement under (or above) the caret of the editor, inside the monitor and its work area.
    void PopupEd(TCustomSynEdit* Editor);
    void Popup(const QRect& R) override;
    int CalculateHeight() const;
    // The monitor's full bounds and work area used for placement; by default those of the screen
    // that shows the editor.
    void SetMonitorAreas(const QRect& Bounds, const QRect& WorkArea);

    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    // The idle clock (milliseconds) and the check the idle timer runs; tests drive both.
    void SetIdleClock(std::function<uint32_t()> Clock) { FIdleClock = std::move(Clock); }
    void IdleTick();
    bool IdleTimerEnabled() const { return FIdleEnabled; }
    void OnIdleTimer();

protected:
    void wheelEvent(QWheelEvent* event) override;
    // A long entry's hint goes where its owner's handler places it: at the cell's corner.
    bool viewportEvent(QEvent* event) override;

private:
    bool Accepts(const std::string& Name) const;
    void AddPropertyLine(const std::string& Name, const std::string& TypeName);
    void AddMethodLine(const std::string& Name, const std::string& Arguments, const std::string& ResultType);
    void StartIdle();
    void StopIdle() { FIdleEnabled = false; }
    QRect MonitorBounds() const;
    QRect WorkArea() const;
    uint32_t Now() const;

    TSynAutoComplete* FOwner;
    QString FToComplete;
    QTimer* FIdleTimer;
    bool FIdleEnabled = false;
    uint32_t FIdleStarted = 0;
    std::function<uint32_t()> FIdleClock;
    QRect FMonitorBounds;
    QRect FWorkArea;
};

// A fixed word list by type; nothing opens it.
class TKeystrokesPopup : public TGenericAutoCompletePopup {
public:
    using TGenericAutoCompletePopup::TGenericAutoCompletePopup;
    void AddKeystrokesLine(int KeystrokeType, const QString& KeystrokeStr) { AddLine(KeystrokeType, KeystrokeStr, {}); }
    void ClearKeystrokes() { Clear(); }
    void FillKeystrokesList();
};

enum TCaseShift { csNone, csUpper, csLower };

// The completion context at a caret.
struct TCompletionContext {
    std::string Token;
    std::string ToComplete;
    std::string ObjectPath;
};

class TSynAutoComplete : public TImplements<TComponentWithInterface, IScriptAutoCompleter> {
public:
    // The 46 global words, the 33 reserved words and the 12 query words.
    static const std::vector<std::string>& GlobalWords();
    static const std::vector<std::string>& ReservedWords();
    static const std::vector<std::string>& QueryWords();

    TSynAutoComplete(QObject* AOwner, TCaseShift CaseShift);
    ~TSynAutoComplete() override;

    IKivoraKernel* Kernel() const { return FKernel.Get(); }
    void SetKernel(IKivoraKernel* Kernel);
    TScriptType ScriptType() const { return FScriptType; }
    void SetScriptType(TScriptType Type) { FScriptType = Type; }
    TScriptLibrarySet AvailableScriptLibraries() const { return FAvailableScriptLibraries; }
    TAutoCompletePopup* CompletionsPopup();

    // False for nil; true for an editor attached already or now.
    bool AddEditor(TCustomSynEdit* Editor);
    void RemoveEditor(TCustomSynEdit* Editor);
    bool HasEditor(TCustomSynEdit* Editor) const;
    // Completion at the editor's caret (runs the popup's own loop until a choice or a cancel).
    virtual void Execute(TCustomSynEdit* Editor);
    // The argument list of the method being called, in a hint at the caret.
    void ShowCallParams(TCustomSynEdit* Editor);
    // The call-parameter hint window, nil before the first command.
    TSynHintWindow* HintWindow() const { return FHintWnd.data(); }

    // IScriptAutoCompleter
    void SetRootObject(IReflectionProvider* ARoot) override;
    void SetAvailableScriptLibrariesSet(TScriptLibrarySet ASet) override { FAvailableScriptLibraries = ASet; }
    void SetUserKeywordHandler(TUserKeywordProc Handler) override { f_OnUserKeyword = std::move(Handler); }

    // Word sources
    void LoadGlobalAutoCompleteWords(TAutoCompletePopup* Consumer);
    void LoadSQLAutoCompleteWords(TAutoCompletePopup* Popup);
    void LoadSQLKivQueryAutoCompleteWords(TAutoCompletePopup* Popup);
    void LoadScriptWords(TCustomSynEdit* Editor, const std::string& Word, TAutoCompletePopup* Popup);
    void LoadModuleNames(const std::string& Name, IReflectionConsumer* Consumer);
    std::string CaseShift(const std::string& S) const;

    // The text before the caret
    TCompletionContext GetJSCompletionToken(TCustomSynEdit* Editor, bool CallMode) const;
    static TCompletionContext GetJSCompletionSynonym(const std::vector<std::string>& Lines, const std::string& Text,
                                                     bool CallMode);
    static TCompletionContext GetSQLCompletionToken(TCustomSynEdit* Editor);
    static std::string GetTokenToComplete(TCustomSynEdit* Editor, int Offset);
    static void ParseToken(const std::string& Token, std::string& ObjectPath, std::string& ToComplete);

    // Object paths
    // The script library of that name from the "script_library" sections (the last matching one);
    // nil without a kernel or such a section.
    ComPtr<IScriptLibrary> GetScriptLibrary(const std::string& Name);
    // The members of the object Path (ending with ".") names.
    void LoadObjectFields(const std::string& Path, IReflectionConsumer* Consumer);
    // The type name of the object Path names, empty when it cannot be resolved.
    std::string GetObjectReturnType(const std::string& Path);
    static void LoadMathLibraryCompletions(IReflectionConsumer* Consumer);
    static void LoadNumberObjectCompletions(IReflectionConsumer* Consumer);

    // The popup's hint for a long entry at a viewport point: its text and screen position when
    // the text is wider than the popup's client width.
    bool CompletionsPopupShowHint(const QPoint& ViewportPos, QString& Text, QPoint& ScreenPos);

private:
    struct TAttachedEditor {
        TCustomSynEdit* editor = nullptr;
        QPointer<QObject> alive;  // cleared once the editor is being destroyed
        int handlerKey = 0;
        QMetaObject::Connection destroyed;
    };

    void EditorCommand(TCustomSynEdit* Editor, int& Command, bool& Handled);
    void ExecuteCompletion(TCustomSynEdit* Editor);
    void InsertCompletion(TCustomSynEdit* Editor, const QString& Word, const TKeystrokesLine& Choice);
    // The library's description, or the root's members, for the last case of LoadObjectFields.
    void ListObjectPath(const std::string& Path, IReflectionConsumer* Consumer);
    ComPtr<IReflectionProvider> LibraryProvider(const std::string& Path, std::string& Rest, bool& Found);

    std::vector<TAttachedEditor> fEditors;
    ComPtr<IKivoraKernel> FKernel;
    QPointer<TAutoCompletePopup> FCompletionsPopup;
    ComPtr<IReflectionProvider> FGlobalObject;
    QPointer<TSynHintWindow> FHintWnd;
    TScriptType FScriptType = stJavaScript;
    TScriptLibrarySet FAvailableScriptLibraries = slsClientSide;
    TUserKeywordProc f_OnUserKeyword;
    TCaseShift f_CaseShift;
};

}  // namespace kiv
