// Server-script components and their data sources, fields, parameters and containers. Declarations
// only: the code that implements an interface declares its operations in slot order (the comment
// gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"

class QObject;

namespace kiv {

class ISSDatasource;
class ISSField;
class ISSParametersDatasourceFactory;
class ISSParametersHolder;
class ISSComponentContainer;
class ISSComponentContainerHolder;
class ISSDatasourceKeySet;
class ISSDatasourceKeySetFactory;
class ISSDesigneHost;
class ISSComponent;
class ISSLastPropValue;
class ISSParameterComponent;

struct TSSDatasourceInfo {
    int32_t id = 0;
    double nodeId = 0;
    double filterId = 0;
    std::string caption;
    std::string scriptName;
    int32_t imageIndex = 0;
};
struct TSSFieldInfo {
    int32_t id = 0;
    int32_t dataType = 0;
    double table_id = 0;
    std::string caption;
    std::string scriptName;
    double refTable = 0;
    bool isExtra = false;
    int32_t format = 0;
};
struct TSSFieldPathInfo {
    int32_t dataType = 0;
    std::string caption;
    std::string fullCaption;
    int32_t format = 0;
    int32_t imageIndex = 0;
    double editTableId = 0;
    int32_t baseImageIndex = 0;
};
// Field numbers from a data source down to a field.
class TSSFieldPath {
public:
    virtual ~TSSFieldPath() = default;
    std::vector<int32_t> path;
};
// A data source of a server-script design (7 operations; the first four declared so far).
class ISSDatasource : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5C0063EE-5E60-4693-96F1-8AC977A99D28}");
    virtual int32_t GetID() noexcept = 0;
    // The component (a QObject).
    virtual QObject* GetComponent() noexcept = 0;
    virtual void GetInfo(TSSDatasourceInfo& info) noexcept = 0;
    // The data source's field of that id; false, the record untouched, when it has none.
    virtual bool GetFieldInfo(int32_t fieldId, TSSFieldInfo& info) noexcept = 0;

protected:
    ~ISSDatasource() = default;
};
// Marks a published field of a server-script design object: its identifier, caption and data type.
struct SSDesignField {
    int32_t id = 0;
    std::string caption;
    int32_t dataType = 0;
};
KIV_INTERFACE(ISSField, IUnknown, "{9CB5CF3F-1F28-4EAE-8E50-FCEC33D01187}");                        // 5
KIV_INTERFACE(ISSParametersDatasourceFactory, IUnknown, "{FDB34F14-9253-4357-B2D8-CB0E5ED6C6F4}");  // 1
KIV_INTERFACE(ISSParametersHolder, IUnknown, "{7CFA33ED-3702-4518-9147-B9210FF0EABF}");             // 1
// The component container of a task (2 own operations; the second declared by its implementers).
class ISSComponentContainer : public IDesignComponentContainer {
public:
    static constexpr GUID IID = MakeGuid("{F67C334D-90FC-4AE6-AE4E-284AA48F1A43}");
    // The component of that number as the interface iid (one reference in out); false, out nil,
    // when there is none or it lacks the interface.
    virtual bool GetComponentByID(int32_t id, const GUID& iid, void** out) = 0;

protected:
    ~ISSComponentContainer() = default;
};
KIV_INTERFACE(ISSComponentContainerHolder, IUnknown, "{07AA66C6-7F6D-416D-9801-F4F5177AD6CB}");  // 1
KIV_INTERFACE(ISSDatasourceKeySet, IUnknown, "{FA3B3AE0-A579-432F-A73E-3790738C830C}");          // 5
KIV_INTERFACE(ISSDatasourceKeySetFactory, IUnknown, "{5E46209C-C437-4E97-9096-3B7C8E7282CE}");   // 2
KIV_INTERFACE(ISSDesigneHost, IUnknown, "{A7D6A246-5BCD-48F8-BF04-458E571C9543}");               // 1
enum TSSComponentSpace : int32_t { sscsServerSide, sscsClientSide, sscsWebClientSide };
// A component of a server task, placed in a component container.
class ISSComponent : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2FB8CC29-3C9E-4FC3-A23E-D556D4DAFADA}");
    virtual void SetComponentParent(QObject* parent) = 0;
    virtual QObject* GetComponentParent() = 0;
    virtual void SetDefaults() = 0;
    virtual void LoadPersistentComponent(const TCreationEnv& env) = 0;
    virtual void SetComponentSpace(TSSComponentSpace sscs) = 0;
    virtual int32_t GetID() = 0;
    virtual int32_t GetComponentTypeID() = 0;
    virtual void EqualizeID() = 0;

protected:
    ~ISSComponent() = default;
};
KIV_INTERFACE(ISSLastPropValue, IUnknown, "{427C620D-C53D-4685-A98E-8CAA18E5EDDC}");       // 6
KIV_INTERFACE(ISSParameterComponent, IUnknown, "{1FF4D4C4-7F99-4EC9-98C4-879C7D483069}");  // 3

}  // namespace kiv
