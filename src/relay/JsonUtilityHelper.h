// relay/JsonUtilityHelper.h — top-level JSON arrays read and written through a one-field wrapper
// object, as the room lists arrive.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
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

    // Elements that do not read as T, and so are left out of FromJson's answer: how many, and
    // why the first of them did not.
    struct LeftOut {
        std::size_t count = 0;
        std::string firstReason;
    };

    // Throws std::invalid_argument (a format error) when the text is not an array, and
    // nlohmann::json's errors when it does not parse. An element that does not fit T is left out
    // (counted in `leftOut`, when given), so one bad record does not cost the rest of the list.
    template <typename T>
    static std::vector<T> FromJson(std::string_view json, LeftOut* leftOut = nullptr) {
        if (!IsJsonArray(json)) throw std::invalid_argument("The input json string is not a Json Array");
        std::string wrapped;
        wrapped.reserve(json.size() + 10);
        wrapped.append("{\"Items\":").append(json).append("}");
        const auto object = nlohmann::json::parse(wrapped);
        JsonWrapper<T> wrapper;
        for (const auto& item : object.at("Items")) {
            try {
                wrapper.Items.push_back(item.template get<T>());
            } catch (const nlohmann::json::exception& e) {
                if (leftOut && leftOut->count++ == 0) leftOut->firstReason = e.what();
            }
        }
        return std::move(wrapper.Items);
    }

    template <typename T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
        const nlohmann::json object{{"Items", array}};
        return prettyPrint ? object.dump(4) : object.dump();
    }
};
