/*
 * Turns one argument of a script call into a QVariant, chosen by its type code. Scalars are
 * converted in place, while objects, dates and arrays go through helpers, the array helper calling
 * itself for nested arrays. What has no conversion raises an exception, so a caller gets no partly
 * converted array.
 */
#include "rtl/script/ScriptArguments.h"

#include <QDateTime>
#include <cmath>

#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

namespace {

constexpr const char* kCannotConvert = "Невозможно преобразовать тип данных";

QVariant DateTimeVariant(double dateTime) {
    // Whole days count from 30 December 1899 and the fraction becomes milliseconds: 2.25 gives 2
    // days and 21600000 ms, which is 1 January 1900, 06:00. Adding the milliseconds to the
    // date-time lets a fraction that rounds up to 86400000 carry into the next day.
    const double days = std::floor(dateTime);
    const qint64 ms = std::llround((dateTime - days) * 86400000.0);
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)), QTime(0, 0)).addMSecs(ms);
}

QVariant ArrayVariant(IScriptArray* array) {
    QVariantList list;
    if (!array) return list;
    const int32_t n = array->GetLength();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = array->GetType(i);
        switch (code) {
            // An empty element still takes a place, so list positions match the script's indexes.
            case jvkEmpty: list.append(QVariant()); break;
            case jvkInteger: list.append(array->GetInteger(i)); break;
            case jvkDouble: list.append(array->GetDouble(i)); break;
            case jvkString: {
                std::string s;
                array->GetString(i, s);
                list.append(QString::fromStdString(s));
                break;
            }
            case jvkObject: {
                ComPtr<IUnknown> object;
                array->GetObject(i, object.Put());
                // Stricter than for a direct argument: even a parameter provider or a field is
                // refused inside an array, and only nil passes, as Null.
                if (object) throw Exception(kCannotConvert);
                list.append(QVariant::fromValue(nullptr));
                break;
            }
            case jvkBoolean: list.append(array->GetBoolean(i) != 0); break;
            case jvkArray: {
                ComPtr<IScriptArray> inner;
                array->GetArray(i, inner.Put());
                // The inner result is a QVariant, so it is appended as one element and not spliced
                // in: [1, [2, 3]] gives a list of two.
                list.append(ArrayVariant(inner.Get()));
                break;
            }
            default: throw Exception(std::string(kCannotConvert) + ": " + std::to_string(code));
        }
    }
    return list;
}

QVariant ObjectVariant(IArguments* args, int32_t index, IControlParametersHost* host) {
    ComPtr<IUnknown> object;
    args->GetObject(index, object.Put());
    if (!object) return QVariant::fromValue(nullptr);
    // Tested before the field interface, so an object that has both is passed on as a provider and
    // its value is not read.
    if (auto provider = object.As<IControlParameterProvider>()) {
        provider->SetParametersHost(host);
        return QVariant::fromValue(provider);
    }
    if (auto field = object.As<IRuntimeField>()) {
        QVariant value;
        field->GetValue(value);
        return value;
    }
    throw Exception(kCannotConvert);
}

}  // namespace

QVariant ArgumentToVariant(IArguments* args, int32_t index, IControlParametersHost* host) {
    KIV_ASSERT(args);
    switch (args->GetType(index)) {
        case jvkEmpty: return QVariant();
        case jvkInteger: return args->GetInteger(index);
        case jvkDouble: return args->GetDouble(index);
        case jvkString: {
            std::string s;
            args->GetString(index, s);
            return QString::fromStdString(s);
        }
        case jvkObject: return ObjectVariant(args, index, host);
        case jvkBoolean: return args->GetInteger(index) != 0;
        case jvkDateTime: return DateTimeVariant(args->GetDateTime(index));
        case jvkArray: {
            ComPtr<IScriptArray> array;
            args->GetArray(index, array.Put());
            return ArrayVariant(array.Get());
        }
        default: throw Exception(kCannotConvert);
    }
}

}  // namespace kiv
