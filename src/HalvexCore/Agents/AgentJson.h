#pragma once

// Lenient reading of the JSON that coding agents write: a key counts only when
// its value has the expected type.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace halvex::AgentJson {

// The string under `key` of an object, or null.
inline const std::string* text(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return &it->get_ref<const std::string&>();
}

inline std::optional<QString> qtext(const nlohmann::json& object, std::string_view key)
{
    if (const std::string* value = text(object, key))
        return QString::fromStdString(*value);
    return std::nullopt;
}

// The object under `key` of an object, or null.
inline const nlohmann::json* object(const nlohmann::json& parent, std::string_view key)
{
    if (!parent.is_object())
        return nullptr;
    const auto it = parent.find(key);
    if (it == parent.end() || !it->is_object())
        return nullptr;
    return &*it;
}

inline bool isListOfObjects(const nlohmann::json& value)
{
    if (!value.is_array())
        return false;
    for (const auto& element : value) {
        if (!element.is_object())
            return false;
    }
    return true;
}

// The array under `key` when every element is an object, or null.
inline const nlohmann::json* listOfObjects(const nlohmann::json& parent, std::string_view key)
{
    if (!parent.is_object())
        return nullptr;
    const auto it = parent.find(key);
    if (it == parent.end() || !isListOfObjects(*it))
        return nullptr;
    return &*it;
}

} // namespace halvex::AgentJson
