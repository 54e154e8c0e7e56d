// How the registry hands a value back to a caller's buffers. The in-memory
// registry and the dry run both answer reads of values they hold themselves;
// one copy of the rules keeps their answers the system's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// RegQueryValueEx for one value: no size with a buffer is a bad parameter;
// no buffer asks for the size; a buffer too small gets ERROR_MORE_DATA and
// the size it needs.
long AnswerQueryValue(std::uint32_t valueType, const std::vector<std::uint8_t>& bytes,
                      std::uint32_t* type, void* data, std::uint32_t* size);

// RegEnumValue for one value: the name needs room for its terminating zero;
// data is measured and copied as by AnswerQueryValue, except that a missing
// data size with no buffer is no fault.
long AnswerEnumValue(const std::string& valueName, std::uint32_t valueType,
                     const std::vector<std::uint8_t>& bytes, char* name, std::uint32_t* nameSize,
                     std::uint32_t* type, void* data, std::uint32_t* dataSize);

}  // namespace ql
