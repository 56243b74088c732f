/*
 * Lists categories by full name: the array made here finds and orders them, and the constructor's
 * lambda names each, its unchecked cast relying on TLECategory records.
 */
#include "TWCategoriesDataSource.h"

#include "TLECategory.h"

TWCategoriesDataSource::TWCategoriesDataSource()
    : TWModelDataSource([](const FeBase& record) -> std::optional<std::string> {
          return static_cast<const TLECategory&>(record).fullName();
      })
{
}

std::unique_ptr<FeDynamicArray> TWCategoriesDataSource::createDynamicArray()
{
    return std::make_unique<FeDynamicArray>(TLECategory::entityClass(), FeDynamicArray::finder(&TLECategory::categories),
                                            FeDynamicArray::comparator(&TLECategory::compareByFullName), "fullName");
}
