#pragma once

#include <array>

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>

class TLSplitsController;
class TWModelDataSource;

// The split sheet's table as Qt sees it: the controller's ten rows, one column per row key
// (amount, memo, category, class), every cell editable. Amounts show with two decimals and are
// typed as plain decimals ("60", "33.34"); what does not read as a number leaves the cell as it
// was. The controller is not owned. Main thread only.
class TLSplitsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static const std::array<const char*, 4> kColumnKeys;

    explicit TLSplitsTableModel(TLSplitsController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void reload();

private:
    QPointer<TLSplitsController> m_controller;
};

// Edits the category and class cells with combo boxes on the controller's data sources (their cell
// form); the other cells with the default line edit.
class TLSplitsCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TLSplitsCellDelegate(TLSplitsController* controller, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TWModelDataSource* dataSourceFor(const QModelIndex& index) const;

    QPointer<TLSplitsController> m_controller;
};
