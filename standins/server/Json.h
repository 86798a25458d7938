// A small JSON value with a parser and an encoder, enough for the driver
// protocol of the stand-in controls (one object per line, UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Holds fields for the different kinds of value side by side; m_type says which one counts, and
// the others stay at their defaults. Copying a value copies everything nested in it.
class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool value) : m_type(Type::Bool), m_bool(value) {}
    Json(int value) : m_type(Type::Number), m_number(value) {}
    Json(long value) : m_type(Type::Number), m_number(double(value)) {}
    // Numbers are kept as double, so integers beyond 2^53 can lose their low digits.
    Json(long long value) : m_type(Type::Number), m_number(double(value)) {}
    Json(unsigned value) : m_type(Type::Number), m_number(value) {}
    Json(unsigned long value) : m_type(Type::Number), m_number(double(value)) {}
    Json(unsigned long long value) : m_type(Type::Number), m_number(double(value)) {}
    Json(double value) : m_type(Type::Number), m_number(value) {}
    // Without this overload a string literal would convert to bool and become true. A null pointer
    // gives an empty string, not a JSON null, so callers that want null test the pointer first.
    Json(const char* text) : m_type(Type::String), m_string(text ? text : "") {}
    Json(std::string text) : m_type(Type::String), m_string(std::move(text)) {}

    static Json MakeArray();
    static Json MakeObject();

    Type type() const { return m_type; }
    bool IsNull() const { return m_type == Type::Null; }
    bool IsBool() const { return m_type == Type::Bool; }
    bool IsNumber() const { return m_type == Type::Number; }
    bool IsString() const { return m_type == Type::String; }
    bool IsArray() const { return m_type == Type::Array; }
    bool IsObject() const { return m_type == Type::Object; }

    // These accessors do not check the type: AsNumber on a string gives 0, and Items on an object
    // gives an empty vector. Test the type first where the difference matters.
    bool AsBool() const { return m_bool; }
    double AsNumber() const { return m_number; }
    const std::string& AsString() const { return m_string; }
    const std::vector<Json>& Items() const { return m_items; }
    const std::vector<std::pair<std::string, Json>>& Members() const { return m_members; }

    // Arrays.
    Json& Push(Json value);
    // Gives 0 for null, bool, number and string, whose m_members is empty.
    size_t Size() const { return m_type == Type::Array ? m_items.size() : m_members.size(); }

    // Objects: Set replaces an existing member of the same name.
    Json& Set(const std::string& key, Json value);
    const Json* Find(const std::string& key) const;
    bool Has(const std::string& key) const { return Find(key) != nullptr; }

    // Typed lookups with a fallback for a missing member or another type.
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    double GetNumber(const std::string& key, double fallback = 0) const;
    bool GetBool(const std::string& key, bool fallback = false) const;

    std::string Dump() const;
    static bool Parse(const std::string& text, Json& out, std::string& error);

private:
    void DumpTo(std::string& out) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<Json> m_items;
    // A vector of pairs keeps the order in which names were first set, which is the order DumpTo
    // writes; Find scans it from the front.
    std::vector<std::pair<std::string, Json>> m_members;
};
