/*
 * Turns a flat run of tagged items into parameters with their values. Tag 1 opens a parameter and
 * the items after it belong to that one until the next tag 1, so the order of items carries the
 * meaning. For example, tags 1, 8, 9, 3 give one parameter with two values, a period and an
 * integer.
 */
#include "agent/RequestParams.h"

#include <cstring>

#include "agent/RequestBody.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kva {

std::vector<RequestParam> ReadRequestParams(std::string_view block) {
    std::vector<RequestParam> params;
    size_t values = 0;
    const RequestBody body(block);
    const auto& items = body.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        if (tag == 1) {
            if (params.size() >= kMaxParams) throw MalformedBody();
            params.push_back({RequestBody::Fixed<int32_t>(data), false, RequestParam::None, 0, {}});
            continue;
        }
        // Tested before the check for an open parameter, so such tags are skipped even ahead of
        // the first tag 1.
        if (tag > 13) continue;  // not of this form
        if (params.empty()) throw MalformedBody();
        RequestParam& p = params.back();
        ParamValue v;
        switch (tag) {
            // This continue, like those of the binding tags, goes on with the outer loop, so no
            // value is added or counted.
            case 7: p.ignored = true; continue;
            case 12:
            case 13:
                p.binding = tag == 12 ? RequestParam::Function : RequestParam::Constant;
                p.bindArg = RequestBody::Fixed<int32_t>(data);
                continue;
            case 2:
                // A null value; alone after tag 1 it says there are no values, which compares
                // the same way (IS NULL).
                if (!data.empty()) throw MalformedBody();
                break;
            case 3:
                v.kind = ParamValue::Integer;
                v.integer = RequestBody::Fixed<int32_t>(data);
                break;
            case 4:
            case 5:
                v.kind = ParamValue::Real;
                v.real = RequestBody::Fixed<double>(data);
                break;
            case 6:
                v.kind = ParamValue::Text;
                v.text = kivnet::Utf8FromCompactText(data);
                break;
            case 8:
                if (i + 1 >= items.size() || items[i + 1].first != 9) throw MalformedBody();
                v.kind = ParamValue::Period;
                v.real = RequestBody::Fixed<double>(data);
                // Steps over the tag 9 item as well; otherwise the loop would meet it next and
                // refuse it as an end without a start.
                v.end = RequestBody::Fixed<double>(items[++i].second);
                break;
            case 9: throw MalformedBody();  // an end without its start
            case 10:
                v.kind = ParamValue::Bytes;
                v.text = data;
                break;
            case 11: {
                // UTF-16 units take two bytes: 6 bytes make 3 units, 5 bytes are refused.
                if (data.size() % 2 != 0) throw MalformedBody();
                std::u16string units(data.size() / 2, u'\0');
                if (!units.empty()) std::memcpy(units.data(), data.data(), data.size());
                v.kind = ParamValue::Text;
                v.text = kiv::platform::Utf16ToUtf8(units);
                break;
            }
            default: continue;
        }
        // Counts across the whole block, not per parameter, and a period counts once; value 10000
        // is taken and the next one throws.
        if (++values > kMaxParamValues) throw MalformedBody();
        p.values.push_back(std::move(v));
    }
    return params;
}

const RequestParam* FindParam(const std::vector<RequestParam>& params, int32_t id) {
    const RequestParam* found = nullptr;
    for (const RequestParam& p : params) {
        // Repeated ids stay separate entries in the list. The pointer returned is valid only while
        // the caller's vector is alive and unchanged.
        if (p.id == id) found = &p;  // the last one wins, as the client's own list would
    }
    return found;
}

}  // namespace kva
