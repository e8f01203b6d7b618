// The styles of a library: nodes with inheritable properties (a property left unset takes the
// value of the style above, up to the root), text and paragraph styles with the groups the
// inspector shows of them, and the root, which is the library node's content: loaded from and
// saved to the node through the kernel's session.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/style/dd_doc_style_base_nodes.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/kernel/core_intf.h"

namespace pagora::style {

class TAbstractStyleNode : public TAbstractNode {
    Q_OBJECT
public:
    // The node's own value; monostate when unset.
    virtual TPropValue GetProp(int32_t id) const = 0;
    virtual void SetProp(int32_t id, const TPropValue& value) = 0;

    // The own value, else the style above's, ending at the root.
    virtual TPropValue Inherited(int32_t id) const;
    void GetTranslations(kiv::TTranslationArray& translations) override;

    // The inspector's views of one property.
    TBoolean GetBoolean(int32_t id) const;
    void SetBoolean(int32_t id, TBoolean value);
    rt::TColor GetColor(int32_t id) const;
    void SetColor(int32_t id, rt::TColor value);
    // A number as text; empty when unset. Setting trims; empty unsets; other text than an integer
    // raises "Значение должно быть числом" and keeps the value.
    std::string GetNumber(int32_t id) const;
    void SetNumber(int32_t id, const std::string& text);
    // The same as the inspector's text.
    QString NumberText(int32_t id) const { return QString::fromStdString(GetNumber(id)); }
    void SetNumberText(int32_t id, const QString& text) { SetNumber(id, text.toStdString()); }

protected:
    // The style node above, nil at the root.
    const TAbstractStyleNode* StyleParent() const;
};

class TStyleNode : public TAbstractStyleNode {
    Q_OBJECT
public:
    TPropValue GetProp(int32_t id) const override;
    void SetProp(int32_t id, const TPropValue& value) override;
    const std::vector<TProp>& Props() const { return f_Props; }

protected:
    std::vector<TProp> f_Props;
};

// A group of a style's properties shown as a sub-object in the inspector; its values are the owner's.
class TStyleGroup : public TAbstractStyleNode {
    Q_OBJECT
public:
    explicit TStyleGroup(TStyleNode& owner) : owner_(owner) {}

    TPropValue GetProp(int32_t id) const override { return owner_.GetProp(id); }
    void SetProp(int32_t id, const TPropValue& value) override { owner_.SetProp(id, value); }
    TPropValue Inherited(int32_t id) const override { return owner_.Inherited(id); }
    std::string Text() const override { return {}; }
    int32_t NodeType() const override { return owner_.NodeType(); }
    std::string TypeName() const override { return {}; }
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    TStyleNode& owner_;
};

class TFontStyle : public TStyleGroup {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignFontName FontName READ DesignFontName WRITE SetDesignFontName)
    Q_PROPERTY(kiv::TDesignFontSize FontSize READ DesignFontSize WRITE SetDesignFontSize)
    Q_PROPERTY(pagora::style::TBoolean Bold READ Bold WRITE SetBold)
    Q_PROPERTY(pagora::style::TBoolean Italic READ Italic WRITE SetItalic)
    Q_PROPERTY(pagora::style::TBoolean Underline READ Underline WRITE SetUnderline)
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
public:
    using TStyleGroup::TStyleGroup;

    std::string FontName() const;
    // Trimmed; empty unsets.
    void SetFontName(const std::string& name);
    std::string FontSize() const { return GetNumber(prop::FontSize); }
    void SetFontSize(const std::string& size) { SetNumber(prop::FontSize, size); }
    // The inspector's typed views: an empty name and size 0 are unset.
    kiv::TDesignFontName DesignFontName() const { return {FontName()}; }
    void SetDesignFontName(const kiv::TDesignFontName& name) { SetFontName(name.value); }
    kiv::TDesignFontSize DesignFontSize() const;
    void SetDesignFontSize(kiv::TDesignFontSize size);
    TBoolean Bold() const { return GetBoolean(prop::Bold); }
    void SetBold(TBoolean v) { SetBoolean(prop::Bold, v); }
    TBoolean Italic() const { return GetBoolean(prop::Italic); }
    void SetItalic(TBoolean v) { SetBoolean(prop::Italic, v); }
    TBoolean Underline() const { return GetBoolean(prop::Underline); }
    void SetUnderline(TBoolean v) { SetBoolean(prop::Underline, v); }
    rt::TColor Color() const { return GetColor(prop::Color); }
    void SetColor(rt::TColor c) { TAbstractStyleNode::SetColor(prop::Color, c); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
};

class TMarginStyle : public TStyleGroup {
    Q_OBJECT
    Q_PROPERTY(QString First READ FirstText WRITE SetFirstText)
    Q_PROPERTY(QString Left READ LeftText WRITE SetLeftText)
    Q_PROPERTY(QString Right READ RightText WRITE SetRightText)
    Q_PROPERTY(QString Top READ TopText WRITE SetTopText)
    Q_PROPERTY(QString Bottom READ BottomText WRITE SetBottomText)
public:
    using TStyleGroup::TStyleGroup;

    std::string First() const { return GetNumber(prop::First); }
    void SetFirst(const std::string& v) { SetNumber(prop::First, v); }
    std::string Left() const { return GetNumber(prop::Left); }
    void SetLeft(const std::string& v) { SetNumber(prop::Left, v); }
    std::string Right() const { return GetNumber(prop::Right); }
    void SetRight(const std::string& v) { SetNumber(prop::Right, v); }
    std::string Top() const { return GetNumber(prop::Top); }
    void SetTop(const std::string& v) { SetNumber(prop::Top, v); }
    std::string Bottom() const { return GetNumber(prop::Bottom); }
    void SetBottom(const std::string& v) { SetNumber(prop::Bottom, v); }
    QString FirstText() const { return NumberText(prop::First); }
    void SetFirstText(const QString& v) { SetNumberText(prop::First, v); }
    QString LeftText() const { return NumberText(prop::Left); }
    void SetLeftText(const QString& v) { SetNumberText(prop::Left, v); }
    QString RightText() const { return NumberText(prop::Right); }
    void SetRightText(const QString& v) { SetNumberText(prop::Right, v); }
    QString TopText() const { return NumberText(prop::Top); }
    void SetTopText(const QString& v) { SetNumberText(prop::Top, v); }
    QString BottomText() const { return NumberText(prop::Bottom); }
    void SetBottomText(const QString& v) { SetNumberText(prop::Bottom, v); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
};

// A text style.
class TFontStyleNode : public kiv::TImplements<TStyleNode, kiv::IDescribable>, public IFontStyleProvider {
    Q_OBJECT
    Q_PROPERTY(QObject* Font READ FontObject)
    Q_PROPERTY(pagora::style::TBoolean Jump READ Jump WRITE SetJump)
    Q_PROPERTY(uint BgColor READ BgColor WRITE SetBgColor)
public:
    TFontStyleNode();

    std::string GetDescription() override { return Description(); }
    void SetDescription(const std::string& text) override { TAbstractNode::SetDescription(text); }

    TFontStyle& Font() { return f_Font; }
    QObject* FontObject() { return &f_Font; }
    TBoolean Jump() const { return GetBoolean(prop::Jump); }
    void SetJump(TBoolean v) { SetBoolean(prop::Jump, v); }
    rt::TColor BgColor() const { return GetColor(prop::BgColor); }
    void SetBgColor(rt::TColor c) { SetColor(prop::BgColor, c); }

    int32_t NodeType() const override { return kFontStyleType; }
    std::string TypeName() const override { return "шрифт"; }
    void ReadProperty(kiv::TTaggedReader& reader) override;
    void WriteProperties(kiv::TTaggedWriter& writer) override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    QObject* GetPropObject(const std::string& propName) override;
    void FillFontStyle(rt::TFontInfo& style) override;

protected:
    TFontStyle f_Font{*this};
};

// A paragraph style.
class TParaStyleNode : public TFontStyleNode, public IParaStyleProvider {
    Q_OBJECT
    Q_PROPERTY(pagora::style::THAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(QObject* Margins READ MarginsObject)
public:
    TParaStyleNode();

    TMarginStyle& Margins() { return f_Margin; }
    QObject* MarginsObject() { return &f_Margin; }
    THAlign Align() const;
    void SetAlign(THAlign align);

    int32_t NodeType() const override { return kParaStyleType; }
    std::string TypeName() const override { return "параграф"; }
    void ReadProperty(kiv::TTaggedReader& reader) override;
    void WriteProperties(kiv::TTaggedWriter& writer) override;
    std::vector<int32_t> AvailableChildTypes() const override { return {kFontStyleType}; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string& propName) override;
    void FillParaStyle(rt::TParaInfo& style) override;

protected:
    TMarginStyle f_Margin{*this};
};

// TRichView alignment codes on disk and THAlign.
THAlign AlignOfCode(int32_t code);
int32_t CodeOfAlign(THAlign align);

// The library: the root of its tree and the content of its node.
class TRootNode : public TStyleNode, public IParaStyleProvider, public IFontStyleProvider {
    Q_OBJECT
    Q_PROPERTY(double NodeID READ NodeID)
    Q_PROPERTY(kiv::TFont Font READ Font WRITE SetFont)
    Q_PROPERTY(int Align READ Align WRITE SetAlign)
    Q_PROPERTY(QString FirstMargin READ FirstMarginText WRITE SetFirstMarginText)
    Q_PROPERTY(uint BgColor READ BgColor WRITE SetBgColor)
public:
    // An empty library of the node, not read from it (bytes are read with LoadFromBytes).
    explicit TRootNode(double nodeId = 0);
    // The library of the node: its information and content through the kernel ("metabase" and the
    // session's node storage); a failure raises with the server's error.
    TRootNode(kiv::IKivoraKernel* kernel, double nodeId);

    double NodeID() const { return f_NodeInfo.NodeID; }
    const kiv::TKivNodeInfo& NodeInfo() const { return f_NodeInfo; }
    const kiv::TFont& Font() const { return f_Font; }
    void SetFont(const kiv::TFont& font);
    int32_t Align() const;  // TRVAlignment
    void SetAlign(int32_t align);
    std::string FirstMargin() const { return GetNumber(prop::First); }
    void SetFirstMargin(const std::string& v) { SetNumber(prop::First, v); }
    QString FirstMarginText() const { return NumberText(prop::First); }
    void SetFirstMarginText(const QString& v) { SetNumberText(prop::First, v); }
    rt::TColor BgColor() const { return GetColor(prop::BgColor); }
    void SetBgColor(rt::TColor c) { SetColor(prop::BgColor, c); }
    bool Modified() const { return f_Modified; }
    int64_t ContentStamp() const { return _contentStamp; }
    std::function<void()> OnChanged;
    // Editing allowed (the designer sets it while it holds the node's lock).
    bool CanModify = false;

    // Replaces the tree by the root's record in the bytes; raises for malformed data and keeps
    // nothing of it then.
    void LoadFromBytes(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> SaveToBytes();
    // Writes the content to the node; a refusal raises with the server's error and keeps Modified.
    void SaveToNode();

    int32_t NodeType() const override { return kRootNodeType; }
    std::string TypeName() const override { return "TRootNode"; }
    TPropValue Inherited(int32_t id) const override;
    void ReadProperty(kiv::TTaggedReader& reader) override;
    void WriteProperties(kiv::TTaggedWriter& writer) override;
    std::vector<int32_t> AvailableChildTypes() const override { return {kParaStyleType}; }
    bool ReadOnly() const override { return !CanModify; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    void SetModified() override;
    std::unique_ptr<TAbstractNode> NewNode(int32_t type) const override;
    void FillFontStyle(rt::TFontInfo& style) override;
    void FillParaStyle(rt::TParaInfo& style) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    bool f_Modified = false;
    kiv::TKivNodeInfo f_NodeInfo;
    kiv::TFont f_Font;
    int64_t _contentStamp = 0;
};

}  // namespace pagora::style
