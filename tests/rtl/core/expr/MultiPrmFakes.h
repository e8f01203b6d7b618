// Doubles of the components the value-list window asks the kernel for: the metadata tree with its
// node picker ("metabase") and the possible-values selector ("avaluable_values").
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "FilterFakes.h"
#include "rtl/core/expr/MultiPrm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv::test {

class TNodeSelectorDouble : public TImplements<TInterfacedObject, INodeSelector> {
public:
    double startedOn = -1, chosen = 0;
    bool confirm = true;
    bool Init(const std::vector<int32_t>&, double node, bool) override {
        startedOn = node;
        return true;
    }
    bool Execute() override { return confirm; }
    double NodeID() override { return chosen; }
    std::string NodePath() override { return {}; }
    void GetNodeInfo(TKivNodeInfo&) override {}
    std::string NodeName() override { return {}; }
    void SetRootNode(double) override {}
    std::string UserTypedNodeName() override { return {}; }
    void SetHomeNode(double) override {}
};

// A tree without window gives no node picker.
class TTreeBrowserDouble : public TImplements<TInterfacedObject, ITreeBrowser> {
public:
    ComPtr<INodeSelector> selector;
    void ShowTree() override {}
    uintptr_t ActivateHandle() override { return 0; }
    ComPtr<INodeSelector> GetNodeSelector() override { return selector; }
    bool ShowNode(double, bool) override { return false; }
    void RefreshSelectedNode() override {}
    void RefreshNode(double) override {}
    bool IsTreeBrowserEnabled() override { return true; }
    void SetTreeBrowserEnabled(bool) override {}
    QWidget* GetUserEditorPanel() override { return nullptr; }
    bool IsTreeBrowserActive() override { return false; }
    void SetTreeBrowserActive(bool) override {}
    void ShowIfNotShown() override {}
};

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
