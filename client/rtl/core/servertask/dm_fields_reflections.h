// Script completion's descriptions of datamodel fields, datamodel parameters and server-task
// parameters: one provider per field data type, each listing the members of such an object.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// The members every field object has. Its flags are fixed when it is made, so a provider kept
// by one caller never changes its listing under another's request. Never freed by its count.
class TFieldReflection : public TImplements<TPersistentWithInterface, IReflectionProvider> {
public:
    TFieldReflection(bool isServerTaskParam, bool isParam) : isServerTaskParam(isServerTaskParam), isParam(isParam) {}

    void GetName(std::string& Name) override { Name = "Field"; }
    void GetFields(IReflectionConsumer* Consumer) override;

    const bool isServerTaskParam;  // the object is a parameter of a server task
    const bool isParam;            // the object is a datamodel parameter rather than a field
};

class TUnknownFieldReflection : public TFieldReflection {
public:
    TUnknownFieldReflection() : TFieldReflection(false, false) {}
    void GetName(std::string& Name) override { Name = "UnknownField"; }
};

class TIntegerFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "IntField"; }
};

class TDoubleFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "DoubleField"; }
};

class TStringFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "StringField"; }
    void GetFields(IReflectionConsumer* Consumer) override;
};

class TDateTimeFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "DateTimeField"; }
};

class TReferenceFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "ReferenceField"; }
};

class TBooleanFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "BooleanField"; }
};

class TBlobFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "BlobField"; }
    void GetFields(IReflectionConsumer* Consumer) override;
};

class TGeoFieldReflection : public TFieldReflection {
public:
    using TFieldReflection::TFieldReflection;
    void GetName(std::string& Name) override { Name = "GeoField"; }
    void GetFields(IReflectionConsumer* Consumer) override;
};

// The provider of a field (or parameter) of that data type. Each class keeps one provider per
// pair of flags for the whole process ("UnknownField", for any type not listed, one only, with
// both flags false).
ComPtr<IReflectionProvider> GetFieldReflection(int32_t dataType, bool isServerTaskParam, bool isParam);

}  // namespace kiv
