/*
 * Turns questions, alerts and debug output into task dialogs or error boxes. The questions and
 * plain alerts fill a dialog description, adjust its icon, buttons and default answer, and run it
 * through TConfirmDialog::Execute, whose number the yes/no functions reduce to a bool. Warnings,
 * exceptions and debug output with details go to the error box instead. TDebugAlert gathers key
 * and value lines first and shows them aligned when executed.
 */
#include "rtl/gui/forms/AppUiConfirm.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "rtl/core/modules/OfferedServices.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/documents/report_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/tools/text/ID.h"

namespace kiv::AppUi {

namespace {

// A count rather than a flag, so that disabled stretches may nest; atomic, so that threads may
// change it at the same time.
std::atomic<int32_t> gDisableCount{0};

// Custom buttons answer from here on, above every common answer.
constexpr int kFirstCustomAnswer = 100;
constexpr unsigned kHelpFlag = 0x4000;

// That question with another icon and without buttons yet.
TConfirmDialog Question(const QString& content, const QString& instruction, platform::TaskDialogIcon icon) {
    TConfirmDialog dialog = CreateConfirmDialog(content, instruction, {});
    dialog.spec.icon = icon;
    return dialog;
}

}  // namespace

TPlainTextPrint AlertPrintJob(const QString& title, const QString& text) {
    TPlainTextPrint job;
    job.title = title.toStdString();
    job.text = text.toStdString();
    // Has to precede columnWidth, which is computed from the page's size.
    SetPageFormat(pfA4, job.page);
    job.page.margins = {20, 15, 10, 15};
    job.columnWidth = job.page.size.width - 30;
    job.charsPerLine = 80;
    job.linesPerPage = 64;
    job.fontColor = 0;
    return job;
}

// Without an owner the parent is looked up when the dialog runs, whereas the title was already
// fixed when the dialog was created.
int TConfirmDialog::Execute() const { return platform::ExecuteTaskDialog(owner ? owner : GetDialogParentForm(), spec); }

TConfirmDialog CreateConfirmDialog(const QString& content, const QString& instruction,
                                   std::vector<platform::TaskDialogButton> buttons, QWidget* owner) {
    TConfirmDialog dialog;
    dialog.spec.title = GetDialogCaption();
    dialog.spec.instruction = instruction;
    dialog.spec.content = content;
    dialog.spec.icon = platform::TaskDialogIcon::Question;
    dialog.spec.buttons = std::move(buttons);
    dialog.owner = owner;
    return dialog;
}

// Each call needs its EndDisableAppUI, on error paths too: after two begins and one end the count
// is 1 and the interface still counts as disabled.
void BeginDisableAppUI() { ++gDisableCount; }
void EndDisableAppUI() { --gDisableCount; }
bool isDisableAppUI() { return gDisableCount.load() != 0; }

platform::TaskDialogSpec AdvMessageBoxSpec(const QString& title, const QString& instruction, const QString& content,
                                           unsigned flags) {
    using platform::TaskDialogIcon;
    platform::TaskDialogSpec spec;
    spec.title = title.isEmpty() ? GetDialogCaption() : title;
    spec.instruction = instruction;
    spec.content = content;
    // The flags are read as in the classic message box: the low four bits choose the buttons, the
    // next four the icon, and bits 8 to 11 the default button's position. 0x124 means Да and Нет,
    // the question icon and position 1, so Нет is the default.
    switch (flags & 0xF0) {
        case 0x10: spec.icon = TaskDialogIcon::Error; break;
        case 0x20: spec.icon = TaskDialogIcon::Question; break;
        case 0x30: spec.icon = TaskDialogIcon::Warning; break;
        case 0x40: spec.icon = TaskDialogIcon::Information; break;
        default: spec.icon = TaskDialogIcon::None; break;
    }
    // Stands ahead of the common buttons, so when present it takes position 0 and they count from
    // 1.
    if (flags & kHelpFlag) spec.buttons.push_back({QStringLiteral("Помощь"), kFirstCustomAnswer});
    // Common buttons in the order the default position counts them.
    std::vector<platform::TaskDialogButton> common;
    switch (flags & 0x0F) {
        case 0: common = {{"OK", IDOK}}; break;
        case 1: common = {{"OK", IDOK}, {"Отмена", IDCANCEL}}; break;
        case 3: common = {{"Да", IDYES}, {"Нет", IDNO}, {"Отмена", IDCANCEL}}; break;
        case 4: common = {{"Да", IDYES}, {"Нет", IDNO}}; break;
        // Other values add no common button; without the help button the list is then empty and
        // the default answer stays unset.
        default: break;
    }
    spec.buttons.insert(spec.buttons.end(), common.begin(), common.end());
    const unsigned position = (flags >> 8) & 0x0F;
    // A position past the last button leaves the default answer as the description had it.
    if (position <= 3 && static_cast<int>(position) < static_cast<int>(spec.buttons.size()))
        spec.defaultAnswer = spec.buttons[position].answer;
    return spec;
}

int AdvMessageBox(const QString& title, const QString& instruction, const QString& content, unsigned flags) {
    const int answer = TConfirmDialog{AdvMessageBoxSpec(title, instruction, content, flags), nullptr}.Execute();
    // Only the common answers 1 to 7 are passed on. The help button answers 100, which the caller
    // sees as 0.
    return answer >= 1 && answer <= 7 ? answer : 0;
}

int AdvMessageBox(const QString& title, const QString& instruction, unsigned flags) {
    return AdvMessageBox(title, instruction, QString(), flags);
}

int InternalConfirm(const QString& content, const QString& instruction, platform::TaskDialogIcon icon,
                    std::vector<platform::TaskDialogButton> buttons, int defaultAnswer, QWidget* owner) {
    TConfirmDialog dialog = CreateConfirmDialog(content, instruction, std::move(buttons), owner);
    dialog.spec.icon = icon;
    // Zero or less means that the caller names no default.
    if (defaultAnswer > 0) dialog.spec.defaultAnswer = defaultAnswer;
    return dialog.Execute();
}

bool ConfirmOk(const QString& text, platform::TaskDialogIcon icon) {
    // The refusing button is the default, so an unintended Enter does not confirm. Whatever is not
    // IDOK counts as a refusal.
    return InternalConfirm({}, text, icon, {{"OK", IDOK}, {"Отмена", IDCANCEL}}, IDCANCEL) == IDOK;
}

bool ConfirmYes(const QString& text, platform::TaskDialogIcon icon) {
    return InternalConfirm({}, text, icon, {{"Да", IDYES}, {"Нет", IDNO}}, IDNO) == IDYES;
}

bool ConfirmRemove(const QString& content, const QString& instruction, const QString& confirmCaption,
                   const QString& expandedText, QWidget* owner, const QString& refuseCaption) {
    // The buttons carry the caller's captions, so they get answers of their own, 100 and 101,
    // which cannot be mistaken for common ones. Only 100 confirms; closing the dialog another way
    // refuses.
    constexpr int confirm = kFirstCustomAnswer, refuse = kFirstCustomAnswer + 1;
    TConfirmDialog dialog =
        CreateConfirmDialog(content, instruction, {{confirmCaption, confirm}, {refuseCaption, refuse}}, owner);
    dialog.spec.defaultAnswer = refuse;
    SetTaskDialogExpandedText(dialog.spec, expandedText);
    return dialog.Execute() == confirm;
}

bool ConfirmDelete(const QString& text) { return ConfirmRemove({}, text, "Да", {}, nullptr, "Нет"); }

bool ConfirmDelete(const QString& text, const QString& content, const QString& expandedText) {
    return ConfirmRemove(content, text, "Да", expandedText, nullptr, "Нет");
}

// Here the first argument is the body and the second the headline; in ConfirmDelete the first is
// the headline.
bool ConfirmDeleteDef(const QString& text, const QString& instruction) {
    return ConfirmRemove(text, instruction, "Да", {}, nullptr, "Нет");
}

int ConfirmSaveInto(const QString& name, const QString& kind, bool noToAll) {
    // The kind goes in front of the quoted name: "документ" and "Отчёт" give: Сохранить изменения
    // в документ "Отчёт"?
    QString text = QStringLiteral("Сохранить изменения в ");
    if (!kind.isEmpty()) text += kind + ' ';
    return ConfirmSave(text + '"' + name + "\"?", noToAll);
}

void SetTaskDialogExpandedText(platform::TaskDialogSpec& dialog, const QString& text) {
    dialog.expandedText = text;
    // The captions of the unfolding control are set only when there is something to unfold.
    if (text.isEmpty()) return;
    dialog.expandCaption = QStringLiteral("Показать подробности");
    dialog.collapseCaption = QStringLiteral("Скрыть подробности");
}

QString AlertCopyText(const QString& instruction, const QString& content, const QString& expandedText) {
    // The instruction's line is written even when empty, the other two parts only when they have
    // text. Lines end in "\r\n", the last one too.
    QString text = instruction + "\r\n";
    if (!content.isEmpty()) text += content + "\r\n";
    if (!expandedText.isEmpty()) text += QStringLiteral("Подробности:") + "\r\n" + expandedText + "\r\n";
    return text;
}

void AlertEx(const QString& text, const QString& instruction, const QString& expandedText,
             platform::TaskDialogIcon icon) {
    // Without an instruction the text itself moves up to be the headline and the body stays empty.
    TConfirmDialog dialog = instruction.isEmpty() ? Question({}, text, icon) : Question(text, instruction, icon);
    platform::TaskDialogSpec& spec = dialog.spec;
    SetTaskDialogExpandedText(spec, expandedText);
    // Built from the description after that choice, so the copy has the same order as the box. The
    // button's action keeps its own copy of the string.
    const QString copied = AlertCopyText(spec.instruction, spec.content, expandedText);
    spec.buttons = {
        {QStringLiteral("Копировать"), kFirstCustomAnswer, [copied] { QGuiApplication::clipboard()->setText(copied); }}};
    // Printing is a report module's: without one the button is not offered.
    if (ComPtr<IFilterManager> printer = OfferedComponent<IFilterManager>(QuorvelKernel.Get(), "filter_manager")) {
        // The job is prepared before the dialog opens. The action captures the printer's ComPtr by
        // value, which keeps the component alive as long as the button exists.
        const TPlainTextPrint job = AlertPrintJob(spec.title, copied);
        spec.buttons.push_back(
            {QStringLiteral("Печать"), kFirstCustomAnswer + 1, [printer, job] { printer->PrintPlainText(job); }});
    }
    spec.buttons.push_back({"OK", IDOK});
    // Enter then closes the alert instead of copying or printing.
    spec.defaultAnswer = IDOK;
    dialog.Execute();
}

void Alert(const QString& text) { AlertEx(text, {}, {}, platform::TaskDialogIcon::Information); }

void AlertDebug(const QString& text) {
    TConfirmDialog dialog = Question(text, QStringLiteral("Debug"), platform::TaskDialogIcon::Information);
    dialog.spec.buttons = {{"OK", IDOK}};
    dialog.spec.defaultAnswer = IDOK;
    dialog.Execute();
}

void AlertDebugFmt(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring call uses up args, so the writing call needs a copy, made before it.
    va_copy(again, args);
    // Counts the characters without the closing zero: "%d-%s" with 42 and "ab" gives 5. A negative
    // result means a format error and leads to an empty text.
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The size passed includes the closing zero, which lands on the terminator that std::string
    // already keeps behind its characters.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    AlertDebug(QString::fromStdString(text));
}

namespace {

// The debug boxes: information icon, the details unfolded in the fixed-width font.
void ShowDebugBox(const QString& instruction, const QString& content, const QString& details,
                  const std::function<void(TErrorMessageBox&)>& prepare) {
    TErrorMessageBox box(GetDialogParentForm());
    box.SetIcon(platform::TaskDialogIcon::Information);
    box.SetDetailsFont(platform::FixedFontFamily());
    box.Init(instruction, content, details, false, false);
    box.SetExpanded(true);
    // Runs after Init has filled in the details, since TDebugAlert uses it to select a part of
    // them.
    if (prepare) prepare(box);
    box.exec();
}

}  // namespace

void AlertDebugMemo(const QString& instruction, const QString& content, const QString& expandedText) {
    ShowDebugBox(instruction, content, expandedText, {});
}

void AlertWarning(const QString& text, const QString& details) {
    // A hook that is set replaces the box, so unattended runs do not stop here.
    if (PassToAlertHook(text.toStdString(), details.toStdString())) return;
    ErrorMessageBoxW(text, {}, details);
}

void AlertException(const QString& text, const std::exception* e) {
    KIV_ASSERT(e != nullptr);
    // The richer type is tried first. Without a text of the caller's own its box is built from the
    // exception alone; otherwise the text becomes the headline and the exception's non-empty texts
    // are joined under it.
    if (const auto* detailed = dynamic_cast<const DetailedException*>(e)) {
        if (text.isEmpty()) return ErrorMessageBox(*detailed);
        QStringList parts;
        for (const std::string* part : {&detailed->Text(), &detailed->ExtraText()})
            if (!part->empty()) parts << QString::fromStdString(*part);
        return ErrorMessageBoxE(text, parts.join('\n'),
                                QString::fromStdString(detailed->Detailing() + "\r\n" + detailed->StackTrace()));
    }
    // Exceptions of other types, such as the standard library's, carry no stack trace, so the
    // details stay empty.
    const auto* own = dynamic_cast<const Exception*>(e);
    const QString stack = own ? QString::fromStdString(own->StackTrace()) : QString();
    const QString message = QString::fromUtf8(e->what());
    if (text.isEmpty())
        ErrorMessageBoxE(message, {}, stack);
    else
        ErrorMessageBoxE(text, message, stack);
}

TDebugAlert& TDebugAlert::AppendStr(const QString& key, const QString& value) {
    lines_.push_back({key, value});
    return *this;
}

TDebugAlert& TDebugAlert::AppendInt(const QString& key, long long value) {
    return AppendStr(key, QString::number(value));
}

TDebugAlert& TDebugAlert::AppendRowID(const QString& key, double id) {
    return AppendStr(key, QString::fromStdString(FormatID(id)));
}

TDebugAlert& TDebugAlert::MarkSelected() {
    // Marks the line appended last, so it must follow that Append call. Before any line the index
    // is -1, which means no selection, and a later mark replaces an earlier one.
    selected_ = static_cast<int>(lines_.size()) - 1;
    return *this;
}

QString TDebugAlert::Text() const {
    // Keys are padded to the longest one so that the equals signs line up: with "id" and "name"
    // the width is 4 and the first line reads "id   = 5".
    qsizetype width = 0;
    for (const TLine& line : lines_) width = std::max(width, line.key.size());
    QString text;
    for (const TLine& line : lines_) text += line.key.leftJustified(width, ' ') + " = " + line.value + "\r\n";
    return text;
}

std::pair<int, int> TDebugAlert::SelectedRange() const {
    if (selected_ < 0) return {-1, 0};
    qsizetype width = 0;
    for (const TLine& line : lines_) width = std::max(width, line.key.size());
    int start = 0;
    // Must match the layout in Text: 3 is the length of " = ", 2 that of "\r\n". For id = 5 and a
    // selected name = ab, the first line takes 4 + 3 + 1 + 2 = 10 characters, so the value starts
    // at 10 + 4 + 3 = 17 and has length 2.
    for (int i = 0; i < selected_; ++i) start += static_cast<int>(width + 3 + lines_[i].value.size() + 2);
    return {start + static_cast<int>(width) + 3, static_cast<int>(lines_[selected_].value.size())};
}

void TDebugAlert::Execute() const {
    const auto range = SelectedRange();
    ShowDebugBox(QStringLiteral("Debug"), {}, Text(), [range](TErrorMessageBox& box) {
        // A start of -1 means that no line was marked, and the box opens without a selection.
        if (range.first >= 0) box.SelectDetails(range.first, range.second);
    });
}

}  // namespace kiv::AppUi
