/*
 * Lists classes by name: the array made here finds and orders them, and the constructor's lambda
 * names each, its cast relying on TLEClass records.
 */
#include "TWClassesDataSource.h"

#include "TLEClass.h"

TWClassesDataSource::TWClassesDataSource()
    : TWModelDataSource([](const FeBase& record) -> std::optional<std::string> {
          return static_cast<const TLEClass&>(record).name();
      })
{
}

std::unique_ptr<FeDynamicArray> TWClassesDataSource::createDynamicArray()
{
    return std::make_unique<FeDynamicArray>(TLEClass::entityClass(), FeDynamicArray::finder(&TLEClass::classes),
                                            FeDynamicArray::comparator(&TLEClass::compareByName), "name");
}
