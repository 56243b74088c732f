/*
 * Runs an editable combo box on a data source. Keystrokes go to textEdited, which may extend the
 * text with a completion; the end of editing or a choice from the list goes to commit, which emits
 * only when the text differs from m_committed. m_lastTyped holds the text as it stood before the
 * current keystroke.
 */
#include "TWComboBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "TWComboBoxDataSource.h"
#include "TWExceptionGuard.h"

TWComboBox::TWComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is the data source's, not QCompleter's matching.
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, TWExceptionGuard::wrap([this](const QString& text) { textEdited(text); }));
    connect(lineEdit(), &QLineEdit::editingFinished, this, TWExceptionGuard::wrap([this] { commit(); }));
    connect(this, &QComboBox::activated, this, TWExceptionGuard::wrap([this] {
                if (!m_reloading) commit();
            }));
}

TWComboBox::~TWComboBox() = default;

void TWComboBox::setDataSource(TWComboBoxDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void TWComboBox::reloadData()
{
    // Clearing and refilling the list disturbs the edit text, selection and cursor, so they are
    // saved here and put back below.
    const QString text = currentText();
    const int start = lineEdit()->selectionStart();
    const int length = lineEdit()->selectedText().size();
    const int cursor = lineEdit()->cursorPosition();
    m_reloading = true;
    {
        QSignalBlocker block(this);
        clear();
        if (m_dataSource) {
            const size_t count = m_cell ? m_dataSource->numberOfItemsInComboBoxCell(this) : m_dataSource->numberOfItemsInComboBox(this);
            QStringList items;
            items.reserve(static_cast<qsizetype>(count));
            for (size_t i = 0; i < count; ++i)
                items.push_back(m_cell ? m_dataSource->comboBoxCellObjectValueForItemAtIndex(this, i)
                                       : m_dataSource->comboBoxObjectValueForItemAtIndex(this, i));
            addItems(items);
        }
        setCurrentIndex(-1);
        setEditText(text);
    }
    if (length > 0)
        lineEdit()->setSelection(start, length);
    else
        lineEdit()->setCursorPosition(cursor);
    m_reloading = false;
}

void TWComboBox::setStringValue(const QString& text)
{
    QSignalBlocker block(this);
    setCurrentIndex(-1);
    setEditText(text);
    // With both set, a commit of the unchanged text emits nothing, and the next keystroke is
    // compared with this text.
    m_committed = text;
    m_lastTyped = text;
}

// Typing "Ro" after "R" with the completed string "Rome" shows "Rome" and selects the 2 characters
// from position 2. m_lastTyped stays "Ro", so Backspace over the selection gives "Ro" again, which
// is no longer than before and does not complete.
void TWComboBox::textEdited(const QString& text)
{
    const QString previous = m_lastTyped;
    m_lastTyped = text;
    // Only a text that grew by typing at its end completes; deleting leaves what is left.
    if (!m_dataSource || text.isEmpty() || text.size() <= previous.size() || lineEdit()->cursorPosition() != text.size())
        return;
    const QString completed = m_cell ? m_dataSource->comboBoxCellCompletedString(this, text)
                                     : m_dataSource->comboBoxCompletedString(this, text);
    if (completed.size() <= text.size() || completed == text) return;
    // setText does not emit textEdited, so the completion is not taken for typing.
    lineEdit()->setText(completed);
    lineEdit()->setSelection(static_cast<int>(text.size()), static_cast<int>(completed.size() - text.size()));
}

void TWComboBox::commit()
{
    const QString text = currentText();
    m_lastTyped = text;
    if (text == m_committed) return;
    m_committed = text;
    emit committed(text);
}
