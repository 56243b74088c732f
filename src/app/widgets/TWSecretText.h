#pragma once

#include <string>

class QLineEdit;
class QString;

// A typed secret (a password) on its way from a field to the checks: UTF-8, wiped when it goes.
// Not copyable, so that no second copy escapes the wipe. Main thread only.
class TWSecretText {
public:
    explicit TWSecretText(std::string text) : m_text(std::move(text)) {}
    ~TWSecretText();
    TWSecretText(const TWSecretText&) = delete;
    TWSecretText& operator=(const TWSecretText&) = delete;

    const std::string& text() const { return m_text; }

    // Wipes the characters of a text in place, in every copy that shares its buffer, and empties
    // it. Texts that own no buffer (literals) are only emptied.
    static void wipe(QString& text);
    // Wipes the field's text, which the field shares with what text() answers, and clears it.
    static void clearField(QLineEdit& field);

private:
    std::string m_text;
};
