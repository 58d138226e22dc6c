/*
 * Parses, reads and stores the default tax rate and the quote-number prefix. Each getter falls
 * back to the compiled default when the stored text is missing or fails the same check the setter
 * applies, so a value edited by hand in the store never reaches the quotation in a form the setter
 * would refuse.
 */
#include "config/QuoteSettings.h"

#include <QSettings>
#include <QString>
#include <QStringView>

#include "config/Settings.h"

namespace settings {
namespace {

// Returns nothing when the key is absent; any stored value is read back as text.
std::optional<QString> Stored(const char* key)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    const QVariant value = store.value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

}  // namespace

std::optional<int> ParseTaxRate(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // This refuses an empty whole part, more than three whole digits, more than two decimals, and
    // a trailing point such as "13.".
    if (whole.empty() || whole.size() > 3 || fraction.size() > 2 || (point != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    int value = 0;
    // The loop reads the whole digits and then exactly two decimal places, padding with '0'. So
    // "6.5" reads 6, 5, 0 to give 650, and "13" reads 1, 3, 0, 0 to give 1300. A sign or any other
    // character fails.
    for (std::size_t i = 0; i < whole.size() + 2; ++i) {
        const char c = i < whole.size() ? whole[i] : (i - whole.size() < fraction.size() ? fraction[i - whole.size()] : '0');
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // 100 % is 10000, so "100.01" gives 10001 and is refused; "999" passes the digit limit but is
    // refused here.
    if (value > 10000)
        return std::nullopt;
    return value;
}

int TaxRate()
{
    if (const std::optional<QString> text = Stored(kTaxRateKey))
        if (const std::optional<int> rate = ParseTaxRate(text->trimmed().toStdString()))
            return *rate;
    // The compiled default "13" always parses, to 1300.
    return *ParseTaxRate(kDefaultTaxRate);
}

bool SetTaxRate(std::string_view text)
{
    if (!ParseTaxRate(text))
        return false;
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    store.setValue(QString::fromLatin1(kTaxRateKey), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

std::optional<std::string> NormaliseQuoteNumberPrefix(std::string_view text)
{
    const QString prefix = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    // The length is counted in UTF-16 units after trimming. Characters that need a surrogate pair
    // are refused below in any case.
    if (prefix.isEmpty() || prefix.size() > 16)
        return std::nullopt;
    for (const QChar c : prefix)
        if (c.category() == QChar::Other_Control || c.isSpace() || QStringView(u"/\\:*?\"<>|").contains(c) ||
            c.isSurrogate() || c == QChar::ReplacementCharacter)
            return std::nullopt;
    return prefix.toStdString();
}

std::string QuoteNumberPrefix()
{
    if (const std::optional<QString> text = Stored(kQuoteNumberPrefixKey))
        if (std::optional<std::string> prefix = NormaliseQuoteNumberPrefix(text->toStdString()))
            return *prefix;
    return kDefaultQuoteNumberPrefix;
}

bool SetQuoteNumberPrefix(std::string_view text)
{
    const std::optional<std::string> prefix = NormaliseQuoteNumberPrefix(text);
    if (!prefix)
        return false;
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    // The trimmed form is what gets stored, so " BJ " is kept as "BJ".
    store.setValue(QString::fromLatin1(kQuoteNumberPrefixKey), QString::fromStdString(*prefix));
    return true;
}

}  // namespace settings
