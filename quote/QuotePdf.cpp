#include "quote/QuotePdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <numeric>
#include <vector>

#include "export/FileReplace.h"
#include "quote/AmountInWords.h"
#include "quote/QuoteColumns.h"

namespace quote {
namespace {

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Shares of the table's width, column by column.
constexpr std::array<int, QUOTE_COLUMN_COUNT> kColumnShares = {6, 17, 23, 6, 8, 11, 7, 10, 12};

constexpr qreal kCellPaddingMm = 1.2;
constexpr qreal kGapMm = 3.0;

// Lays the quote out page by page. Run once without painting to count the pages, then again
// onto the device with the count known; both runs take the same decisions.
class QuoteLayout {
public:
    QuoteLayout(const Quote& quote, QPagedPaintDevice& device, const QString& family)
        : m_quote(quote), m_device(device), m_title(family), m_text(family), m_small(family)
    {
        m_title.setPointSizeF(18);
        m_text.setPointSizeF(9.5);
        m_small.setPointSizeF(8);
        for (QFont* f : {&m_title, &m_text, &m_small})
            f->setStyleStrategy(QFont::PreferOutline);
        m_mm = device.logicalDpiY() / 25.4;
        m_pageWidth = device.width();
        m_footerTop = device.height() - QFontMetricsF(m_small, &device).height() - kGapMm * m_mm;
        const int shares = std::accumulate(kColumnShares.begin(), kColumnShares.end(), 0);
        qreal x = 0;
        for (int c = 0; c < QUOTE_COLUMN_COUNT; ++c) {
            m_columnX[c] = x;
            m_columnWidth[c] = m_pageWidth * kColumnShares[c] / shares;
            x += m_columnWidth[c];
        }
    }

    // Lays out every page; paints them when painter is set. Answers the number of pages.
    int Run(QPainter* painter, int pageCount)
    {
        m_painter = painter;
        m_pageCount = pageCount;
        m_page = 1;
        m_y = 0;
        Title();
        HeaderBlock();
        TableTitleRow();
        for (std::size_t i = 0; i < m_quote.Size(); ++i) {
            std::array<QString, QUOTE_COLUMN_COUNT> cells;
            for (int c = 0; c < QUOTE_COLUMN_COUNT; ++c)
                cells[c] = Q(QuoteCellText(m_quote, i, c));
            Row(cells, false);
        }
        Totals();
        Footer();
        return m_page;
    }

private:
    qreal TextHeight(const QFont& font, qreal width, const QString& text) const
    {
        const QRectF box(0, 0, width, 1e9);
        return QFontMetricsF(font, &m_device).boundingRect(box, Qt::TextWrapAnywhere, text).height();
    }

    void Text(const QRectF& box, const QFont& font, int flags, const QString& text)
    {
        if (!m_painter)
            return;
        m_painter->setFont(font);
        m_painter->drawText(box, flags, text);
    }

    // Ends the page unless height still fits above the footer; a new page starts with the
    // table's title row when the table goes on.
    void Need(qreal height, bool repeatTitleRow)
    {
        if (m_y + height <= m_footerTop || m_y == 0)
            return;
        Footer();
        if (m_painter)
            m_device.newPage();
        ++m_page;
        m_y = 0;
        if (repeatTitleRow)
            TableTitleRow();
    }

    void Footer()
    {
        const QString text = QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page).arg(m_pageCount);
        Text(QRectF(0, m_footerTop + kGapMm * m_mm, m_pageWidth, m_device.height() - m_footerTop - kGapMm * m_mm),
             m_small, Qt::AlignHCenter | Qt::AlignBottom, text);
    }

    void Title()
    {
        const qreal h = QFontMetricsF(m_title, &m_device).height();
        Text(QRectF(0, m_y, m_pageWidth, h), m_title, Qt::AlignCenter, Q(kQuoteTitle));
        m_y += h + kGapMm * m_mm;
    }

    // The header as label-value pairs, two to a line; the note takes a line of its own.
    void HeaderBlock()
    {
        const QuoteHeader& h = m_quote.Header();
        const std::array<std::pair<const char*, QString>, 6> pairs = {{
            {"客户：", Q(h.strCustomer)},
            {"日期：", h.date.toString(Qt::ISODate)},
            {"联系人：", Q(h.strContact)},
            {"有效期：", QStringLiteral("%1 天").arg(h.nValidDays)},
            {"电话：", Q(h.strPhone)},
            {"价格日期：", Q(h.strPriceDate)},
        }};
        const qreal half = m_pageWidth / 2;
        for (std::size_t k = 0; k < pairs.size(); k += 2)
            HeaderLine({{Q(pairs[k].first) + pairs[k].second, Q(pairs[k + 1].first) + pairs[k + 1].second}}, half);
        HeaderLine({{QStringLiteral("厂家电话：") + Q(h.strMakerPhone), QString()}}, half);
        if (!h.strNote.empty())
            HeaderLine({{QStringLiteral("备注：") + Q(h.strNote), QString()}}, m_pageWidth);
        m_y += kGapMm * m_mm;
    }

    void HeaderLine(const std::array<QString, 2>& texts, qreal width)
    {
        const qreal h = std::max(TextHeight(m_text, width, texts[0]), TextHeight(m_text, width, texts[1]));
        Need(h, false);
        Text(QRectF(0, m_y, width, h), m_text, Qt::AlignLeft | Qt::TextWrapAnywhere, texts[0]);
        if (!texts[1].isEmpty())
            Text(QRectF(width, m_y, width, h), m_text, Qt::AlignLeft | Qt::TextWrapAnywhere, texts[1]);
        m_y += h + 0.8 * m_mm;
    }

    void TableTitleRow()
    {
        std::array<QString, QUOTE_COLUMN_COUNT> titles;
        for (int c = 0; c < QUOTE_COLUMN_COUNT; ++c)
            titles[c] = Q(kQuoteColumnTitles[c]);
        Row(titles, true);
    }

    // One table row; a row taller than what is left of the page starts the next one.
    void Row(const std::array<QString, QUOTE_COLUMN_COUNT>& cells, bool titleRow)
    {
        const qreal pad = kCellPaddingMm * m_mm;
        qreal h = 0;
        for (int c = 0; c < QUOTE_COLUMN_COUNT; ++c)
            h = std::max(h, TextHeight(m_text, m_columnWidth[c] - 2 * pad, cells[c]));
        h += 2 * pad;
        if (!titleRow)
            Need(h, true);
        if (m_painter) {
            if (titleRow)
                m_painter->fillRect(QRectF(0, m_y, m_pageWidth, h), QColor(230, 230, 230));
            m_painter->setPen(QPen(Qt::black, 0.2 * m_mm));
            for (int c = 0; c < QUOTE_COLUMN_COUNT; ++c)
                m_painter->drawRect(QRectF(m_columnX[c], m_y, m_columnWidth[c], h));
        }
        for (int c = 0; c < QUOTE_COLUMN_COUNT; ++c) {
            int align = Qt::AlignLeft;
            if (titleRow || c == COL_SEQ || c == COL_UNIT || c == COL_RATE)
                align = Qt::AlignHCenter;
            else if (IsNumberColumn(c))
                align = Qt::AlignRight;
            Text(QRectF(m_columnX[c] + pad, m_y + pad, m_columnWidth[c] - 2 * pad, h - 2 * pad), m_text,
                 align | Qt::AlignVCenter | Qt::TextWrapAnywhere, cells[c]);
        }
        m_y += h;
    }

    void Totals()
    {
        const QuoteTotals totals = m_quote.Totals();
        std::array<QString, QUOTE_COLUMN_COUNT> cells;
        cells[COL_NAME] = Q(kTotalTitle);
        cells[COL_QUANTITY] = QString::number(totals.nQuantity);
        cells[COL_AMOUNT] = Q(FormatCents(totals.amount));
        const QString words = QStringLiteral("大写金额：") + Q(AmountInWords(totals.amount));
        const qreal wordsHeight = TextHeight(m_text, m_pageWidth, words) + kGapMm * m_mm;
        // The totals and the words stay together, on the page of the last lines when they fit.
        Need(TextHeight(m_text, m_pageWidth, cells[COL_AMOUNT]) + 2 * kCellPaddingMm * m_mm + wordsHeight, true);
        Row(cells, false);
        m_y += kGapMm * m_mm;
        Text(QRectF(0, m_y, m_pageWidth, wordsHeight), m_text, Qt::AlignLeft | Qt::TextWrapAnywhere, words);
        m_y += wordsHeight;
    }

    const Quote& m_quote;
    QPagedPaintDevice& m_device;
    QFont m_title, m_text, m_small;
    qreal m_mm = 1;
    qreal m_pageWidth = 0;
    qreal m_footerTop = 0;
    std::array<qreal, QUOTE_COLUMN_COUNT> m_columnX{}, m_columnWidth{};
    QPainter* m_painter = nullptr;
    int m_page = 1;
    int m_pageCount = 1;
    qreal m_y = 0;
};

QString LoadFontFamily(std::string& error)
{
    for (const char* file : kQuoteFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A collection holds the simplified-Chinese face beside others; it draws what a
        // customer on the mainland reads.
        for (const QString& family : families)
            if (family.endsWith(QLatin1String(" CN")))
                return family;
        if (!families.isEmpty())
            return families.front();
    }
    error = "找不到可嵌入 PDF 的中文字体，请安装 fonts-arphic-uming";
    return {};
}

}  // namespace

QString QuoteFontFamily(std::string& error)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error = "生成 PDF 需要图形界面环境（QGuiApplication）";
        return {};
    }
    // The font database lives as long as the application; a font is loaded into it once.
    static std::string loadError;
    static const QString family = LoadFontFamily(loadError);
    if (family.isEmpty())
        error = loadError;
    return family;
}

int PaintQuote(const Quote& quote, QPagedPaintDevice& device, std::string& error)
{
    const QString family = QuoteFontFamily(error);
    if (family.isEmpty())
        return 0;
    QuoteLayout layout(quote, device, family);
    const int pages = layout.Run(nullptr, 0);
    QPainter painter;
    if (!painter.begin(&device)) {
        error = "无法开始绘制报价单";
        return 0;
    }
    layout.Run(&painter, pages);
    painter.end();
    return pages;
}

bool RenderQuotePdf(const Quote& quote, QByteArray& pdf, std::string& error)
{
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 12),
                                     QPageLayout::Millimeter));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("报价单"));
    writer.setCreator(QStringLiteral("Quorvel"));
    return PaintQuote(quote, writer, error) > 0;
}

bool WriteQuotePdf(const Quote& quote, const std::string& path, std::string& error)
{
    QByteArray pdf;
    if (!RenderQuotePdf(quote, pdf, error))
        return false;
    std::string reason;
    if (!workbook::ReplaceFileContents(path, pdf.toStdString(), reason)) {
        error = "无法保存文件“" + path + "”：" + reason + "。原有文件没有改动。";
        return false;
    }
    return true;
}

}  // namespace quote
