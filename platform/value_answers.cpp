#include "platform/value_answers.h"

#include <cstring>

#include "base/error_codes.h"
#include "platform/registry.h"

namespace ql {

long AnswerQueryValue(std::uint32_t valueType, const std::vector<std::uint8_t>& bytes,
                      std::uint32_t* type, void* data, std::uint32_t* size) {
    if (type) *type = valueType;
    const auto need = static_cast<std::uint32_t>(bytes.size());
    if (!size) return data ? kErrorInvalidParameter : kErrorSuccess;
    if (!data) {
        *size = need;
        return kErrorSuccess;
    }
    if (*size < need) {
        *size = need;
        return kErrorMoreData;
    }
    if (need) std::memcpy(data, bytes.data(), need);
    *size = need;
    return kErrorSuccess;
}

long AnswerEnumValue(const std::string& valueName, std::uint32_t valueType,
                     const std::vector<std::uint8_t>& bytes, char* name, std::uint32_t* nameSize,
                     std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    if (!nameSize || *nameSize < valueName.size() + 1) return kErrorMoreData;
    const auto need = static_cast<std::uint32_t>(bytes.size());
    if (data && (!dataSize || *dataSize < need)) {
        if (dataSize) *dataSize = need;
        return kErrorMoreData;
    }
    std::memcpy(name, valueName.c_str(), valueName.size() + 1);
    *nameSize = static_cast<std::uint32_t>(valueName.size());
    if (type) *type = valueType;
    if (data && need) std::memcpy(data, bytes.data(), need);
    if (dataSize) *dataSize = need;
    return kErrorSuccess;
}

}  // namespace ql
