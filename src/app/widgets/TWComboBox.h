#pragma once

#include <QComboBox>
#include <QString>

class TWComboBoxDataSource;

// An editable combo box whose items and inline completion come from a data source, not from
// QCompleter: while the user types at the end of the text, the data source's completed string
// replaces the text and the part beyond what was typed is selected, so that the next keystroke
// overwrites it. Deleting never completes.
//
// The text is committed (`committed`) only when editing ends (Return, the focus leaving) or an
// item is chosen from the list, never per keystroke, and only when it differs from the text last
// set or committed. A cell editor (`setCellEditor`) asks the data source's cell form. The data
// source is not owned and must outlive the box (or be cleared first). Main thread only.
class TWComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TWComboBox(QWidget* parent = nullptr);
    ~TWComboBox() override;

    void setDataSource(TWComboBoxDataSource* dataSource);
    TWComboBoxDataSource* dataSource() const { return m_dataSource; }
    void setCellEditor(bool cell) { m_cell = cell; }
    bool isCellEditor() const { return m_cell; }

    // The items are asked for again; the edited text stays.
    void reloadData();
    // Shows `text` as the committed value (no `committed` signal).
    void setStringValue(const QString& text);
    QString stringValue() const { return currentText(); }

signals:
    void committed(const QString& text);

private:
    void textEdited(const QString& text);
    void commit();

    TWComboBoxDataSource* m_dataSource = nullptr;
    bool m_cell = false;
    QString m_lastTyped;
    QString m_committed;
    bool m_reloading = false;
};
