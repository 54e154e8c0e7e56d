// A strict JSON reader for the tests (RFC 8259: no trailing commas, no
// comments, no NaN, strings of valid UTF-8 with only the escapes the format
// has, nothing after the value but blanks), so that the companion's
// documents are checked the way a script's parser reads them, and their
// fields can be looked at.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qltest {

struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // String, as UTF-8
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    bool IsNull() const { return type == Type::Null; }
    // The member of that name; a null value when there is none.
    const Json& operator[](const std::string& name) const {
        static const Json none;
        for (const auto& m : members) {
            if (m.first == name) return m.second;
        }
        return none;
    }
    bool Has(const std::string& name) const {
        for (const auto& m : members) {
            if (m.first == name) return true;
        }
        return false;
    }
    std::vector<int> Ints() const {
        std::vector<int> v;
        for (const Json& j : items) v.push_back(static_cast<int>(j.number));
        return v;
    }
};

// False with the byte offset and reason in *error.
bool ParseJson(const std::string& text, Json* out, std::string* error);

}  // namespace qltest
