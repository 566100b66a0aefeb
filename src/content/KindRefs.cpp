/*
 * Turns the names of kinds in a data file into shared pointers to the kinds already loaded in
 * ContentData, so those must be read first.
 */
#include "content/KindRefs.h"

#include "content/ContentData.h"

std::shared_ptr<AnimalType> KindRefs::Require(const DataFields& fields, std::string_view field,
                                              const ContentData& data) {
    const std::string name = fields.Text(field);
    auto kind = data.FindKind(name);
    if (!kind) fields.Fail(field, "unknown kind \"" + name + "\"");
    return kind;
}

// Keeps the order and any duplicates of the file; an empty list gives an empty result, so a
// minimum count is the caller's check.
std::vector<std::shared_ptr<AnimalType>> KindRefs::RequireList(const DataFields& fields,
                                                               std::string_view field,
                                                               const ContentData& data) {
    std::vector<std::shared_ptr<AnimalType>> kinds;
    const auto names = fields.Texts(field);
    for (size_t i = 0; i < names.size(); ++i) {
        auto kind = data.FindKind(names[i]);
        // The index goes into the field name, so a bad second entry is reported as
        // "base_animal_types[1]".
        if (!kind)
            fields.Fail(std::string(field) + "[" + std::to_string(i) + "]",
                        "unknown kind \"" + names[i] + "\"");
        kinds.push_back(std::move(kind));
    }
    return kinds;
}
