/*
 * Turns parsed JSON into checked C++ values. The typed readers fetch a field through At, check its
 * JSON type and shape, and send numbers through Number or Integer, which hold the range rules.
 * Faults inside an object go to Fail, which joins the field to the object's path and throws.
 * Object and Objects make further readers over parts of the same document, handing on the file
 * name and a longer path, so a fault deep in a file still gives its full place.
 */
#include "content/DataFields.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "content/ContentError.h"

using nlohmann::json;

json DataFields::ReadFile(const std::filesystem::path& folder, const std::string& file) {
    std::ifstream in(folder / file, std::ios::binary);
    if (!in) throw ContentError(file, "", "cannot be opened in " + folder.string());
    try {
        // The parser takes the whole stream as one value, so text left over after the closing
        // brace is also a parse error.
        return json::parse(in);
    } catch (const json::parse_error& e) {
        throw ContentError(file, "", std::string("is not JSON: ") + e.what());
    }
}

DataFields::DataFields(const json& object, std::string file, std::string path)
    : object_(&object), file_(std::move(file)), path_(std::move(path)) {
    // Tests and reports through the members, because the parameters have been moved from by now.
    if (!object_->is_object()) throw ContentError(file_, path_, "expected an object");
}

// With path_ "units", the field "cow" gives "units.cow" and "[2]" gives "units[2]", without a dot.
// An empty field means the object itself, and at the top of the file the field stands alone.
std::string DataFields::PathOf(std::string_view field) const {
    if (field.empty()) return path_;
    if (path_.empty()) return std::string(field);
    return path_ + (field.front() == '[' ? "" : ".") + std::string(field);
}

// Only the path changes; the copy reads the same JSON object, and readers made from it carry the
// label too.
DataFields DataFields::Labelled(std::string_view label) const {
    DataFields copy = *this;
    copy.path_ += " (" + std::string(label) + ")";
    return copy;
}

void DataFields::Fail(std::string_view field, const std::string& why) const {
    throw ContentError(file_, PathOf(field), why);
}

// Tests the key alone, so a field holding null counts as present and its typed reader then fails.
bool DataFields::Has(std::string_view field) const {
    return object_->contains(field);
}

// This json type keeps its objects sorted by key, so the names come in that order and not as the
// file lists them.
std::vector<std::string> DataFields::Keys() const {
    std::vector<std::string> keys;
    for (auto it = object_->begin(); it != object_->end(); ++it) keys.push_back(it.key());
    return keys;
}

const json& DataFields::At(std::string_view field) const {
    const auto it = object_->find(field);
    // Fail never returns, so the iterator is dereferenced only when the field was found.
    if (it == object_->end()) Fail(field, "missing");
    return *it;
}

// Whole numbers are accepted as well; `field` serves only the message.
float DataFields::Number(const json& value, std::string_view field) const {
    if (!value.is_number()) Fail(field, "expected a number");
    const double d = value.get<double>();
    // Checked as a double, before narrowing: 1e39 is a valid double but above the largest float,
    // about 3.4e38, and converting it would be undefined.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        Fail(field, "number out of range");
    return static_cast<float>(d);
}

// The test is on how the number is written: 3 passes, while 3.0 is held as floating point and is
// refused.
int32_t DataFields::Integer(const json& value, std::string_view field) const {
    if (!value.is_number_integer()) Fail(field, "expected a whole number");
    // The parser stores non-negative whole numbers as unsigned. Read as int64_t,
    // 18446744073709551615 would wrap to -1 and pass the range check below, so this case is
    // compared unsigned.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            Fail(field, "number out of range");
        return static_cast<int32_t>(value.get<uint64_t>());
    }
    const int64_t v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        Fail(field, "number out of range");
    return static_cast<int32_t>(v);
}

bool DataFields::Bool(std::string_view field) const {
    const json& v = At(field);
    if (!v.is_boolean()) Fail(field, "expected true or false");
    return v.get<bool>();
}

int32_t DataFields::Int(std::string_view field) const {
    return Integer(At(field), field);
}

float DataFields::Float(std::string_view field) const {
    return Number(At(field), field);
}

float DataFields::Positive(std::string_view field) const {
    const float value = Float(field);
    // Tested after narrowing, so a value such as 1e-60, which becomes 0 as a float, is refused
    // too.
    if (!(value > 0)) Fail(field, fmt::format("must be above 0, is {}", value));
    return value;
}

int32_t DataFields::IntAtLeast(std::string_view field, int32_t min) const {
    const int32_t value = Int(field);
    if (value < min)
        Fail(field, "must be at least " + std::to_string(min) + ", is " + std::to_string(value));
    return value;
}

std::string DataFields::String(std::string_view field) const {
    const json& v = At(field);
    if (!v.is_string()) Fail(field, "expected a string");
    return v.get<std::string>();
}

std::string DataFields::Text(std::string_view field) const {
    std::string text = String(field);
    if (text.empty()) Fail(field, "must not be empty");
    return text;
}

// Checks the shape only. The callers check each element's type and range, and such a fault names
// the whole field, not the index.
const json& DataFields::Numbers(std::string_view field, size_t count) const {
    const json& v = At(field);
    if (!v.is_array() || v.size() != count)
        Fail(field, "expected an array of " + std::to_string(count) + " numbers");
    return v;
}

Vector2 DataFields::Vec2(std::string_view field) const {
    const json& v = Numbers(field, 2);
    return {Number(v[0], field), Number(v[1], field)};
}

Vector3 DataFields::Vec3(std::string_view field) const {
    const json& v = Numbers(field, 3);
    return {Number(v[0], field), Number(v[1], field), Number(v[2], field)};
}

Vector2Int DataFields::Cell(std::string_view field) const {
    const json& v = Numbers(field, 2);
    return {Integer(v[0], field), Integer(v[1], field)};
}

const json& DataFields::Array(std::string_view field) const {
    const json& v = At(field);
    if (!v.is_array()) Fail(field, "expected an array");
    return v;
}

std::vector<std::string> DataFields::Texts(std::string_view field) const {
    std::vector<std::string> texts;
    const json& list = Array(field);
    for (size_t i = 0; i < list.size(); ++i) {
        // The type test must come first, since get<std::string> throws the library's own exception
        // on another type. A fault in the third entry of "names" is reported at "names[2]".
        if (!list[i].is_string() || list[i].get<std::string>().empty())
            Fail(std::string(field) + "[" + std::to_string(i) + "]", "expected a non-empty string");
        texts.push_back(list[i].get<std::string>());
    }
    return texts;
}

std::vector<Vector2Int> DataFields::Cells(std::string_view field) const {
    std::vector<Vector2Int> cells;
    const json& list = Array(field);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = std::string(field) + "[" + std::to_string(i) + "]";
        // The size is checked before indexing, because reading past the end of a const JSON array
        // is undefined. An empty outer array is allowed and gives no cells.
        if (!list[i].is_array() || list[i].size() != 2) Fail(at, "expected [column, row]");
        cells.push_back({Integer(list[i][0], at), Integer(list[i][1], at)});
    }
    return cells;
}

std::vector<Vector3> DataFields::Points(std::string_view field) const {
    std::vector<Vector3> points;
    const json& list = Array(field);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = std::string(field) + "[" + std::to_string(i) + "]";
        if (!list[i].is_array() || list[i].size() != 3) Fail(at, "expected [x, y, z]");
        points.push_back({Number(list[i][0], at), Number(list[i][1], at), Number(list[i][2], at)});
    }
    return points;
}

// A missing field fails in At and a value that is no object fails in the constructor, both with
// the full path.
DataFields DataFields::Object(std::string_view field) const {
    return DataFields(At(field), file_, PathOf(field));
}

std::vector<DataFields> DataFields::Objects(std::string_view field) const {
    std::vector<DataFields> objects;
    const json& list = Array(field);
    objects.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        objects.emplace_back(list[i], file_,
                             PathOf(std::string(field) + "[" + std::to_string(i) + "]"));
    return objects;
}
