#pragma once

#include "TWModelDataSource.h"

// The payees by name, each listed by its name.
class TWPayeesDataSource : public TWModelDataSource {
public:
    TWPayeesDataSource();
    std::unique_ptr<FeDynamicArray> createDynamicArray() override;
};
