#pragma once

#include "FeDecimal.h"
#include "TWFormatter.h"

// A number formatter over format strings of up to three sections, positive;zero;negative
// ("$#,##0.00;$0.00;-$#,##0.00"): literal text around one number pattern, where "," asks for digit
// grouping, the count of digits after "." gives the decimals, and "0" before it the minimum
// integer digits. "," and "." are shown as the locale's grouping and decimal separators. Values
// are fe::Decimal or plain numbers; display rounds half away from zero.
class TWNumberFormatter : public TWFormatter {
public:
    // The money formats that follow the "showDecimals" preference.
    static constexpr const char* kMoneyFormatWithDecimals = "$#,##0.00;$0.00;-$#,##0.00";
    static constexpr const char* kMoneyFormatWithoutDecimals = "$#,##0;$0;-$#,##0";

    // The separators default to the current locale's.
    explicit TWNumberFormatter(const QString& format = QString::fromLatin1(kMoneyFormatWithDecimals));

    void setFormat(const QString& format);
    const QString& format() const { return m_format; }
    void setSeparators(QChar decimalSeparator, QChar groupingSeparator);
    QChar decimalSeparator() const { return m_decimal; }
    QChar groupingSeparator() const { return m_grouping; }
    // Negative numbers in red (the styled money cells); off by default.
    void setNegativeInRed(bool red) { m_negativeInRed = red; }

    QString stringForObjectValue(const QVariant& value) const override;
    std::optional<QVariant> objectValueForString(const QString& text) const override;
    QColor textColorForObjectValue(const QVariant& value) const override;

private:
    struct Section {
        QString prefix;
        QString suffix;
        int decimals = 0;
        int minimumIntegerDigits = 1;
        bool grouping = false;
    };
    static Section parseSection(const QString& section);
    QString formatMagnitude(const fe::Decimal& magnitude, const Section& section) const;
    std::optional<fe::Decimal> readNumber(QString text) const;

    QString m_format;
    Section m_positive;
    Section m_zero;
    Section m_negative;
    bool m_hasNegativeSection = false;
    QChar m_decimal;
    QChar m_grouping;
    bool m_negativeInRed = false;
};
