// The contracts through which the web-form designer, its control factories and the web controls
// talk to each other, and the enumerations they share. Their implementers live in the designer and
// control modules; the operations the runtime library calls are named, the others hold their slots
// so that every interface keeps its number of operations.
#pragma once

#include <cstdint>

#include "rtl/intf/ComBase.h"

namespace kiv {

class TWebSelection;

enum TReportRowType : uint8_t { rrtData, rrtHeader };
enum TWebCaptionPosition : uint8_t { wcpLeft, wcpTop, wcpRight, wcpBottom };
enum TWebOutputDocument : uint8_t { wodAsyncForm, wodHTML, wodXLSX, wodDOCX, wodTXT, wodPDF, wodODT, wodODS };
enum TDesignWebOutputDocument : uint8_t { dwodDefault, dwodAsyncForm, dwodHTML, dwodXLSX, dwodDOCX, dwodTXT, dwodPDF };
enum TWebExpressionDesignKind : uint8_t { wedkValue };
enum TWebReportOutputRegion : uint8_t { wrorReport, wrorHeader, wrorFooter };
enum TWebReportOutputRegionPage : uint8_t { wrorpAllPages, wrorpFirstPage, wrorpOtherPages };
// The direction in which a container arranges its controls.
enum TWebArrangeDirection : uint8_t { wadHorizontal, wadVertical };

class IDesignWebLoader;

class IWebExprDatasourceProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{8158A95F-EDD2-4745-AF47-166DC032C769}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}

protected:
    ~IWebExprDatasourceProvider() = default;
};
class IWebExprDatasourceItemProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E3F495BD-3F1E-423B-A84B-F4C2A524472F}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}

protected:
    ~IWebExprDatasourceItemProvider() = default;
};
// The web-form designer.
class IWebDesigner : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{452E3025-161F-41C5-B662-2B3E8DCA0959}");
    // 1. The designer's selection, asked of a control's owner when painting.
    virtual TWebSelection* DesignerSelection() = 0;
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}

protected:
    ~IWebDesigner() = default;
};
class IWebControlFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F181019A-F29B-4305-B2E4-2BF22619BA92}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}

protected:
    ~IWebControlFactory() = default;
};
class IWebControlProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F0721406-8F88-4D0C-A149-FE466646D050}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}

protected:
    ~IWebControlProvider() = default;
};
// The host of the web-form designer.
class IWebDesignerHost : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{059AA6D6-8CED-4466-BC91-25509913FFFF}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    virtual void Reserved7() noexcept {}
    virtual void Reserved8() noexcept {}
    // 9. Called after a control is deleted.
    virtual void AfterDelete() = 0;

protected:
    ~IWebDesignerHost() = default;
};
class IWebControlNotifier : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7EFA9A43-95C7-471B-B3AA-6B21848038E6}");
    // 1. Called on the paste acceptor before the first pasted control.
    virtual void BeforePaste() = 0;
    virtual void Reserved2() noexcept {}

protected:
    ~IWebControlNotifier() = default;
};
// Handed to pasted controls.
class IDesignWebLoader : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D6755F18-504F-4909-9658-E9EEB388E1B9}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}

protected:
    ~IDesignWebLoader() = default;
};
class IDesignWebControl : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EDAC33CD-09CC-44A4-9828-F9B9F9357DAF}");
    // 1. Called on a pasted control.
    virtual void AttachLoader(IDesignWebLoader* loader) = 0;

protected:
    ~IDesignWebControl() = default;
};
class IWebCustomDelete : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{50DDA4B6-7501-4994-B41D-BB71D2753991}");
    virtual void Reserved1() noexcept {}

protected:
    ~IWebCustomDelete() = default;
};
class IWebDatasourceAcceptor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FA2078C0-F08D-4FB4-9C5D-439693D837AA}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}

protected:
    ~IWebDatasourceAcceptor() = default;
};
class IWebDatasourceHolder : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{565BD77C-8F6C-453D-892E-0F5A90692BAA}");
    virtual void Reserved1() noexcept {}

protected:
    ~IWebDatasourceHolder() = default;
};
class IWebArrangement : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FFFF9650-64CF-4389-88B2-3F23EF4B293A}");
    virtual void Reserved1() noexcept {}
    // 2. The direction in which the container arranges its controls.
    virtual TWebArrangeDirection GetArrangeDirection() = 0;

protected:
    ~IWebArrangement() = default;
};
class IWebIndentable : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E720ACB7-1B4B-4B06-A5AF-4EB559E26903}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}

protected:
    ~IWebIndentable() = default;
};

}  // namespace kiv
