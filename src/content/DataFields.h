// content/DataFields.h — typed reads of one JSON object of a data file, each fault naming the
// file and the field's path.
#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

class DataFields {
public:
    // Reads and parses one file of the folder; a missing file or bad JSON names the file.
    static nlohmann::json ReadFile(const std::filesystem::path& folder, const std::string& file);

    // `path` is where the object sits in the file ("" for the top); it must be an object. The reader
    // points into the parsed document, which must outlive it.
    DataFields(const nlohmann::json& object, std::string file, std::string path);

    // Every field is required and must have the JSON type its reader names.
    bool Bool(std::string_view field) const;
    int32_t Int(std::string_view field) const;
    float Float(std::string_view field) const;
    float Positive(std::string_view field) const;  // above 0
    int32_t IntAtLeast(std::string_view field, int32_t min) const;
    std::string String(std::string_view field) const;  // may be empty
    std::string Text(std::string_view field) const;    // a string with something in it
    Vector2 Vec2(std::string_view field) const;
    Vector3 Vec3(std::string_view field) const;
    Vector2Int Cell(std::string_view field) const;
    std::vector<std::string> Texts(std::string_view field) const;
    std::vector<Vector2Int> Cells(std::string_view field) const;
    std::vector<Vector3> Points(std::string_view field) const;
    bool Has(std::string_view field) const;
    std::vector<std::string> Keys() const;
    // The object under `field`, and the objects of the array under `field`.
    DataFields Object(std::string_view field) const;
    std::vector<DataFields> Objects(std::string_view field) const;
    // An array under `field` of any elements (each element read by the caller).
    const nlohmann::json& Array(std::string_view field) const;

    // Where a field of this object sits, for messages about what the field holds.
    std::string PathOf(std::string_view field) const;
    // A copy that shows `label` after this object's path, as in "animalTypes[3] (Bull)".
    DataFields Labelled(std::string_view label) const;
    [[noreturn]] void Fail(std::string_view field, const std::string& why) const;
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

private:
    const nlohmann::json& At(std::string_view field) const;
    float Number(const nlohmann::json& value, std::string_view field) const;
    int32_t Integer(const nlohmann::json& value, std::string_view field) const;
    const nlohmann::json& Numbers(std::string_view field, size_t count) const;

    const nlohmann::json* object_;
    std::string file_;
    std::string path_;
};
