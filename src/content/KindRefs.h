// content/KindRefs.h — fields of a data file that name a kind of animal.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "content/DataFields.h"

class AnimalType;
struct ContentData;

class KindRefs {
public:
    // The kind named by the string under `field`; an unknown name fails naming the field.
    static std::shared_ptr<AnimalType> Require(const DataFields& fields, std::string_view field,
                                               const ContentData& data);
    static std::vector<std::shared_ptr<AnimalType>> RequireList(const DataFields& fields,
                                                                std::string_view field,
                                                                const ContentData& data);
};
