/*
 * Reads and writes quotes as JSON, and reads the small files the data folder keeps. QuoteToJson
 * puts a root object around HeaderToJson and one LineToJson per line. QuoteFromJson checks the
 * format, the version and the shape first. It then reads the header and each line through
 * FieldReaders that share one fault string, so only the first fault is reported. The caller's
 * quote is replaced only after Quote::Assign accepts the result. SaveQuoteFile and LoadQuoteFile
 * wrap this in whole-file writes and size-limited reads. ReadKeptFile renames a file its parser
 * refuses to the name AsideName picks.
 */
#include "quote/QuoteFile.h"

#include <filesystem>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "export/FileReplace.h"

namespace quote {
namespace {

// Builds a QString from the UTF-8 bytes of a std::string.
QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Reads the fields of one JSON object, remembering the first problem; later reads then give
// defaults, so that a reader can take every field and look at the outcome once.
class FieldReader {
public:
    // The reader keeps the object and problem by reference, so both must outlive it. Because
    // problem is the caller's string, the header's reader and the issuer's reader together keep
    // only the first fault.
    FieldReader(const QJsonObject& object, std::string where, std::string& problem)
        : m_object(object), m_where(std::move(where)), m_problem(problem)
    {
    }

    // A missing key gives empty text without a fault. A non-string value records a fault and
    // yields QJsonValue's empty default text.
    std::string Text(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isString())
            Fail(key, "应为文本");
        return v.toString().toStdString();
    }

    std::int64_t Integer(const char* key, std::int64_t low, std::int64_t high)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        const double d = v.toDouble(-1.0);
        if (!v.isDouble() || d != std::floor(d) || d < static_cast<double>(low) || d > static_cast<double>(high)) {
            Fail(key, "应为 " + std::to_string(low) + " 到 " + std::to_string(high) + " 之间的整数");
            return low;
        }
        return static_cast<std::int64_t>(d);
    }

    // A value that cannot be parsed records a fault and counts as 0 cents.
    Cents Money(const char* key)
    {
        const std::optional<Cents> cents = ParseCents(Text(key));
        if (!cents)
            Fail(key, "应为金额文本，如 \"128.50\"");
        return cents.value_or(0);
    }

    // Bytes written as Base64 text; none when the key is missing.
    std::string Bytes(const char* key)
    {
        // Only a present key is decoded. Decoding aborts at the first invalid Base64 character,
        // and the partial result is not trusted.
        if (!m_object.contains(QLatin1String(key)))
            return {};
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(Text(key)),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Fail(key, "应为 Base64 文本");
        return decoded.decoded.toStdString();
    }

    std::optional<Rate> OptionalRate(const char* key)
    {
        // An absent key is no fault and gives no rate. A present key that does not parse records a
        // fault and also gives no rate.
        if (!m_object.contains(QLatin1String(key)))
            return std::nullopt;
        const std::optional<Rate> rate = ParseRate(Text(key));
        if (!rate)
            Fail(key, "应为 0 到 100 之间的折扣率文本，如 \"85\"");
        return rate;
    }

    QDate Date(const char* key)
    {
        // An empty or missing date gives an invalid QDate, so a missing "date" is a fault.
        const QDate date = QDate::fromString(Q(Text(key)), Qt::ISODate);
        if (!date.isValid())
            Fail(key, "应为日期，如 \"2026-12-14\"");
        return date;
    }

private:
    void Fail(const char* key, const std::string& what)
    {
        // Later faults are dropped, so the message always names the first bad key. It reads as
        // where, then the key in quotes, then what was expected.
        if (m_problem.empty())
            m_problem = m_where + "的“" + key + "”" + what;
    }

    const QJsonObject& m_object;
    std::string m_where;
    std::string& m_problem;
};

// TaxMode::None, and any value not listed, is written as "none".
const char* TaxModeKey(TaxMode mode)
{
    switch (mode) {
    case TaxMode::Included: return "included";
    case TaxMode::Excluded: return "excluded";
    case TaxMode::None: break;
    }
    return "none";
}

QJsonObject HeaderToJson(const QuoteHeader& h)
{
    QJsonObject o;
    // An empty number is left out instead of being written as "". HeaderFromJson reads the missing
    // key back as empty, so the result is the same.
    if (!h.strNumber.empty())
        o["number"] = Q(h.strNumber);
    o["customer"] = Q(h.strCustomer);
    o["contact"] = Q(h.strContact);
    o["phone"] = Q(h.strPhone);
    o["date"] = h.date.toString(Qt::ISODate);
    o["validDays"] = h.nValidDays;
    o["note"] = Q(h.strNote);
    o["delivery"] = Q(h.strDelivery);
    o["payment"] = Q(h.strPayment);
    o["freight"] = Q(h.strFreight);
    o["makerPhone"] = Q(h.strMakerPhone);
    o["priceDate"] = Q(h.strPriceDate);
    // The rates are written as decimal text with FormatRate, for the same reason money is, and
    // HeaderFromJson reads them back with ParseRate.
    o["rate"] = Q(FormatRate(h.rate));
    o["taxMode"] = QLatin1String(TaxModeKey(h.taxMode));
    o["taxRate"] = Q(FormatRate(h.taxRate));
    if (h.issuer) {
        QJsonObject issuer;
        for (const IssuerField& f : kIssuerFields)
            if (const std::string& value = *h.issuer.*f.field; !value.empty())
                issuer[QLatin1String(f.key)] = Q(value);
        o["issuer"] = issuer;
    }
    return o;
}

// The issuer a quote was sent with; its images are names of kept copies, never paths.
std::optional<QuoteIssuer> IssuerFromJson(const QJsonObject& header, std::string& problem)
{
    const QJsonValue v = header.value("issuer");
    // A missing issuer is no fault and leaves the header without one. A value that is not an
    // object is a fault.
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject()) {
        if (problem.empty())
            problem = "表头的“issuer”应为对象";
        return std::nullopt;
    }
    const QJsonObject object = v.toObject();
    FieldReader r(object, "我方信息", problem);
    QuoteIssuer issuer;
    for (const IssuerField& f : kIssuerFields)
        issuer.*f.field = r.Text(f.key);
    // The logo and the stamp must be names that IsKeptImageName accepts. Otherwise a fault is
    // recorded, though the issuer is still returned.
    for (const std::string* image : {&issuer.strLogo, &issuer.strStamp})
        if (!image->empty() && !IsKeptImageName(*image) && problem.empty())
            problem = "我方信息的图片应为文件名，不能是路径";
    return issuer;
}

QJsonObject LineToJson(const QuoteLine& line)
{
    QJsonObject o;
    o["name"] = Q(line.product.strName);
    o["model"] = Q(line.product.strModel);
    // strModelBytes is written as Base64, and only when it is not empty.
    if (!line.product.strModelBytes.empty())  // only a model whose text cannot give its bytes back
        o["modelBytes"] = QString::fromLatin1(QByteArray::fromStdString(line.product.strModelBytes).toBase64());
    o["unit"] = Q(line.product.strUnit);
    o["listPrice"] = Q(FormatCents(line.product.listPrice));
    // The quantity is a plain JSON number, unlike money and rates. LineFromJson requires it to be
    // a whole number from 1 to kMaxQuantity.
    o["quantity"] = static_cast<qint64>(line.nQuantity);
    // Without a rate of its own, the line has no "rate" key.
    if (line.rate)
        o["rate"] = Q(FormatRate(*line.rate));
    return o;
}

QuoteHeader HeaderFromJson(const QJsonObject& o, std::string& problem)
{
    FieldReader r(o, "表头", problem);
    QuoteHeader h;
    h.strNumber = r.Text("number");
    h.strCustomer = r.Text("customer");
    h.strContact = r.Text("contact");
    h.strPhone = r.Text("phone");
    h.date = r.Date("date");
    // A missing or out-of-range validDays is a fault, and the field then holds 0.
    h.nValidDays = static_cast<int>(r.Integer("validDays", 0, 36500));
    h.strNote = r.Text("note");
    h.strDelivery = r.Text("delivery");
    h.strPayment = r.Text("payment");
    h.strFreight = r.Text("freight");
    h.strMakerPhone = r.Text("makerPhone");
    h.strPriceDate = r.Text("priceDate");
    // OptionalRate treats an absent "rate" as no fault, so the next line makes it one for the
    // header. The value then falls back to kFullRate.
    h.rate = r.OptionalRate("rate").value_or(kFullRate);
    if (!o.contains("rate") && problem.empty())
        problem = "表头缺少“rate”";
    // Files from before tax have neither field: they stay without tax.
    const std::string mode = r.Text("taxMode");
    // An empty mode or "none" leaves taxMode as QuoteHeader sets it. Any other unknown text is a
    // fault.
    if (mode == "included")
        h.taxMode = TaxMode::Included;
    else if (mode == "excluded")
        h.taxMode = TaxMode::Excluded;
    else if (!mode.empty() && mode != "none" && problem.empty())
        problem = "表头的“taxMode”应为 \"none\"、\"included\" 或 \"excluded\"";
    // A missing taxRate is 0.
    h.taxRate = r.OptionalRate("taxRate").value_or(0);
    h.issuer = IssuerFromJson(o, problem);
    return h;
}

QuoteLine LineFromJson(const QJsonObject& o, std::size_t index, std::string& problem)
{
    // Line numbers in the messages count from 1.
    FieldReader r(o, "第 " + std::to_string(index + 1) + " 行", problem);
    QuoteLine line;
    line.product.strName = r.Text("name");
    line.product.strModel = r.Text("model");
    line.product.strModelBytes = r.Bytes("modelBytes");
    line.product.strUnit = r.Text("unit");
    line.product.listPrice = r.Money("listPrice");
    line.nQuantity = r.Integer("quantity", 1, kMaxQuantity);
    // A missing rate leaves the line without one, so it follows the quote's.
    line.rate = r.OptionalRate("rate");
    return line;
}

}  // namespace

QByteArray QuoteToJson(const Quote& quote)
{
    QJsonArray lines;
    for (const QuoteLine& line : quote.Lines())
        lines.append(LineToJson(line));
    QJsonObject root;
    root["format"] = kQuoteFormat;
    root["version"] = kQuoteFileVersion;
    root["header"] = HeaderToJson(quote.Header());
    root["lines"] = lines;
    // The JSON is written indented, with the lines in the quote's order.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool QuoteFromJson(const QByteArray& json, Quote& quote, std::string& error, QuoteFileProblem* problem)
{
    // Invalid is set first, so every early return that does not name another problem reports
    // Invalid. None is set only on success.
    if (problem != nullptr)
        *problem = QuoteFileProblem::Invalid;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        error = "不是有效的 JSON（第 " + std::to_string(parseError.offset) + " 字节处：" +
                parseError.errorString().toStdString() + "）";
        return false;
    }
    const QJsonObject root = doc.object();
    // doc.object() is empty for an array document, so the isObject check is what refuses an array
    // whose shape would otherwise pass.
    if (!doc.isObject() || root.value("format").toString() != QLatin1String(kQuoteFormat)) {
        error = "不是 Quorvel 报价单文件";
        return false;
    }
    const QJsonValue version = root.value("version");
    // The version must be a whole number of at least 1, so 0, 1.5 or text are refused as Invalid.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) || version.toDouble() < 1) {
        error = "报价单文件缺少有效的版本号";
        return false;
    }
    // A file of version 3, with kQuoteFileVersion 2, reports NewerVersion, which lets the caller
    // keep the file instead of putting it aside.
    if (version.toDouble() > kQuoteFileVersion) {
        error = std::string(kNewerVersionText) + "（文件的格式版本为 " + std::to_string(version.toInteger()) +
                "，这个版本的 Quorvel 只能读到 " + std::to_string(kQuoteFileVersion) + "）";
        if (problem != nullptr)
            *problem = QuoteFileProblem::NewerVersion;
        return false;
    }
    if (!root.value("header").isObject() || !root.value("lines").isArray()) {
        error = "报价单文件缺少表头或明细";
        return false;
    }
    std::string fault;
    QuoteHeader header = HeaderFromJson(root.value("header").toObject(), fault);
    const QJsonArray array = root.value("lines").toArray();
    std::vector<QuoteLine> lines;
    lines.reserve(static_cast<std::size_t>(array.size()));
    // Reading stops at the first fault, whether it is in the header or in a line.
    for (qsizetype i = 0; i < array.size() && fault.empty(); ++i) {
        if (!array[i].isObject()) {
            fault = "第 " + std::to_string(i + 1) + " 行不是对象";
            break;
        }
        lines.push_back(LineFromJson(array[i].toObject(), static_cast<std::size_t>(i), fault));
    }
    if (!fault.empty()) {
        error = fault;
        return false;
    }
    // The quote is assigned into a fresh Quote and moved into the caller's only on success, so a
    // failed Assign leaves the caller's quote as it was.
    Quote loaded;
    if (!loaded.Assign(std::move(header), std::move(lines), error))
        return false;
    quote = std::move(loaded);
    if (problem != nullptr)
        *problem = QuoteFileProblem::None;
    return true;
}

bool SaveQuoteFile(const Quote& quote, const std::string& path, std::string& error)
{
    const QByteArray json = QuoteToJson(quote);
    std::string reason;
    // On failure, the error says the file is unchanged. This rests on ReplaceFileContents
    // returning false before it touches the file.
    if (!workbook::ReplaceFileContents(path, json.toStdString(), reason)) {
        error = "无法保存报价单“" + path + "”：" + reason + "。原有文件没有改动。";
        return false;
    }
    return true;
}

bool LoadQuoteFile(const std::string& path, Quote& quote, std::string& error, QuoteFileProblem* problem)
{
    // With no problem pointer from the caller, the local kind takes the writes, so the cases below
    // can always write through problem.
    QuoteFileProblem kind = QuoteFileProblem::Unreadable;
    if (problem == nullptr)
        problem = &kind;
    std::string bytes, reason;
    // The read is limited to kMaxQuoteFileBytes, which is 16 MiB.
    switch (workbook::ReadWholeFile(path, bytes, reason, workbook::ReadLimits{kMaxQuoteFileBytes, true})) {
    case workbook::ReadResult::Missing:
        *problem = QuoteFileProblem::Missing;
        error = "报价单“" + path + "”不存在";
        return false;
    case workbook::ReadResult::TooLarge:
        *problem = QuoteFileProblem::TooLarge;
        // Shifting right by 20 turns bytes into MiB: 16 << 20 gives back 16.
        error = "报价单“" + path + "”超过 " + std::to_string(kMaxQuoteFileBytes >> 20) +
                " MB，不是 Quorvel 保存的报价单，没有打开";
        return false;
    case workbook::ReadResult::Failed:
    case workbook::ReadResult::NotRegular:
        *problem = QuoteFileProblem::Unreadable;
        error = "无法读取报价单“" + path + "”：" + reason;
        return false;
    case workbook::ReadResult::Ok:
        break;
    }
    std::string fault;
    // QuoteFromJson sets problem itself, to Invalid, NewerVersion or None.
    if (!QuoteFromJson(QByteArray::fromStdString(bytes), quote, fault, problem)) {
        error = "无法打开报价单“" + path + "”：" + fault;
        return false;
    }
    return true;
}

std::string AsideName(const std::string& path)
{
    std::error_code ec;
    std::string aside = path + ".damaged";
    // If .damaged and .damaged-2 exist, this gives .damaged-3. An exists() that fails counts as
    // free and ends the search. When everything through -999 is taken, the loop stops at n == 1000
    // with -999.
    for (int n = 2; std::filesystem::exists(aside, ec) && n < 1000; ++n)
        aside = path + ".damaged-" + std::to_string(n);
    return aside;
}

KeptFileRead ReadKeptFile(const std::string& path, const std::string& what,
                          const std::function<bool(const std::string& bytes)>& parse, std::string& aside,
                          std::string& error)
{
    std::string bytes, reason;
    // No read limits are passed here, unlike in LoadQuoteFile.
    switch (workbook::ReadWholeFile(path, bytes, reason)) {
    case workbook::ReadResult::Missing: return KeptFileRead::Missing;
    case workbook::ReadResult::NotRegular:  // not asked for: no limits are given
    case workbook::ReadResult::TooLarge:
    case workbook::ReadResult::Failed: error = "无法读取" + what + "“" + path + "”：" + reason; return KeptFileRead::Failed;
    case workbook::ReadResult::Ok: break;
    }
    if (parse(bytes))
        return KeptFileRead::Parsed;
    // aside is set before the rename, so on failure it still holds the name that was tried.
    aside = AsideName(path);
    std::error_code ec;
    // The error_code overload reports a failed rename in ec instead of throwing.
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        error = what + "“" + path + "”已损坏，且无法改名：" + ec.message();
        return KeptFileRead::Failed;
    }
    return KeptFileRead::PutAside;
}

}  // namespace quote
