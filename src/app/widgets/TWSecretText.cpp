#include "TWSecretText.h"

#include <QLineEdit>
#include <QString>

#include "TLCleanse.h"

TWSecretText::~TWSecretText() { TLCleanse(m_text); }

void TWSecretText::wipe(QString& text)
{
    // Qt's strings are shared: writing through the shared buffer (instead of detaching a copy,
    // as data() would) reaches the field's own copy too. Literal data is read-only and owns no
    // buffer, so it is left alone.
    if (!text.isEmpty() && text.data_ptr().isMutable())
        TLCleanse(const_cast<QChar*>(text.constData()), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void TWSecretText::clearField(QLineEdit& field)
{
    QString shared = field.text();
    wipe(shared);
    field.clear();
}
