// A JSON text read back into a tree, strictly (RFC 8259: no comments, no
// trailing commas, nothing after the value), so a test sees what a viewer's
// parser would refuse.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrel::test {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's value, UTF-8
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool Has(const std::string& name) const { return kind == Kind::Object && members.contains(name); }
    // The member, or a null value when there is none.
    const JsonValue& operator[](const std::string& name) const;
};

// The value, or nothing when the text is not one JSON value (error says where).
std::optional<JsonValue> ParseJson(const std::string& text, std::string* error = nullptr);

}  // namespace lumbrel::test
