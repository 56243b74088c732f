/*
 * Formats and parses numbers by a format string that setFormat splits once into positive, zero and
 * negative sections. Display picks a section by the value's sign and wraps the formatted magnitude
 * in its prefix and suffix; parsing strips those again and passes the rest to readNumber. The
 * separators are applied only while formatting or reading, so they can change without parsing the
 * format again. The preference switch shared by all formatters is here too, as it must know this
 * class.
 */
#include "TWNumberFormatter.h"

#include <typeinfo>

#include <QLocale>

#include "TWMetaTypes.h"

void TWFormatter::update(TWFormatter* formatter, bool showDecimals)
{
    if (!formatter) return;
    // Only a plain number formatter takes the "$" formats; a subclass has a format of its own.
    if (typeid(*formatter) == typeid(TWNumberFormatter)) {
        // Only the sections change here; the separators and the red setting of the formatter stay.
        static_cast<TWNumberFormatter*>(formatter)->setFormat(QString::fromLatin1(
            showDecimals ? TWNumberFormatter::kMoneyFormatWithDecimals : TWNumberFormatter::kMoneyFormatWithoutDecimals));
        return;
    }
    formatter->showDecimalsChanged(showDecimals);
}

TWNumberFormatter::TWNumberFormatter(const QString& format)
{
    QLocale locale;
    // Only the first character of the locale's separator is kept; the empty check comes first
    // because front() needs a non-empty string.
    m_decimal = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint().front();
    m_grouping = locale.groupSeparator().isEmpty() ? QChar(',') : locale.groupSeparator().front();
    setFormat(format);
}

void TWNumberFormatter::setSeparators(QChar decimalSeparator, QChar groupingSeparator)
{
    m_decimal = decimalSeparator;
    m_grouping = groupingSeparator;
}

// Everything from the first to the last pattern character is the number pattern, and the text
// around it is literal. "-$#,##0.00" gives the prefix "-$", grouping, one minimum integer digit
// and two decimals.
TWNumberFormatter::Section TWNumberFormatter::parseSection(const QString& text)
{
    static const QString kPatternChars = QStringLiteral("#0,.");
    Section section;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (kPatternChars.contains(text[i])) {
            if (first < 0) first = i;
            last = i;
        }
    }
    // Without a pattern character the whole text becomes the prefix, and the section keeps its
    // defaults of no decimals and one integer digit.
    if (first < 0) {
        section.prefix = text;
        return section;
    }
    section.prefix = text.left(first);
    section.suffix = text.mid(last + 1);
    QString pattern = text.mid(first, last - first + 1);
    qsizetype point = pattern.indexOf('.');
    QString integerPart = point < 0 ? pattern : pattern.left(point);
    QString fractionPart = point < 0 ? QString() : pattern.mid(point + 1);
    section.grouping = integerPart.contains(',');
    section.minimumIntegerDigits = static_cast<int>(integerPart.count('0'));
    // After the point "#" counts just like "0", so "0.##" also asks for two decimals.
    section.decimals = static_cast<int>(fractionPart.count('0') + fractionPart.count('#'));
    return section;
}

void TWNumberFormatter::setFormat(const QString& format)
{
    m_format = format;
    QStringList sections = format.split(';');
    m_positive = parseSection(sections.value(0));
    // Missing sections borrow the positive one. Whether a negative section was given is
    // remembered, because a borrowed one has no sign of its own and display must add it.
    m_zero = sections.size() > 1 ? parseSection(sections[1]) : m_positive;
    m_hasNegativeSection = sections.size() > 2;
    m_negative = m_hasNegativeSection ? parseSection(sections[2]) : m_positive;
}

QString TWNumberFormatter::formatMagnitude(const fe::Decimal& magnitude, const Section& section) const
{
    QString fixed = QString::fromStdString(magnitude.toFixedString(section.decimals));
    qsizetype point = fixed.indexOf('.');
    QString integerDigits = point < 0 ? fixed : fixed.left(point);
    QString fractionDigits = point < 0 ? QString() : fixed.mid(point + 1);
    // A pattern such as "#.00" asks for no integer digit, so 0.5 shows as ".50" with a point
    // separator.
    if (integerDigits == QLatin1String("0") && section.minimumIntegerDigits == 0) integerDigits.clear();
    while (integerDigits.size() < section.minimumIntegerDigits) integerDigits.prepend('0');
    if (section.grouping) {
        // Working from the right keeps the positions still to come valid: "1234567" becomes
        // "1234,567" at 4, then "1,234,567" at 1.
        for (qsizetype i = integerDigits.size() - 3; i > 0; i -= 3) integerDigits.insert(i, m_grouping);
    }
    QString text = integerDigits;
    if (section.decimals > 0) text += m_decimal + fractionDigits;
    return text;
}

QString TWNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    std::optional<fe::Decimal> number = TWDecimalFromVariant(value);
    if (!number) return value.toString();
    // NaN is answered before the zero and sign tests, so it never reaches a section.
    if (number->isNaN()) return QStringLiteral("NaN");
    if (number->isZero()) return m_zero.prefix + formatMagnitude(*number, m_zero) + m_zero.suffix;
    if (number->isNegative()) {
        QString body = formatMagnitude(number->abs(), m_negative);
        if (!m_hasNegativeSection) return QStringLiteral("-") + m_negative.prefix + body + m_negative.suffix;
        return m_negative.prefix + body + m_negative.suffix;
    }
    return m_positive.prefix + formatMagnitude(*number, m_positive) + m_positive.suffix;
}

// Turns localised digits into the plain form that fe::Decimal::parse takes; nullopt for empty
// text, a misplaced grouping separator or anything the parser rejects. Group width is not checked,
// so with "," as grouping "12,34" reads as 1234.
std::optional<fe::Decimal> TWNumberFormatter::readNumber(QString text) const
{
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Grouping is only allowed between digits; the decimal separator becomes the point.
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // If both separators are the same character, it counts as the decimal one.
        if (c == m_grouping && m_grouping != m_decimal) {
            bool between = i > 0 && i + 1 < text.size() && text[i - 1].isDigit() && text[i + 1].isDigit();
            if (!between) return std::nullopt;
            continue;
        }
        plain += c == m_decimal ? QChar('.') : c;
    }
    std::optional<fe::Decimal> number = fe::Decimal::parse(plain.toStdString());
    return number;
}

std::optional<QVariant> TWNumberFormatter::objectValueForString(const QString& input) const
{
    QString text = input.trimmed();
    struct Candidate {
        const Section* section;
        bool negative;
    };
    // The negative section first: its prefix ("-$") is longer than the positive one ("$").
    const Candidate candidates[] = {{&m_negative, m_hasNegativeSection}, {&m_positive, false}, {&m_zero, false}};
    // With the default format and "," and "." as separators, "-$1,234.50" matches the negative
    // section, leaves "1,234.50", reads as 1234.50 and is negated to -1234.50. A section whose
    // body does not read passes the text on to the next.
    for (const Candidate& c : candidates) {
        const Section& section = *c.section;
        if (section.prefix.isEmpty() && section.suffix.isEmpty()) continue;
        // Keeps prefix and suffix from matching the same characters, which would give the body a
        // negative length.
        if (text.size() < section.prefix.size() + section.suffix.size()) continue;
        if (!text.startsWith(section.prefix) || !text.endsWith(section.suffix)) continue;
        QString body = text.mid(section.prefix.size(), text.size() - section.prefix.size() - section.suffix.size());
        if (std::optional<fe::Decimal> number = readNumber(body))
            return QVariant::fromValue(c.negative ? number->negated() : *number);
    }
    // The symbol is optional when typing.
    if (std::optional<fe::Decimal> number = readNumber(text)) return QVariant::fromValue(*number);
    return std::nullopt;
}

QColor TWNumberFormatter::textColorForObjectValue(const QVariant& value) const
{
    if (!m_negativeInRed) return {};
    std::optional<fe::Decimal> number = TWDecimalFromVariant(value);
    return number && number->isNegative() ? QColor(Qt::red) : QColor();
}
