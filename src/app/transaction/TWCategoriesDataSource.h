#pragma once

#include "TWModelDataSource.h"

// Every category, account transfer categories included, by full name ignoring case, each listed by its full name ("Parent:Child").
class TWCategoriesDataSource : public TWModelDataSource {
public:
    TWCategoriesDataSource();
    std::unique_ptr<FeDynamicArray> createDynamicArray() override;
};
