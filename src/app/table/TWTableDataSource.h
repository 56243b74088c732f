#pragma once

#include <string>

#include <QVariant>

// Where a table's rows come from: a row count and each cell's object value by column identifier.
// Both must cost O(1): a table asks only for the rows it shows, even of 100,000.
class TWTableDataSource {
public:
    virtual ~TWTableDataSource() = default;
    virtual int numberOfRows() const = 0;
    virtual QVariant objectValue(const std::string& identifier, int row) const = 0;
    // An edited cell's new value; answers whether it was taken.
    virtual bool setObjectValue(const QVariant& value, const std::string& identifier, int row) { return false; }
};
