/*
 * Spell-checks the texts of a form designer and lists the findings in a floating panel, from which
 * the user jumps back to the text. Execute gets the checker and a wait task, Walk goes through the
 * inspected form, the script and the data model, and CheckText gathers findings in _process. Each
 * finding carries a reference made of a part prefix and what the text's locator gives; JumpTo
 * parses it later, so the prefixes used in the walk and ParseRef must agree. _process is renewed
 * at each run, while the grid holds its own copy of the findings.
 */
#include "rtl/gui/designer/DesignerSpellCheck.h"

#include <QAction>
#include <QPainter>
#include <QTimer>

#include "rtl/core/CommonExceptions.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/images/ImageCache.h"
#include "rtl/intf/documents/spellcheck_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv::designer_spell_check {

namespace {

constexpr char kHint[] = "Выполнить проверку орфографии";
constexpr int32_t kButtonImage = 2216;
constexpr int32_t kScriptImage = 22;
constexpr int32_t kDatamodelImage = 1002;
constexpr int32_t kTaskDelayMs = 250;
constexpr std::chrono::milliseconds kProgressEvery{300};

// The user's cancel of the wait task: ends the walk, keeps what was found.
class ESpellCheckCancelled : public Exception {
public:
    ESpellCheckCancelled() : Exception("прервано пользователем") {}
    const char* ClassName() const noexcept override { return "ESpellCheckCancelled"; }
};

QObject* KernelImages() {
    QObject* images = nullptr;
    if (QuorvelKernel) QuorvelKernel->GetImageList(images, size16x16);
    return images;
}

// Steady rather than wall time, so that a change of the system clock can neither stall the
// progress nor speed it up.
std::chrono::milliseconds SteadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The results grid

TDesignerSpellCheckerResults::TDesignerSpellCheckerResults(TDesignerSpellChecker* checker, QWidget* parent)
    : TGrid(parent), _images(KernelImages()), _checker(checker) {
    SetColCount(2);
    SetFixedCols(0);
    // Row 0 is the heading, so the finding with index i sits in row i + 1, and a grid without
    // findings still has one row.
    SetFixedRows(1);
    SetRowCount(1);
    SetDefaultRowHeight(18);
    SetColWidths(0, 100);
    SetOptions(Options() | goColSizing | goRowSelect);
    connect(this, &TGenericGrid::DblClick, this, [this] { Jump(); });
    FitColumns();
}

void TDesignerSpellCheckerResults::SetResults(std::vector<TResult> results) {
    _results = std::move(results);
    SetRowCount(static_cast<int32_t>(_results.size()) + 1);
    // The rows must exist before one is selected. With the first finding selected, Enter can jump
    // at once.
    if (!_results.empty()) SetRow(1);
    InvalidateGrid();
}

void TDesignerSpellCheckerResults::FitColumns() {
    // A viewport 500 wide with a first column of 100 and a line of 1 leaves 399; when the first
    // column takes more than there is, the second gets 0 rather than a negative width.
    SetColWidths(1, std::max(0, viewport()->width() - GetColWidths(0) - GridLineWidth()));
}

void TDesignerSpellCheckerResults::resizeEvent(QResizeEvent* event) {
    TGrid::resizeEvent(event);
    FitColumns();
}

void TDesignerSpellCheckerResults::UserChangingColWidth(int32_t ACol, int32_t& NewWidth) {
    TGrid::UserChangingColWidth(ACol, NewWidth);
    // The second column fills what the user leaves once the new width holds.
    QTimer::singleShot(0, this, [this] { FitColumns(); });
}

bool TDesignerSpellCheckerResults::KeyPress(QChar Ch) {
    if (Ch.unicode() != 13) return TGrid::KeyPress(Ch);
    Jump();  // Enter never opens an editor here
    return true;
}

void TDesignerSpellCheckerResults::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    if (Key == platform::VK_ESCAPE) {
        Key = 0;
        // The panel is only hidden, and the next run with findings shows it again.
        if (QWidget* panel = _checker->ResultsPanel()) panel->hide();
        return;
    }
    TGrid::KeyDown(Key, Shift);
}

void TDesignerSpellCheckerResults::Jump() {
    const int32_t row = Row();
    // The heading row and a row without a finding do nothing. Testing for 1 first keeps a negative
    // row from turning into a huge index in the cast.
    if (row >= 1 && static_cast<size_t>(row) <= _results.size()) _checker->JumpTo(static_cast<size_t>(row - 1));
}

void TDesignerSpellCheckerResults::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    TGrid::DrawCell(ACol, ARow, ARect, AState);
    QPainter* canvas = Canvas();
    if (!canvas) return;
    // The heading's bold font must not leak into the cells drawn later, so the canvas state is
    // restored at the end.
    canvas->save();
    if (ARow == 0) {
        QFont bold = canvas->font();
        bold.setBold(true);
        canvas->setFont(bold);
        canvas->drawText(ARect, Qt::AlignCenter, ACol == 0 ? QStringLiteral("Ошибка") : QStringLiteral("Расположение"));
    } else if (static_cast<size_t>(ARow) <= _results.size()) {
        const TResult& r = _results[static_cast<size_t>(ARow - 1)];
        QRect text = ARect.adjusted(2, 2, 0, 0);
        if (ACol == 0) {
            canvas->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(r.err));
        } else {
            if (r.img != 0) {
                const QPixmap icon = KernelListIcon(_images, r.img);
                if (!icon.isNull()) {
                    canvas->drawPixmap(text.topLeft(), icon);
                    // The title moves right by the icon and a gap of 2: with a 16 pixel icon it
                    // starts 20 pixels from the cell's left edge, 2 of them the cell's own margin.
                    text.setLeft(text.left() + icon.width() + 2);
                }
            }
            canvas->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(r.title));
        }
    }
    canvas->restore();
}

// ---------------------------------------------------------------------------------------------
// The button

TDesignerSpellChecker::TDesignerSpellChecker(QWidget* owner, ISpellCheckableDesigner* designer)
    : kiv::TDesignerSpellChecker(QString::fromUtf8(kHint), owner), _designer(designer), _clock(SteadyNow) {
    QAction* action = menuAction();
    action->setToolTip(QString::fromUtf8(kHint));
    const QPixmap icon = KernelListIcon(KernelImages(), kButtonImage);
    if (!icon.isNull()) action->setIcon(QIcon(icon));
    connect(action, &QAction::triggered, this, [this] { Execute(); });
}

// The panel's parent is the dialog parent form, not this object, so it has to be deleted here; its
// grid calls back into this object. If the form has already deleted the panel, the pointer is null
// and nothing happens.
TDesignerSpellChecker::~TDesignerSpellChecker() { delete _panel.data(); }

TDockablePanel* TDesignerSpellChecker::ResultsPanel() const { return _panel; }

void TDesignerSpellChecker::UpdateHandles() {
    if (_panel) _panel->hide();
}

void TDesignerSpellChecker::SetDesigner(ISpellCheckableDesigner* designer) {
    _designer = ComPtr<ISpellCheckableDesigner>(designer);
}

void TDesignerSpellChecker::Execute() {
    if (!_designer) return;
    // The checker is fetched once and kept only when it is ready, so after a failed attempt the
    // next click tries again.
    if (!_spellChk) {
        ComPtr<ISpellChecker> checker;
        try {
            checker = GetKernelComponent<ISpellChecker>(QuorvelKernel.Get(), "spell_checker");
        } catch (const EKernelError&) {
            return;  // no module gives a checker: the button has nothing to check with
        }
        if (!checker || !checker->IsReady(true)) return;
        _spellChk = checker;
    }
    ComPtr<ITaskListener> listener;
    if (QuorvelKernel) QuorvelKernel->TaskListener(listener.Put());
    // Counters, findings and the progress time start afresh, so nothing of the previous run shows
    // up in this one.
    _process = TProcess{};
    _process.task = std::make_unique<TTask>(TTaskType::ttClient, listener);
    _process.task->SetCaption(kHint);
    _process.task->Activate(kTaskDelayMs);
    // Remembers whether the task was active at the start. Without this, a task that never became
    // active would look to CheckText like one the user has cancelled.
    _process.taskShown = _process.task->IsActive();
    try {
        Walk();
    } catch (const ESpellCheckCancelled&) {
        // the walk ends here; what it found is shown
    } catch (...) {
        // The wait task must not stay open behind the error that goes on to the caller.
        CloseTask();
        throw;
    }
    if (_process.res.empty()) {
        _process.task->SetText("ошибки не найдены (проверено значений: " + std::to_string(_process.cnt) + ")");
        _process.task->Sync();
        CloseTask();
        return;
    }
    CloseTask();
    ShowResults();
}

void TDesignerSpellChecker::CloseTask() {
    // A second call does nothing, since the task is released at the end of the first.
    if (!_process.task) return;
    _process.task->Deactivate();
    _process.task.reset();
}

void TDesignerSpellChecker::Walk() {
    const TEnumTextCallback check = [this](const std::string& text, const TTextLocateFunc& locate) {
        CheckText(text, locate);
    };
    _designer->GetObjectInspector(true, _process.oi);
    std::vector<QObject*> remembered;
    // The walk may leave other objects in the inspector, so what the user had there is remembered
    // and put back on both ways out, a cancel included.
    if (_process.oi) _process.oi->GetInspectedObjects(remembered);
    try {
        if (_process.oi) WalkInspector();
        ComPtr<ISpellCheckScriptEditor> script;
        _designer->GetScriptEditor(true, script);
        if (script) {
            // CheckText reads image and prefixes from _process, so each part sets its own before
            // its texts are listed.
            _process.img = kScriptImage;
            _process.pfx_ref = kScriptPrefix;
            _process.pfx_title.clear();
            script->EnumTexts(check);
        }
        ComPtr<ISpellCheckDatamodel> datamodel;
        _designer->GetDatamodel(true, datamodel);
        // The data model's texts are read through the inspector, so without one this part is left
        // out, while the script is checked all the same.
        if (datamodel && _process.oi) {
            _process.pfx_ref = kDatamodelPrefix;
            _process.pfx_title = "Модель данных: ";
            datamodel->EnumObjects(_process.objs, [this, &check](QObject* object, int32_t a, int32_t b) {
                // Set anew for each object; otherwise the image of the object before would stay on
                // one that has none of its own.
                _process.img = kDatamodelImage;
                if (ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(object)) {
                    TPropOptions options;
                    inspectable->GetPropOptions({}, options);
                    // The object's own image is taken only when it names no image list of its own,
                    // because the grid draws the index from the kernel's list.
                    if (options.image_index != 0 && !options.images) _process.img = options.image_index;
                }
                // The two numbers come back from ParseRef in JumpTo, which finds the object again
                // with GetObject.
                _process.pfx_ref = DatamodelPrefix(a, b);
                _process.oi->EnumTextProperties(object, _process.objs, check);
            });
        }
    } catch (...) {
        if (_process.oi) _process.oi->SetObjects(remembered);
        throw;
    }
    if (_process.oi) _process.oi->SetObjects(remembered);
}

void TDesignerSpellChecker::WalkInspector() {
    const TEnumTextCallback check = [this](const std::string& text, const TTextLocateFunc& locate) {
        CheckText(text, locate);
    };
    ComPtr<ISpellCheckFormDesigner> form;
    _designer->GetFormDesigner(form);
    QObject* root = form ? form->GetRoot() : nullptr;
    if (!root) return;
    _process.img = 0;
    _process.pfx_ref = kRootPrefix;
    _process.pfx_title.clear();
    _process.oi->EnumTextProperties(root, _process.objs, check);
    // A copy of the list, so the loop does not depend on changes to the root's children during the
    // walk.
    const QObjectList components = root->children();
    for (int32_t i = 0; i < static_cast<int32_t>(components.size()); ++i) {
        QObject* component = components[i];
        // Skipped children still count: if child 0 is not inspectable, child 1 keeps index 1.
        // JumpTo looks the number up among all of the root's children.
        if (!QueryObject<IInspectable>(component)) continue;
        _process.img = 0;
        _process.pfx_ref = ComponentPrefix(i);
        _process.oi->EnumTextProperties(component, _process.objs, check);
    }
}

void TDesignerSpellChecker::CheckText(const std::string& text, const TTextLocateFunc& locate) {
    const std::chrono::milliseconds now = _clock();
    // The first text reports at once, later ones only when more than 300 ms have passed: after a
    // report at 1000 the next comes at 1301 at the earliest, not at 1300.
    if (!_process.updated || now - _process.lut > kProgressEvery) {
        _process.updated = true;
        _process.lut = now;
        std::string ref, title;
        // The locator gets a copy of the image, so a progress report does not change the image of
        // the findings that follow.
        int32_t img = _process.img;
        locate(ref, title, img);
        _process.task->SetText(std::to_string(_process.cnt) + ": " + _process.pfx_title + title);
        _process.task->Idle();
        // The user's cancel shows as a task no longer active after Idle, so it is noticed at the
        // next progress report, not at each text.
        if (_process.taskShown && !_process.task->IsActive()) throw ESpellCheckCancelled();
    }
    ++_process.cnt;
    const QString utf16 = QString::fromStdString(text);
    // The words point into this buffer, so utf16 must live until the offset below has been worked
    // out.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(utf16.constData()),
                                   static_cast<size_t>(utf16.size()));
    Wordizer::WordizeText(view, false, _process.words);
    Wordizer::SpellCheckableWords(_process.words, _process.spellWords);
    for (const Wordizer::SpellWord& w : _process.spellWords) {
        if (w.spell.empty() || _spellChk->CheckWord(w.spell)) continue;
        TResult r;
        r.err = w.spell;
        r.img = _process.img;
        // The locator gives the place within the part and may replace the image; the part's
        // prefixes go in front afterwards.
        locate(r.ref, r.title, r.img);
        r.ref = _process.pfx_ref + r.ref;
        r.title = _process.pfx_title + r.title;
        // The offset counts UTF-16 units from the start of the text: in "Привет мирр" the second
        // word starts at 7.
        r.offs = static_cast<int32_t>(w.word.start - view.data());
        _process.res.push_back(std::move(r));
        return;  // one finding per text
    }
}

void TDesignerSpellChecker::ShowResults() {
    // Made on the first run with findings and reused later.
    if (!_panel) {
        QWidget* form = AppUi::GetDialogParentForm();
        _panel = new TDockablePanel(QStringLiteral("Результаты проверки орфографии"), form);
        // With no area allowed the panel cannot be docked and stays a floating window.
        _panel->setAllowedAreas(Qt::NoDockWidgetArea);
        _panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
        _panel->setFloating(true);
        _results = new TDesignerSpellCheckerResults(this, _panel);
        _panel->setWidget(_results);
        // The title bar's height is added so that about 400 pixels remain for the grid.
        _panel->resize(500, 400 + (_panel->titleBarWidget() ? _panel->titleBarWidget()->sizeHint().height() : 0));
        const QRect owner = form ? form->frameGeometry() : QRect();
        // Centred on the form: with the centre at 960, 540 and a panel of 500 by 424 the corner
        // goes to 710, 328.
        if (form) _panel->move(owner.center() - QPoint(_panel->width() / 2, _panel->height() / 2));
    }
    _results->SetResults(_process.res);
    if (_panel->isVisible())
        _panel->update();
    else
        _panel->show();
    // With the focus in the grid, Enter jumps and Escape hides the panel without a click first.
    _results->setFocus();
}

void TDesignerSpellChecker::JumpTo(size_t index) {
    if (!_results || index >= _results->Results().size() || !_designer) return;
    const TResult& r = _results->Results()[index];
    TRefTarget target;
    std::string error;
    // The references were built in the walk, so one that does not parse is an error of the
    // program, reported with the parser's text.
    KIV_ASSERT_MSG(ParseRef(r.ref, target, error), error);
    QObject* object = nullptr;
    ComPtr<ISpellCheckFormDesigner> form;
    _designer->GetFormDesigner(form);
    switch (target.part) {
        case TRefPart::script: {
            _designer->ShowScriptEditor();
            ComPtr<ISpellCheckScriptEditor> script;
            _designer->GetScriptEditor(true, script);
            if (!script) return;
            if (QWidget* control = script->GetControl(1)) control->setFocus();
            script->SetCaretPos(target.column + r.offs + 1, target.line + 1);
            return;
        }
        case TRefPart::root: object = form ? form->GetRoot() : nullptr; break;
        case TRefPart::component: {
            QObject* root = form ? form->GetRoot() : nullptr;
            // An index outside the present children leaves the object null, and the jump ends
            // below without touching the inspector.
            if (root && target.a >= 0 && target.a < root->children().size()) object = root->children()[target.a];
            break;
        }
        case TRefPart::datamodel: {
            ComPtr<ISpellCheckDatamodel> datamodel;
            _designer->GetDatamodel(true, datamodel);
            if (datamodel) object = datamodel->GetObject(target.a, target.b);
            break;
        }
    }
    if (!object) return;
    // An object of the data model is not selected on the form. For the others the selection comes
    // first, so that the inspector's object and property set afterwards are the ones that stay.
    if (form && target.part != TRefPart::datamodel) form->SelectComponent(object);
    ComPtr<IObjectInspector> inspector;
    _designer->GetObjectInspector(true, inspector);
    if (!inspector) return;
    inspector->SetObjects({object});
    inspector->SelectProperty(target.path);
    if (QWidget* window = form ? form->GetInspectorWindow() : nullptr) {
        window->show();
        window->raise();
    }
}

TDesignerSpellChecker* CreateDesignerSpellChecker(QWidget* owner, ISpellCheckableDesigner* designer) {
    return new TDesignerSpellChecker(owner, designer);
}

}  // namespace kiv::designer_spell_check
