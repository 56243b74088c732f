#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>

#include "TWObjectArrayController.h"
#include "TWSortDescriptor.h"
#include "TWTableColumn.h"
#include "TWTableDataSource.h"

struct TLStyledValue;

// The adapter between a table view and our own lists: columns with string identifiers, each
// cell's value asked of the data source by identifier (objectValue) and shown through the column's
// formatter, columns added at the right end and removed by identifier, and the sort descriptors
// that header clicks change (the clicked column first). Every cell costs O(1): the column is an
// index into a vector, the row goes straight to the data source.
//
// The data source is not owned; with setArrayController the model follows the controller's content
// and hands it the sort descriptors. Main thread only.
class TWTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The cell's object value, unformatted.
    static constexpr int kObjectValueRole = Qt::UserRole + 1;

    explicit TWTableModel(QObject* parent = nullptr);
    ~TWTableModel() override;

    void setDataSource(TWTableDataSource* dataSource);
    TWTableDataSource* dataSource() const { return m_dataSource; }
    void setArrayController(TWArrayControllerBase* controller);
    TWArrayControllerBase* arrayController() const { return m_controller; }

    void addTableColumn(TWTableColumn column);
    // Answers whether the table had the column.
    bool removeTableColumn(const std::string& identifier);
    // The column's index, -1 when the table has none of that identifier.
    int columnWithIdentifier(const std::string& identifier) const;
    const std::vector<TWTableColumn>& tableColumns() const { return m_columns; }
    const TWTableColumn& tableColumn(int column) const { return m_columns.at(static_cast<size_t>(column)); }
    TWTableColumn* tableColumnWithIdentifier(const std::string& identifier);
    // Replaces a column's formatter and redraws its cells.
    void setFormatter(const std::string& identifier, std::shared_ptr<TWFormatter> formatter);

    QVariant objectValue(const std::string& identifier, int row) const;
    QString stringValue(int column, int row) const;

    const TWSortDescriptors& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(TWSortDescriptors descriptors);
    // A click on the column's header: its descriptor goes first (reversed when it already was
    // first) and the others follow in their order.
    void headerClicked(int column);

    // Everything changed (new content); the view keeps its columns.
    void reloadData();
    // The cells changed but not the rows: redraw them.
    void redrawAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void sortDescriptorsChanged();

private:
    // A TLStyledValue cell: its text, red when it says so, right-aligned.
    static QVariant styledValueData(const TLStyledValue& value, int role);
    void rebuildIndex();

    TWTableDataSource* m_dataSource = nullptr;
    QPointer<TWArrayControllerBase> m_controller;
    std::vector<QMetaObject::Connection> m_controllerConnections;
    std::vector<TWTableColumn> m_columns;
    std::unordered_map<std::string, int> m_columnIndex;
    TWSortDescriptors m_sortDescriptors;
};
