// What the tests of top-level forms and designers share: a kernel whose image manager gives the
// black 16 x 16 square for every id (and counts what it was asked), a main window double that
// docks forms as tabs, and the answering of the modal boxes a test makes the code show.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "../../../support/ImageManagerBase.h"
#include "../../KernelDouble.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/gui/forms/ErrorBox.h"

namespace kiv::test {

class TImageManagerDouble : public kivtest::ImageManagerBase {
public:
    std::vector<int32_t> askedIcons;

    void GetImageSizes(int32_t, TImageSizes& Sizes) override { Sizes = SetOf({size16x16}); }
    void Draw(int32_t, QPainter* Canvas, int32_t X, int32_t Y, TImageSize, bool, bool) override {
        Canvas->fillRect(X, Y, 16, 16, Qt::black);
    }
    void DrawByWidth(int32_t, QPainter* Canvas, int32_t X, int32_t Y, int32_t Width, bool) override {
        Canvas->fillRect(X, Y, Width, Width, Qt::black);
    }
    bool HasImageSize(int32_t, TImageSize Size) override { return Size == size16x16; }
    bool FindImageByName(const std::string&, int32_t& ImageID) override {
        ImageID = 0;
        return false;
    }
    void GetSmallIcon(int32_t ImageID, QIcon& icon) override { icon = Square(ImageID); }
    void GetLargeIcon(int32_t ImageID, QIcon& icon) override { icon = Square(ImageID); }

private:
    QIcon Square(int32_t id) {
        askedIcons.push_back(id);
        QPixmap p(16, 16);
        p.fill(Qt::black);
        return QIcon(p);
    }
};

class TFormsKernel : public TKernelDouble {
public:
    ComPtr<TImageManagerDouble> images{new TImageManagerDouble};
    ComPtr<IImageManager> GetImageManager() override { return images; }
    // The forms run before a user, so the error box shows.
    TFormsKernel() { batchMode = false; }
};

// A main window that docks top-level forms as tabs.
class TContainerWindow : public QWidget, public ITopLevelFormContainer {
public:
    TContainerWindow() {
        auto* layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        layout->addWidget(tabs);
        resize(640, 480);
        RegisterScreenForm(this);
    }
    QTabWidget* tabs;
    std::vector<TTopLevelForm*> closed;

    void AddTopLevelForm(TTopLevelForm* Form) override { tabs->addTab(Form, Form->GetFullCaption()); }
    void CloseTopLevelForm(TTopLevelForm* Form) override {
        closed.push_back(Form);
        if (Form->CloseQuery()) delete Form;
    }
    void GetTopLevelForms(std::vector<TTopLevelForm*>& Forms) override {
        for (int i = 0; i < tabs->count(); ++i) Forms.push_back(static_cast<TTopLevelForm*>(tabs->widget(i)));
    }
    TTopLevelForm* GetActiveTopLevelForm() override { return static_cast<TTopLevelForm*>(tabs->currentWidget()); }

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == ITopLevelFormContainer::IID || iid == IUnknown::IID) {
            *out = static_cast<ITopLevelFormContainer*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
};

// Runs answer on the next message box once it shows; the texts it saw are kept.
class TBoxAnswerer {
public:
    struct Seen {
        QString title, text, informative;
        QStringList buttons;
        QString defaultButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    std::vector<Seen> seen;

    // Clicks the button with that text (the standard Cancel is "Cancel", OK "OK").
    void Click(const QString& button) {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [this, timer, button] {
            if (auto* error = qobject_cast<TErrorMessageBox*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                return ErrorBox(error, button);
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer->stop();
            timer->deleteLater();
            Seen s{box->windowTitle(), box->text(), box->informativeText(), {}, {}, box->icon()};
            for (QAbstractButton* b : box->buttons()) s.buttons << b->text().remove('&');
            if (box->defaultButton()) s.defaultButton = box->defaultButton()->text().remove('&');
            seen.push_back(s);
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == button) return b->click();
            ADD_FAILURE() << "no button " << button.toStdString();
            box->reject();
        });
        timer->start(5);
    }

private:
    // The error box: its instruction as the text, its buttons by caption.
    void ErrorBox(TErrorMessageBox* box, const QString& button) {
        Seen s{box->windowTitle(), box->findChild<QLabel*>("InstructionLabel")->text(), {}, {}, {}, {}};
        QPushButton* pressed = nullptr;
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            if (b->text().isEmpty()) continue;  // the copy and send buttons show pictures
            s.buttons << b->text();
            if (b->isDefault()) s.defaultButton = b->text();
            if (b->text() == button) pressed = b;
        }
        seen.push_back(s);
        if (pressed) return pressed->click();
        ADD_FAILURE() << "no button " << button.toStdString();
        box->reject();
    }
};

}  // namespace kiv::test
