/*
 * Supplies a list of payees: the base class gets a function that reads a payee's name, and an
 * array built from TLEPayee's finder and name comparator.
 */
#include "TWPayeesDataSource.h"

#include "TLEPayee.h"

TWPayeesDataSource::TWPayeesDataSource()
    : TWModelDataSource([](const FeBase& record) -> std::optional<std::string> {
          return static_cast<const TLEPayee&>(record).name();
      })
{
}

std::unique_ptr<FeDynamicArray> TWPayeesDataSource::createDynamicArray()
{
    return std::make_unique<FeDynamicArray>(TLEPayee::entityClass(), FeDynamicArray::finder(&TLEPayee::payees),
                                            FeDynamicArray::comparator(&TLEPayee::compareByName), "name");
}
