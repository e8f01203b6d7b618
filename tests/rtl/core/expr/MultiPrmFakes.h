// Doubles of the components the value-list window asks the kernel for: the possible-values
// selector ("avaluable_values"); the metadata tree with its node picker is in TreeDouble.h.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "../../TreeDouble.h"
#include "FilterFakes.h"
#include "rtl/core/expr/MultiPrm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv::test {

// Records what it is asked and answers with the values set.
class TValuesSelectorDouble : public TImplements<TInterfacedObject, IAvaluableValuesSelector> {
public:
    TAvalRes answer;
    bool confirm = true;
    TAvalRes given;
    TTableFieldPath association;
    int32_t mode = -1;
    double point = -1;
    QVariantList available;
    int fieldCalls = 0, listCalls = 0;
    bool multi = false;
    int32_t dataType = -100;
    bool SelectValues(const TTableFieldPath& path, const std::vector<TAvalFilterItem>&, int32_t m, double at,
                      TAvalRes& values) override {
        ++fieldCalls;
        association = path, mode = m, point = at, given = values;
        if (confirm) values = answer;
        return confirm;
    }
    void GetDirectoryTexts(const TTableFieldPath&, const std::vector<double>&, std::vector<std::string>&) override {
        ADD_FAILURE() << "no directory texts are asked";
    }
    void GetReferenceTexts(double, int32_t, const std::vector<double>&, std::vector<std::string>&) override {
        ADD_FAILURE() << "no reference texts are asked";
    }
    void SetParentWindow(QWidget*) override { ADD_FAILURE() << "the editor leaves the dialogs' parent alone"; }
    bool SelectFromValues(const QVariantList& offered, TAvalRes& values, bool several, double, int32_t type) override {
        ++listCalls;
        available = offered, given = values, multi = several, dataType = type;
        if (confirm) values = answer;
        return confirm;
    }
};

// A format for any type that records the texts it is asked to read: numbers read as doubles under
// a mask of free decimals, other types as the text.
class TRecordingFormat : public TImplements<TInterfacedObject, IFormat> {
public:
    int32_t type = 2;
    std::vector<std::string> parsed;
    int32_t GetID() override { return 0; }
    int32_t GetDataType() override { return type; }
    void FormatValue(const QVariant& value, std::string& text) override { text = value.toString().toStdString(); }
    void GetName(std::string& name) override { name = "recording"; }
    void ParseValue(const std::string& text, QVariant& value) override {
        parsed.push_back(text);
        if (type != 1 && type != 2) {
            value = QString::fromStdString(text);
            return;
        }
        bool ok = false;
        const double number = QString::fromStdString(text).toDouble(&ok);
        value = ok ? QVariant(number) : QVariant();
    }
    bool IsValidText(const std::string&) override { return true; }
    void GetEditMask(std::string& mask) override { mask = type == 1 || type == 2 ? "$-" : ""; }
};
// A format that draws image 42 before "№" and the value.
class TImageFormat : public TImplements<TRecordingFormat, IExtendedFormat> {
public:
    void FormatValueEx(const QVariant& value, std::string& text, int32_t& imageIndex) override {
        text = "№" + value.toString().toStdString();
        imageIndex = 42;
    }
};
class TRecordingFormatManager : public TImplements<TInterfacedObject, IFormatManager> {
public:
    explicit TRecordingFormatManager(TRecordingFormat* made = new TRecordingFormat) : format(made) {}
    ComPtr<TRecordingFormat> format;
    void CreateFormatFromParams(ComPtr<IFormat>& out, const std::vector<uint8_t>&) override { out = nullptr; }
    void CreateFormat(int32_t, ComPtr<IFormat>& out, int32_t, int32_t dataType) override {
        format->type = dataType;
        out = ComPtr<IFormat>(static_cast<IFormat*>(format.Get()));
    }
};

// A provider of data-filter columns and their distinct values.
class TColumnProvider : public TFakeValueProvider {
public:
    std::vector<TDataFilterField> fields;
    QVariantList distinct;
    void GetDataFilterFields(std::vector<TDataFilterField>& out) noexcept override { out = fields; }
    bool GetColumnDistinctValues(double, QVariantList& values) noexcept override {
        values = distinct;
        return true;
    }
};

// Runs script once the window is shown modally; a window still open after it is cancelled, so a
// failing script never leaves the test waiting.
inline void WhenShown(TMultiParamEditor* editor, std::function<void()> script) {
    QTimer::singleShot(0, editor, [editor, script] {
        // The grid takes clicks only in the active window.
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor, 1000)) return editor->reject();
        script();
        if (editor->isVisible()) editor->reject();
    });
}

}  // namespace kiv::test
