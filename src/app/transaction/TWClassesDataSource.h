#pragma once

#include "TWModelDataSource.h"

// The classes by name, each listed by its name.
class TWClassesDataSource : public TWModelDataSource {
public:
    TWClassesDataSource();
    std::unique_ptr<FeDynamicArray> createDynamicArray() override;
};
