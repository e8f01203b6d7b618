// The kernel's special-symbols window shower: it keeps the inserter that the text controls hand it
// when they take the focus and the window that owns that inserter, and it shows the one
// special-symbols window of the program for it. GUI thread only.
#pragma once

#include <QPointer>
#include <functional>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

class QWidget;

namespace kiv {

class TSpecSymsForm;

class TSpecSymsFormShower final : public TImplements<TInterfacedObject, ISpecSymsFormShower> {
public:
    // released is called from the destructor, so that the kernel forgets this shower.
    explicit TSpecSymsFormShower(std::function<void(TSpecSymsFormShower*)> released);

    void ShowForm() override;
    void FreeForm() override;
    void SetInserter(ISpecSymsInserter* inserter) override;

    // The kernel goes first: nobody is told any more.
    void ForgetOwner() { released_ = nullptr; }

    ISpecSymsInserter* Inserter() const { return inserter_.Get(); }
    // The window that owns the last inserter's control; nil before the first.
    QWidget* LastForm() const { return lastForm_; }
    // The window; nil before the first ShowForm and after it was freed or closed for good.
    TSpecSymsForm* Form() const;

protected:
    ~TSpecSymsFormShower() override;

private:
    std::function<void(TSpecSymsFormShower*)> released_;
    ComPtr<ISpecSymsInserter> inserter_;
    QPointer<QWidget> lastForm_;
    QPointer<TSpecSymsForm> form_;
};

}  // namespace kiv
