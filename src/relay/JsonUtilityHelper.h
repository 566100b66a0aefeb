// relay/JsonUtilityHelper.h — top-level JSON arrays read and written through a one-field wrapper
// object, as the room lists arrive.
#pragma once
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class JsonUtilityHelper {
public:
    // The record a top-level array is read into: {"Items": [...]}.
    template <typename T>
    struct JsonWrapper {
        std::vector<T> Items;
    };

    // Exactly "[" first and "]" last: white space around the brackets is not skipped.
    static bool IsJsonArray(std::string_view json) {
        return !json.empty() && json.front() == '[' && json.back() == ']';
    }

    // Throws std::invalid_argument (a format error) when the text is not an array, and
    // nlohmann::json's errors when it does not parse or an element does not fit T.
    template <typename T>
    static std::vector<T> FromJson(std::string_view json) {
        if (!IsJsonArray(json)) throw std::invalid_argument("The input json string is not a Json Array");
        std::string wrapped;
        wrapped.reserve(json.size() + 10);
        wrapped.append("{\"Items\":").append(json).append("}");
        const auto object = nlohmann::json::parse(wrapped);
        JsonWrapper<T> wrapper;
        for (const auto& item : object.at("Items")) wrapper.Items.push_back(item.template get<T>());
        return std::move(wrapper.Items);
    }

    template <typename T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
        const nlohmann::json object{{"Items", array}};
        return prettyPrint ? object.dump(4) : object.dump();
    }
};
