#include "rtl/gui/find/FindInObj.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

namespace {

constexpr uint32_t kHiddenProperty = 1;
constexpr TBinTag kTagHistoryText = 1;

template <class T>
bool ParseInteger(const std::string& text, T& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [p, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && p == end;
}

bool IsTextKind(TTypeKind kind) {
    return kind == tkString || kind == tkLString || kind == tkWString || kind == tkUString || kind == tkChar ||
           kind == tkWChar;
}

}  // namespace

std::string FindObjectProp(QObject* obj, const std::string& text, int32_t& index) {
    if (!obj) return {};
    int32_t asInt = 0;
    int64_t asInt64 = 0;
    const bool isInt = ParseInteger(text, asInt);
    const bool isInt64 = isInt ? (asInt64 = asInt, true) : ParseInteger(text, asInt64);
    bool isFloat = false;
    const double asFloat = QLocale().toDouble(QString::fromStdString(text).trimmed(), &isFloat);
    const QString needle = QString::fromStdString(text);
    ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(obj);

    TPropList props = GetPropList(obj);
    SortPropList(props);
    for (int32_t i = std::max<int32_t>(index, 0); i < static_cast<int32_t>(props.size()); ++i) {
        const TPropInfo& info = props[static_cast<size_t>(i)];
        const bool fits = IsTextKind(info.Kind) || (info.Kind == tkInteger && isInt) ||
                          (info.Kind == tkInt64 && isInt64) || (info.Kind == tkFloat && isFloat);
        if (!fits) continue;
        const std::string name = info.Name();
        if (inspectable) {
            TPropOptions options;
            inspectable->GetPropOptions(name, options);
            if (options.flags & kHiddenProperty) continue;
        }
        bool match = false;
        switch (info.Kind) {
            case tkInteger: match = GetOrdProp(obj, info) == asInt; break;
            case tkInt64: match = GetInt64Prop(obj, name) == asInt64; break;
            case tkFloat: match = GetFloatProp(obj, info) == asFloat; break;
            default: match = QString::fromStdString(GetStrProp(obj, info)).contains(needle, Qt::CaseInsensitive);
        }
        if (match) {
            index = i;
            return name;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// TFindDialog

TFindDialog::TFindDialog(QWidget* owner, ComPtr<IDialogConfiguration> config)
    : QDialog(owner), config_(std::move(config)) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Поиск"));
    setWindowFlags(windowFlags() &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    TopPanel = new QWidget(this);
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Искать:"), TopPanel);
    FindCombo = new QComboBox(TopPanel);
    FindCombo->setObjectName(QStringLiteral("FindCombo"));
    FindCombo->setEditable(true);
    FindCombo->setInsertPolicy(QComboBox::NoInsert);
    FindCombo->setMaxVisibleItems(16);
    Label1->setBuddy(FindCombo);
    top->addWidget(Label1);
    top->addWidget(FindCombo, 1);
    column->addWidget(TopPanel);
    column->addStretch(1);
    BottomPanel = new QWidget(this);
    auto* bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    FindBeginButton = new QPushButton(QStringLiteral("Найти с начала"), BottomPanel);
    FindNextButton = new QPushButton(QStringLiteral("Найти далее"), BottomPanel);
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), BottomPanel);
    for (QPushButton* b : {FindBeginButton, FindNextButton, CloseButton}) {
        b->setMinimumSize(75, 25);
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    FindNextButton->setDefault(true);
    column->addWidget(BottomPanel);

    acFindNext = new QAction(QStringLiteral("Найти далее"), this);
    acFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    acFindNext->setShortcutContext(Qt::WindowShortcut);
    addAction(acFindNext);
    connect(acFindNext, &QAction::triggered, this, [this] { FindNext(false); });
    connect(FindNextButton, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(FindBeginButton, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(FindCombo, FindBeginButton);
    setTabOrder(FindBeginButton, FindNextButton);
    setTabOrder(FindNextButton, CloseButton);
    resize(QSize(381, 88).expandedTo(minimumSizeHint()));
}

void TFindDialog::Init(IObjectPropertyFinder* finder) {
    KIV_ASSERT_MSG(finder, "the find dialog needs a finder");
    f_Finder = ComPtr<IObjectPropertyFinder>(finder);
    FindCombo->clear();
    if (!config_) return;
    std::vector<uint8_t> data;
    config_->GetDialogMetrics(this, data, 0);
    QStringList items;
    try {
        TMemoryTaggedReader reader(data.data(), data.size());
        while (TBinTag tag = reader.NextTag())
            if (tag == kTagHistoryText) items << QString::fromStdString(AnsiToString(reader.GetAnsi()));
    } catch (const TaggedReaderException&) {
        // A damaged history keeps what could be read.
    }
    std::sort(items.begin(), items.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    FindCombo->addItems(items);
    FindCombo->setCurrentIndex(-1);
}

void TFindDialog::FindNext(bool fromStart) {
    const QString text = FindCombo->currentText();
    if (!f_Finder || text.isEmpty()) return;
    if (FindCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // The list stays sorted.
        int at = 0;
        while (at < FindCombo->count() && QString::localeAwareCompare(FindCombo->itemText(at), text) < 0) ++at;
        FindCombo->insertItem(at, text);
        FindCombo->setCurrentIndex(at);
    }
    if (!f_Finder->Find(text.toStdString(), fromStart))
        AppUi::Alert(QStringLiteral("\"") + text + QStringLiteral("\" не найдено."));
}

void TFindDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FindCombo->setFocus();
}

void TFindDialog::done(int result) {
    if (config_) {
        TMemoryTaggedWriter writer;
        for (int i = 0; i < FindCombo->count(); ++i)
            writer.PutAnsi(kTagHistoryText, std::string_view(StringToAnsi(FindCombo->itemText(i).toStdString())));
        config_->SetDialogMetrics(this, writer.ToByteArray(), 0);
    }
    QDialog::done(result);
}

}  // namespace kiv
