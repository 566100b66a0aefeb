// content/ContentError.h — a data file that cannot be used: it names the file and the field.
#pragma once
#include <stdexcept>
#include <string>

// The message reads "<file>: <field>: <why>", the field as a path such as
// "animalTypes[3] (Bull).recipes_animal[0].partner_type", so a content author can find it.
class ContentError : public std::runtime_error {
public:
    ContentError(std::string file, std::string field, const std::string& why)
        : std::runtime_error(file + ": " + (field.empty() ? "(top)" : field) + ": " + why),
          file_(std::move(file)),
          field_(std::move(field)) {}

    const std::string& file() const { return file_; }
    const std::string& field() const { return field_; }

private:
    std::string file_;
    std::string field_;
};
