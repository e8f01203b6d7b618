/*
 * Drives the special-symbols window from a grid's in-place editor, with real widgets and a kernel
 * double that hands out one shared shower. The editor reaches the kernel through its grid and
 * registers with the shower when it gets the focus; its menu item opens the window, and a double
 * click there puts the symbol into the registered editor. Events must be processed after each
 * focus change, before the registration is checked.
 */
#include "kiv/kernel/SpecSymsFormShower.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/gui/dialogs/spec_sym_sel_form.h"
#include "rtl/gui/dialogs/spec_sym_selector.h"

namespace kiv {
namespace {

// A kernel whose special-symbols window is the program's own.
struct TSymbolsKernel : test::TKernelDouble {
    ComPtr<TSpecSymsFormShower> shower{new TSpecSymsFormShower(nullptr)};
    // Hands out the same shower on each call, so the registration the editor makes is the one the
    // test reads through the shower field.
    ComPtr<ISpecSymsFormShower> GetSpecSymsFormShower() override { return ComPtr<ISpecSymsFormShower>(shower.Get()); }
};

// A grid that knows the kernel, so its editor offers the special symbols.
class TKernelGrid : public TGrid, public IKernelProvider {
public:
    explicit TKernelGrid(IKivoraKernel* kernel, QWidget* parent) : TGrid(parent), kernel_(kernel) {
        SetColCount(2);
        SetRowCount(2);
        SetFixedCols(0);
        SetFixedRows(0);
        SetOptions(Options() | goEditing | goAlwaysShowEditor);
        OnGetEditText = [](TGrid*, int, int, QString& v) { v = QStringLiteral("ab"); };
    }
    // No reference is added on success, since the counts below are constant and the grid's
    // lifetime doesn't depend on them.
    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override {
        if (iid == IKernelProvider::IID || iid == IUnknown::IID) {
            *obj = static_cast<IKernelProvider*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // Release never deletes: the grid is a child widget and goes with its parent window.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    ComPtr<IKivoraKernel> GetKernel() override { return ComPtr<IKivoraKernel>(kernel_); }

private:
    // Not counted, so the kernel must outlive the grid; the test declares its kernel ahead of the
    // windows.
    IKivoraKernel* kernel_;
};

struct GridWindow {
    QWidget window;
    TKernelGrid* grid;
    // The window is shown and activated before the grid takes the focus, because Qt gives keyboard
    // focus only within an active window.
    GridWindow(IKivoraKernel* kernel, int x) {
        grid = new TKernelGrid(kernel, &window);
        auto* l = new QVBoxLayout(&window);
        l->addWidget(grid);
        window.setGeometry(x, 50, 300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        grid->ShowEditor();
    }
    TInplaceEdit* Editor() const { return grid->InplaceEditor(); }
};

TEST(SpecSymsFormShower, TheEditorInsertsAPickedSymbolThroughTheRealWindow) {
    testing::App();
    ComPtr<TSymbolsKernel> kernel(new TSymbolsKernel);
    {
        GridWindow first(kernel.Get(), 50);
        TInplaceEdit* editor = first.Editor();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(kernel->shower->Inserter(), static_cast<ISpecSymsInserter*>(editor)) << "registered on entry";
        // Called twice on purpose: the count below must still be 1.
        editor->AddSpecSymMenuItem();
        editor->AddSpecSymMenuItem();
        int items = 0;
        for (QAction* a : editor->Menu()->actions())
            items += a->text() == QStringLiteral("Вставить специальный символ");
        EXPECT_EQ(items, 1) << "added once";
        // Sets up "a|b" with the modified flag cleared, so the insertion alone accounts for "a!b",
        // cursor 2 and a set flag.
        editor->setText(QStringLiteral("ab"));
        editor->setModified(false);
        editor->setCursorPosition(1);
        editor->SpecSymsMenuItem()->trigger();
        TSpecSymsForm* form = kernel->shower->Form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Выберите символ"));
        EXPECT_TRUE(form->windowFlags() & Qt::Tool);
        EXPECT_EQ(form->parentWidget(), &first.window);
        // The window takes the activation; the editor stays registered.
        QApplication::setActiveWindow(form);
        form->specSymsGrid->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(kernel->shower->Inserter(), static_cast<ISpecSymsInserter*>(editor));
        form->specSymsGrid->FocusCell(0, 0, true, true);
        emit form->specSymsGrid->DblClick();
        EXPECT_EQ(editor->text(), QStringLiteral("a!b"));
        EXPECT_EQ(editor->cursorPosition(), 2);
        EXPECT_TRUE(editor->isModified());

        // The first window is still alive here, so the form has to move to the newly focused
        // editor's window; it is fetched afresh rather than through the earlier pointer.
        GridWindow second(kernel.Get(), 400);
        second.Editor()->setFocus();
        QApplication::processEvents();
        ASSERT_NE(kernel->shower->Form(), nullptr) << "shown again for the new window";
        EXPECT_EQ(kernel->shower->Form()->parentWidget(), &second.window);
        EXPECT_TRUE(kernel->shower->Form()->isVisible());
    }
    // Both windows, and their editors with them, were destroyed at the end of the block, while the
    // kernel and shower live on.
    EXPECT_EQ(kernel->shower->Inserter(), nullptr) << "the editors unregister when they go";
}

}  // namespace
}  // namespace kiv
