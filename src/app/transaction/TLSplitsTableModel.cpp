/*
 * Shows the split sheet's rows as a four-column table and passes edits back. The model holds no
 * values: data() and setData() turn a column into a row key through kColumnKeys and read or write
 * the cell at the controller. The delegate gives the category and class columns a combo box fed by
 * the sheet's data sources, and puts its text through setData(), so those edits take the same path
 * as typed ones.
 */
#include "TLSplitsTableModel.h"

#include "FeDecimal.h"
#include "TLESplit.h"
#include "TLSplitsController.h"
#include "TWComboBox.h"
#include "TWExceptionGuard.h"
#include "TWModelDataSource.h"
#include "TWStrings.h"

// The position here is the column number, and headerData lists its titles in the same order, so a
// change to one needs the other.
const std::array<const char*, 4> TLSplitsTableModel::kColumnKeys = {TLSplitAmountKey, TLSplitMemoKey, TLSplitCategoryNameKey,
                                                                     TLSplitClassNameKey};

TLSplitsTableModel::TLSplitsTableModel(TLSplitsController* controller, QObject* parent)
    : QAbstractTableModel(parent), m_controller(controller)
{
}

int TLSplitsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_controller ? 0 : m_controller->numberOfRowsInTableView();
}

int TLSplitsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumnKeys.size());
}

QVariant TLSplitsTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_controller || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const std::string key = kColumnKeys[static_cast<size_t>(index.column())];
    const fe::Value value = m_controller->objectValue(key, index.row());
    if (value.isNull()) return QString();
    // The editor gets the same text as the display, so 12.5 opens as 12.50.
    if (key == TLSplitAmountKey) return QString::fromStdString(fe::Decimal::fromDouble(value.toDouble()).toFixedString(2));
    const std::string* text = value.string();
    return text ? QString::fromStdString(*text) : QString();
}

bool TLSplitsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_controller || !index.isValid() || role != Qt::EditRole) return false;
    const std::string key = kColumnKeys[static_cast<size_t>(index.column())];
    QString text = value.toString().trimmed();
    // Stays null for blank text, which makes the controller empty the cell.
    fe::Value cell;
    if (key == TLSplitAmountKey) {
        if (!text.isEmpty()) {
            // Commas are dropped as grouping marks: 1,234.50 is read as 1234.50. Text that still
            // can't be parsed is refused before the controller is touched, so the old amount
            // stays.
            text.remove(QLatin1Char(','));
            std::optional<fe::Decimal> amount = fe::Decimal::parse(text.toStdString());
            if (!amount) return false;
            cell = amount->toDouble();
        }
    } else if (!text.isEmpty()) {
        cell = text.toStdString();
    }
    // Becomes true only when setObjectValue returns normally, so an exception isn't reported to
    // the view as an accepted edit.
    bool done = false;
    TWExceptionGuard::run([&] {
        m_controller->setObjectValue(cell, key, index.row());
        done = true;
    });
    // Editing a cell may fill the row's amount too.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return done;
}

Qt::ItemFlags TLSplitsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TLSplitsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const titles[] = {"Amount", "Memo", "Category", "Class"};
    return section >= 0 && section < 4 ? TWStrings::tr(titles[section]) : QVariant();
}

void TLSplitsTableModel::reload()
{
    // Needed whenever the controller replaces its rows itself, since the view otherwise hears only
    // of edits made through setData().
    beginResetModel();
    endResetModel();
}

TLSplitsCellDelegate::TLSplitsCellDelegate(TLSplitsController* controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller)
{
}

TWModelDataSource* TLSplitsCellDelegate::dataSourceFor(const QModelIndex& index) const
{
    if (!m_controller) return nullptr;
    const std::string key = TLSplitsTableModel::kColumnKeys[static_cast<size_t>(index.column())];
    if (key == TLSplitCategoryNameKey) return m_controller->categoriesDataSource();
    if (key == TLSplitClassNameKey) return m_controller->classesDataSource();
    // Amount and memo have no list, and the null sends createEditor to the default editor.
    return nullptr;
}

QWidget* TLSplitsCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TWModelDataSource* dataSource = dataSourceFor(index);
    if (!dataSource) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new TWComboBox(parent);
    editor->setCellEditor(true);
    editor->setDataSource(dataSource);
    return editor;
}

void TLSplitsCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The editor's type tells which of the two kinds createEditor made.
    if (auto* box = qobject_cast<TWComboBox*>(editor)) {
        box->setStringValue(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TLSplitsCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<TWComboBox*>(editor)) {
        // The text is passed rather than a list position, so setData() trims and stores it like
        // typed text.
        model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
