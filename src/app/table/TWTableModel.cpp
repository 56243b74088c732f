/*
 * Turns the rows of a data source and a vector of columns into a flat Qt table. A cell request
 * goes from the index's column to that column's identifier, then to the data source, and the
 * answer is turned into what the role asks for, by the styled value or by the column's formatter.
 * An edit takes the same path backwards and is announced only once the data source has taken it.
 * With an array controller attached, its content changes reset the model, and header clicks travel
 * to it through sortDescriptorsChanged.
 */
#include "TWTableModel.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "TWMetaTypes.h"
#include "TWObjectArrayController.h"

TWTableModel::TWTableModel(QObject* parent) : QAbstractTableModel(parent) {}

TWTableModel::~TWTableModel()
{
    // Done here because the lambdas read this class's members, which are gone by the time QObject
    // cuts the remaining connections.
    for (const QMetaObject::Connection& c : m_controllerConnections) disconnect(c);
}

void TWTableModel::setDataSource(TWTableDataSource* dataSource)
{
    beginResetModel();
    m_dataSource = dataSource;
    endResetModel();
}

void TWTableModel::setArrayController(TWArrayControllerBase* controller)
{
    // The former controller has to be cut off first, or its changes would go on resetting a model
    // that now shows other rows.
    for (const QMetaObject::Connection& c : m_controllerConnections) disconnect(c);
    m_controllerConnections.clear();
    m_controller = controller;
    setDataSource(controller);
    if (!controller) return;
    m_sortDescriptors = controller->sortDescriptors();
    m_controllerConnections.push_back(
        connect(controller, &TWArrayControllerBase::contentChanged, this, &TWTableModel::reloadData));
    // m_controller clears itself when the controller dies, but m_dataSource is a plain pointer to
    // the same object and would dangle.
    m_controllerConnections.push_back(connect(controller, &QObject::destroyed, this, [this] { setDataSource(nullptr); }));
    m_controllerConnections.push_back(connect(this, &TWTableModel::sortDescriptorsChanged, controller, [this] {
        if (m_controller) m_controller->setSortDescriptors(m_sortDescriptors);
    }));
}

// Renumbers everything, since a removal shifts the columns after it: without the first of a, b, c,
// b moves from 1 to 0 and c from 2 to 1. If two columns share an identifier, the later one is
// found.
void TWTableModel::rebuildIndex()
{
    m_columnIndex.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) m_columnIndex[m_columns[i].identifier] = static_cast<int>(i);
}

void TWTableModel::addTableColumn(TWTableColumn column)
{
    int at = static_cast<int>(m_columns.size());
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(std::move(column));
    // The index has to match before endInsertColumns, because views react to that signal by asking
    // the model again.
    rebuildIndex();
    endInsertColumns();
}

bool TWTableModel::removeTableColumn(const std::string& identifier)
{
    int at = columnWithIdentifier(identifier);
    if (at < 0) return false;
    beginRemoveColumns(QModelIndex(), at, at);
    m_columns.erase(m_columns.begin() + at);
    rebuildIndex();
    endRemoveColumns();
    return true;
}

int TWTableModel::columnWithIdentifier(const std::string& identifier) const
{
    auto it = m_columnIndex.find(identifier);
    return it == m_columnIndex.end() ? -1 : it->second;
}

// The pointer goes into m_columns, so adding or removing a column can invalidate it. Changes made
// through it aren't announced to the view; setFormatter does that for a formatter.
TWTableColumn* TWTableModel::tableColumnWithIdentifier(const std::string& identifier)
{
    int at = columnWithIdentifier(identifier);
    return at < 0 ? nullptr : &m_columns[static_cast<size_t>(at)];
}

void TWTableModel::setFormatter(const std::string& identifier, std::shared_ptr<TWFormatter> formatter)
{
    int at = columnWithIdentifier(identifier);
    if (at < 0) return;
    m_columns[static_cast<size_t>(at)].formatter = std::move(formatter);
    // With no rows the last index would be row -1, which is no valid range to announce.
    if (rowCount() > 0) emit dataChanged(index(0, at), index(rowCount() - 1, at));
}

QVariant TWTableModel::objectValue(const std::string& identifier, int row) const
{
    return m_dataSource ? m_dataSource->objectValue(identifier, row) : QVariant();
}

// The column must exist: tableColumn uses at(), which throws std::out_of_range otherwise. Without
// a data source the formatter is handed an invalid QVariant.
QString TWTableModel::stringValue(int column, int row) const
{
    const TWTableColumn& c = tableColumn(column);
    QVariant value = objectValue(c.identifier, row);
    return c.formatter ? c.formatter->stringForObjectValue(value) : value.toString();
}

void TWTableModel::setSortDescriptors(TWSortDescriptors descriptors)
{
    if (descriptors == m_sortDescriptors) return;
    m_sortDescriptors = std::move(descriptors);
    emit sortDescriptorsChanged();
}

void TWTableModel::headerClicked(int column)
{
    if (column < 0 || column >= columnCount()) return;
    const std::optional<TWSortDescriptor>& prototype = tableColumn(column).sortDescriptorPrototype;
    if (!prototype) return;
    TWSortDescriptors descriptors = m_sortDescriptors;
    // From (date, amount), a click on amount puts its prototype first and gives (amount, date); a
    // second click reverses amount and leaves date second. Erasing the old entry keeps the key
    // from appearing twice.
    if (!descriptors.empty() && descriptors.front().key == prototype->key) {
        descriptors.front() = descriptors.front().reversed();
    } else {
        std::erase_if(descriptors, [&](const TWSortDescriptor& d) { return d.key == prototype->key; });
        descriptors.insert(descriptors.begin(), *prototype);
    }
    setSortDescriptors(std::move(descriptors));
}

void TWTableModel::reloadData()
{
    // An empty reset is enough, as no rows are cached here: the view drops its indexes and asks
    // for the counts again.
    beginResetModel();
    endResetModel();
}

void TWTableModel::redrawAll()
{
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TWTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSource) return 0;
    return m_dataSource->numberOfRows();
}

int TWTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TWTableModel::styledValueData(const TLStyledValue& value, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdString(value.text);
    case Qt::ForegroundRole: return value.red ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default: return {};
    }
}

QVariant TWTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataSource) return {};
    const TWTableColumn& column = m_columns[static_cast<size_t>(index.column())];
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ForegroundRole || role == Qt::TextAlignmentRole) {
        // A styled value brings its own text, colour and alignment, whatever the column's formatter.
        QVariant value = m_dataSource->objectValue(column.identifier, index.row());
        if (value.metaType() == QMetaType::fromType<TLStyledValue>()) return styledValueData(value.value<TLStyledValue>(), role);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment);
        if (role == Qt::ForegroundRole) {
            if (!column.formatter) return {};
            QColor color = column.formatter->textColorForObjectValue(value);
            return color.isValid() ? QVariant(color) : QVariant();
        }
        // Pictures have no text; the decoration role below delivers them.
        if (value.typeId() == QMetaType::QIcon || value.typeId() == QMetaType::QPixmap || value.typeId() == QMetaType::QImage)
            return {};
        return column.formatter ? column.formatter->stringForObjectValue(value) : value.toString();
    }
    switch (role) {
    case Qt::DecorationRole: {
        QVariant value = m_dataSource->objectValue(column.identifier, index.row());
        if (value.typeId() == QMetaType::QIcon || value.typeId() == QMetaType::QPixmap ||
            value.typeId() == QMetaType::QImage)
            return value;
        return {};
    }
    case kObjectValueRole: return m_dataSource->objectValue(column.identifier, index.row());
    default: return {};
    }
}

bool TWTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !m_dataSource || role != Qt::EditRole) return false;
    const TWTableColumn& column = m_columns[static_cast<size_t>(index.column())];
    // Typed text is parsed by the column's formatter; a value that isn't text, or a column without
    // a formatter, goes to the data source unchanged.
    QVariant objectValue = value;
    if (column.formatter && value.typeId() == QMetaType::QString) {
        std::optional<QVariant> read = column.formatter->objectValueForString(value.toString());
        // Text the formatter can't read ends the edit, and the data source keeps its old value.
        if (!read) return false;
        objectValue = *read;
    }
    if (!m_dataSource->setObjectValue(objectValue, column.identifier, index.row())) return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TWTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (m_columns[static_cast<size_t>(index.column())].editable) flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TWTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const TWTableColumn& column = m_columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return column.title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment);
    return {};
}
