// The document editor with its command set: the editor's commands as actions (each with its
// caption, image, designer id, update and execute rules), the handlers of the pickers the hosts
// put beside them (text, paragraph and list styles, font name and size, colours), the additions to
// the editor's popup menu, the editor's keys, and the editor as the receiver of the
// special-symbols window. Hosts build their toolbars and menus over these actions. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/editor/document_find.h"
#include "modules/pagora/model/dd_intf.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

class QAction;
class QComboBox;
class QFocusEvent;
class QMenu;
class QPainter;
class QRect;

namespace pagora {

class TDocumentCoreActioned;
class TDocumentTable;

// One editor command. Its face on menus and toolbars is a Qt action (Item) that carries the
// caption (which is also the hint), the image of the kernel's list, the enabled, checked and
// visible states; triggering that item runs Execute. The state is set by the update rule, run
// before a menu shows and after the user's input has been handled. No keyboard shortcuts: the
// editor handles its keys itself.
class TDocAction : public kiv::TImplements<kiv::TCustomActionWithInterface, kiv::IDesignAction, kiv::IInspectable> {
    Q_OBJECT
public:
    using TOwnerIdGetter = std::function<int32_t()>;
    using THandler = std::function<void(TDocAction&)>;

    // owner: the control the action belongs to; ownerId gives the control's id for designers.
    TDocAction(QObject* owner, TOwnerIdGetter ownerId, uint8_t id);
    ~TDocAction() override;

    // The command's number for designers and scripts; 0 for commands that are not offered.
    uint8_t Id() const { return id_; }
    int32_t OwnerId() const { return ownerId_ ? ownerId_() : 0; }

    // The Qt action that menu and toolbar items show.
    QAction* Item() const { return item_; }

    QString Caption() const;
    // Sets the caption and the hint, which are the same text.
    void SetCaption(const QString& caption);
    QString Hint() const;
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t index);
    // The image list the index refers to (the kernel's, set by the editor's Init); not owned.
    QObject* Images() const { return images_; }
    void SetImages(QObject* images);
    bool Enabled() const;
    void SetEnabled(bool value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Visible() const;
    void SetVisible(bool value);
    // A number the command keeps for itself (the list command's -1/1, the colour last chosen).
    int64_t Tag() const { return tag_; }
    void SetTag(int64_t tag) { tag_ = tag; }

    // The combo boxes of pickers bound to the action, whose shown text its update sets.
    void AddComboBox(QComboBox* combo);
    std::vector<QComboBox*> ComboBoxes() const;
    // The text shown in every bound combo box: looked up in its list and appended when missing;
    // unless the list is dropped down with a selection, the selection moves to it.
    void ShowText(const QString& text);

    // The rules; a command without an update rule keeps its state.
    THandler OnUpdate;
    THandler OnExecute;
    void Update();
    // Runs the execute rule; false when the action has none or is disabled.
    bool Execute();

    // {name := caption, hint, images, image_index, id := Id}.
    void FillActionInfo(kiv::TActionInfo& info) const;

    // IDesignAction: {the owner's id, namespace 2, Id}.
    kiv::TagAction GetActionTag() override;
    // IInspectable: named by its caption, no translations, no property objects, "Category" and
    // "Name" hidden.
    std::string GetObjectName() override;
    void GetTranslations(kiv::TTranslationArray&) override {}
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

private:
    void Refresh();

    TOwnerIdGetter ownerId_;
    uint8_t id_;
    QAction* item_;
    int32_t imageIndex_ = -1;
    QObject* images_ = nullptr;
    bool checked_ = false;
    int64_t tag_ = 0;
    std::vector<QPointer<QComboBox>> combos_;
};

// The font names the font name picker offers: the scalable families of the screen, at most 32
// characters each, sorted.
QStringList EditorFontNames();
// The 16 font sizes the size picker offers, as decimal texts.
QStringList EditorFontSizes();

// The border kind an image index names: 2440 top, 2441 bottom, 2442 left, 2443 right, 2446 all,
// any other none.
TCellBorders BorderKindOfImage(int32_t imageIndex);

// What some commands reach outside the editor: dialogs and windows of other parts of the module.
// A command whose service is not given is disabled. The editor gives its own dialogs by default:
// the table size, the list styles and the settings; a host or a test may answer in their place.
struct TDocCommandServices {
    // The size of a new table; false when cancelled.
    std::function<bool(int32_t& rows, int32_t& cols)> askTableSize;
    // The editor's settings dialog on that page (0 general, 1 spelling); true when confirmed.
    std::function<bool(int32_t page)> showOptions;
    // The list styles dialog over the document: the index it answers, < 0 when cancelled.
    std::function<int32_t(TDocumentText& document)> editListStyles;
    // Shows the document in the browser, under its title and the node id (-1 for none).
    std::function<void(const std::string& title, double nodeId)> showBrowser;
    // Opens the document in a separate tab under its title.
    std::function<void(const std::string& title)> launchExternal;
};

// The questions the commands ask the user; the application's dialogs unless a host or a test
// answers them.
struct TDocQuestions {
    // OK and Cancel, the question icon: true for OK.
    std::function<bool(const QString& text)> confirmOk;
    // Yes and No, the question icon: true for Yes.
    std::function<bool(const QString& text)> confirmYes;
    // A line of text in a box with that title and prompt: false when cancelled.
    std::function<bool(const QString& title, const QString& prompt, QString& text)> inputQuery;
    // The colour dialog starting at a colour: false when cancelled.
    std::function<bool(rt::TColor& color)> chooseColor;
    // A colour picked from the screen: clNone when cancelled.
    std::function<rt::TColor()> pickFromScreen;
};
// The application's dialogs.
TDocQuestions ApplicationQuestions();

// The editor with its commands. The actions are made in the constructor, in the order below, and
// live as long as the control; the control is the special-symbols inserter while it has the focus.
// It answers interfaces as a component does (its count never frees it): ISpecSymsInserter,
// IDesignActionProvider, and IActionProvider through a part of its own, since both providers name
// their lookup GetAction (by index for designers, by id at run time).
class TDocumentCoreActioned : public TDocumentCore,
                              public kiv::IObjectUnknownAnchor,
                              public kiv::ISpecSymsInserter,
                              public kiv::IDesignActionProvider {
    Q_OBJECT
public:
    explicit TDocumentCoreActioned(QWidget* parent = nullptr);
    ~TDocumentCoreActioned() override;

    // The core's Init, then the special-symbols window from the kernel; the actions take the
    // kernel's image list.
    void Init(kiv::IKivoraKernel* kernel) override;

    // ---- The commands' added operations, in this order.
    // Runs "Редактировать в отдельной вкладке ..."; nothing here.
    virtual void ExecuteGlobalEdit() {}
    // Whether ExecuteGlobalEdit does something: a control that gives it says so, so that the plain
    // editor offers the command disabled instead of a command that does nothing.
    virtual bool HasGlobalEdit() { return false; }
    // The update of "Запустить документ в отдельной вкладке ..."; nothing here.
    virtual void UpdateFFEdit(TDocAction& /*action*/) {}
    // Whether the popup menu offers the encoding submenu.
    virtual bool HasCodePage() { return false; }
    virtual void SetCodePage(int32_t /*cp*/) {}
    // 0 UTF-8, 1 Windows-1251.
    virtual int32_t GetCodePage() { return 1; }

    // ---- IUnknown, counted like a component; the core answers the rest.
    kiv::IUnknown* ObjectIUnknown() override { return static_cast<kiv::ISpecSymsInserter*>(this); }
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    // ---- ISpecSymsInserter: the character inserted as text at the caret.
    void InsertSpecSymbol(char16_t ch) override;
    QObject* GetControl() override { return this; }

    // ---- IDesignActionProvider over the actions whose Id is not 0, in creation order.
    int32_t GetActionCount() override;
    void GetActionInfo(int32_t index, kiv::TActionInfo& info) override;
    void GetActionInfoByID(int32_t id, kiv::TActionInfo& info) override;
    // The index-th of them; nil outside.
    QObject* GetAction(int32_t index) override;
    // The first action with that Id (for 0 the first command not offered), nil when none; also
    // IActionProvider's answer.
    QObject* GetActionByID(int32_t id) override;

    // Every action, in creation order.
    const std::vector<TDocAction*>& Actions() const { return FActionList; }
    // Runs every action's update rule.
    void UpdateActions();

    // ---- The picker handlers the hosts wire to their combo boxes and colour items.
    void DoTStyleClick(QComboBox* combo);
    void DoTStylePopup(QComboBox* combo);
    void DoPStyleClick(QComboBox* combo);
    void DoPStylePopup(QComboBox* combo);
    // Fills the list styles submenu; fromLink: the submenu belongs to a link of the list command.
    void DoLStylePopup(QMenu* item, bool fromLink);
    void DoFNameClick(QComboBox* combo);
    void DoFNamePopup(QComboBox* combo);
    void DoFSizeClick(QComboBox* combo);
    void DoFSizeChange(QComboBox* combo);
    void DoFSizePopup(QComboBox* combo);
    // The colour handlers take the colour item's action: ActionFgColor or ActionBgColor
    // (assertion). DoColorDrawImage paints the colour bar under the item's 16-pixel image.
    void DoColorDrawImage(TDocAction* action, QPainter& painter, const QRect& imageRect);
    void DoColorPaletteChange(TDocAction* action, rt::TColor color);
    void DoColorChooserClick(TDocAction* action);
    void DoColorScreenClick(TDocAction* action);
    void DoColorSetDefault(TDocAction* action);
    // The text styles a text style picker offers, each entry keeping its style index.
    void FillTextStyles(QComboBox* combo);

    // The display name of a text or paragraph style: its name when it is standard, "Гиперссылка"
    // for a hyperlink style ("!" before it unless the caret is on a scheme link), else
    // "<польз. стиль>".
    QString TextStyleDisplayName(int32_t style);
    QString ParaStyleDisplayName(int32_t style);

    // When true the popup menu does not offer opening the document in a separate tab.
    bool FFEditMode() const { return FFEditMode_; }
    void SetFFEditMode(bool value) { FFEditMode_ = value; }
    // The node id used when the document is shown in the browser.
    std::function<double()> OnGetId;
    // The services some commands need.
    TDocCommandServices Services;
    TDocQuestions Questions = ApplicationQuestions();

    // ---- The commands, in creation order.
    TDocAction* ActionUndo;
    TDocAction* ActionRedo;
    TDocAction* ActionCut;
    TDocAction* ActionCopy;
    TDocAction* ActionPaste;
    TDocAction* ActionDelete;
    TDocAction* ActionSelectAll;
    TDocAction* ActionTStyle;
    TDocAction* ActionPStyle;
    TDocAction* ActionLStyle;
    TDocAction* ActionLStyleEdit;
    TDocAction* ActionFName;
    TDocAction* ActionFSize;
    TDocAction* ActionFStyleB;
    TDocAction* ActionFStyleI;
    TDocAction* ActionFStyleU;
    TDocAction* ActionFStyleSup;
    TDocAction* ActionFStyleSub;
    TDocAction* ActionFgColor;
    TDocAction* ActionBgColor;
    TDocAction* ActionAlignLeft;
    TDocAction* ActionAlignCenter;
    TDocAction* ActionAlignRight;
    TDocAction* ActionAlignWidth;
    TDocAction* ActionShowSpecSym;
    TDocAction* ActionOptimizeDoc;
    TDocAction* ActionPrint;
    TDocAction* ActionSpell;
    TDocAction* ActionSpellOptions;
    TDocAction* ActionOptions;
    TDocAction* ActionFind;
    TDocAction* ActionReplace;
    TDocAction* ActionTInsColLeft;
    TDocAction* ActionTInsColRight;
    TDocAction* ActionTInsRowAbove;
    TDocAction* ActionTInsRowBelow;
    TDocAction* ActionTDelCols;
    TDocAction* ActionTDelRows;
    TDocAction* ActionTMerge;
    TDocAction* ActionTSplit;
    TDocAction* ActionTBorders;
    TDocAction* ActionTBrdNone;
    TDocAction* ActionTBrdAll;
    TDocAction* ActionTBrdLeft;
    TDocAction* ActionTBrdRight;
    TDocAction* ActionTBrdTop;
    TDocAction* ActionTBrdBottom;
    TDocAction* ActionInsertPicture;
    TDocAction* ActionInsertSign;
    TDocAction* ActionInsertTable;
    TDocAction* ActionInsertHyperlink;
    TDocAction* ActionInsertHyperlinkWeb;
    TDocAction* ActionInsertHyperlinkThis;
    TDocAction* ActionInsertPageBreak;
    TDocAction* ActionCheckpoint;
    TDocAction* ActionInsertSpecSym;
    TDocAction* ActionInsertTextParams;
    TDocAction* ActionViewScheme;
    TDocAction* ActionInsSchemeHyper;
    TDocAction* ActionShowAllSchemeHypers;
    TDocAction* ActionHideAllSchemeHypers;
    TDocAction* ActionSaveToFile;
    TDocAction* ActionShowDocument;
    TDocAction* ActionFFEdit;
    TDocAction* ActionGlobalEdit;
    TDocAction* ActionStyleLib;
    TDocAction* ActionDelStyleLib;
    TDocAction* ActionCodePageUtf8;
    TDocAction* ActionCodePageWin1251;

protected:
    // F3 repeats the last search, F7 runs the spelling command, Ctrl+F, Ctrl+R and Ctrl+V run
    // find, replace and paste; a key that runs a command is swallowed.
    bool HandleKeyDown(QKeyEvent& event) override;
    // The table submenu (when the caret is in a table with selected cells), the clipboard, symbol,
    // search and scheme-link commands, the encoding submenu and the separate-tab command.
    void ExtendPopupMenu(QMenu& menu) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TDocAction* Make(const char* property, const char* caption, int32_t image, uint8_t id, TDocAction::THandler update,
                     TDocAction::THandler execute);
    void CreateActions();
    std::vector<TDocAction*> Offered() const;
    bool Editable() const { return !ReadOnly(); }
    bool NoLibrary() const { return StyleLibraryID() == 0; }
    // The table rule's table: the current outer item when it is a document table with a selected
    // cell, nil otherwise.
    TDocumentTable* SelectedTable() const;
    // Runs the table operation as one undo step keeping the caret; the table now in the document.
    rt::TRVTableItemInfo* KeepCaret(const std::function<void(TDocumentTable&)>& operation);
    // Deletes the selected rows or columns, and the table when none is left.
    void DeleteTablePart(bool rows);
    // Whether an item of the selection of the innermost editor is in another paragraph style.
    bool SelectionInOtherParaStyle(int32_t paraStyle) const;
    void ApplyBorders(TCellBorders kind);
    bool HyperlinkAllowed();
    // A scheme command in a designer's editor: visible, enabled, unchecked.
    void UpdateScheme(TDocAction& action);
    // The selected text as one line; empty without a selection (a new link then takes the title).
    std::string LinkText() const;
    void ApplyColor(TDocAction& action, rt::TColor color);
    void AskWebLink();

    // IActionProvider: the action by its id.
    class TRunActions final : public kiv::IActionProvider {
    public:
        explicit TRunActions(TDocumentCoreActioned& owner) : owner_(owner) {}
        kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override { return owner_.QueryInterface(iid, out); }
        uint32_t AddRef() noexcept override { return owner_.AddRef(); }
        uint32_t Release() noexcept override { return owner_.Release(); }
        QObject* GetAction(int32_t id) override { return owner_.GetActionByID(id); }

    private:
        TDocumentCoreActioned& owner_;
    };

    std::vector<TDocAction*> FActionList;
    // The find and the replace dialog, made on first use.
    TDocumentFinder FFinder{*this};
    TRunActions FRunActions{*this};
    int32_t refCount_ = 0;
    bool FFEditMode_ = false;
    kiv::ComPtr<kiv::ISpecSymsFormShower> FSpecSymsForm;
};

}  // namespace pagora
