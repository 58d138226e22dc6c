/*
 * Draws a quote with its issuer onto a paged device and writes it out as an A4 PDF. QuoteLayout
 * measures and places every block in device units from the top of each page, keeps the current
 * height in m_y and breaks pages in Need. PaintQuote runs it once without a painter to count the
 * pages, then again with a painter so that every footer can print the total. RenderQuotePdf makes
 * that device a QPdfWriter on a buffer, and WriteQuotePdf saves the finished bytes.
 * QuoteFontFamily loads the Chinese font once per process and must succeed before any layout.
 */
#include "quote/QuotePdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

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
// 序号, 单位 and 折扣率 keep their titles on one line with every tax column shown.
constexpr std::array<int, QUOTE_COLUMN_COUNT> kColumnShares = {7, 16, 21, 7, 8, 10, 9, 10, 12, 10, 12};

// Padding on every side of each table cell, in millimetres; it is multiplied by m_mm wherever it
// is used.
constexpr qreal kCellPaddingMm = 1.2;
// Space between blocks, in millimetres.
constexpr qreal kGapMm = 3.0;

// Lays the quote out page by page. Run once without painting to count the pages, then again
// onto the device with the count known; both runs take the same decisions.
class QuoteLayout {
public:
    QuoteLayout(const Quote& quote, const QuoteIssuer& issuer, QPagedPaintDevice& device, const QString& family)
        : m_quote(quote), m_issuer(issuer), m_device(device), m_title(family), m_text(family), m_small(family),
          m_columns(QuoteColumnsOf(quote))
    {
        m_title.setPointSizeF(18);
        m_text.setPointSizeF(9.5);
        m_small.setPointSizeF(8);
        for (QFont* f : {&m_title, &m_text, &m_small})
            f->setStyleStrategy(QFont::PreferOutline);
        // Device units per millimetre: at the 300 dpi RenderQuotePdf sets, 300 / 25.4 is about
        // 11.8.
        m_mm = device.logicalDpiY() / 25.4;
        // An image that does not load is left off, as if none were set.
        if (!issuer.strLogo.empty())
            m_logo.load(Q(issuer.strLogo));
        if (!issuer.strStamp.empty())
            m_stamp.load(Q(issuer.strStamp));
        m_pageWidth = device.width();
        // Content stops above the page number, which takes the small font's line height plus one
        // gap at the bottom of the page.
        m_footerTop = device.height() - QFontMetricsF(m_small, &device).height() - kGapMm * m_mm;
        // Widths share out the page among the shown columns only, so hidden columns give their
        // room to the rest: with shares summing to 100 on a page 2126 units wide, a share of 7
        // gets about 149 units.
        int shares = 0;
        for (int c : m_columns)
            shares += kColumnShares[static_cast<std::size_t>(c)];
        qreal x = 0;
        for (int c : m_columns) {
            m_columnX.push_back(x);
            m_columnWidth.push_back(m_pageWidth * kColumnShares[static_cast<std::size_t>(c)] / shares);
            x += m_columnWidth.back();
        }
    }

    // Lays out every page; paints them when painter is set. Answers the number of pages.
    int Run(QPainter* painter, int pageCount)
    {
        // Every field the layout moves is reset here, so both runs start from the same state and
        // break pages at the same places.
        m_painter = painter;
        m_pageCount = pageCount;
        m_page = 1;
        m_y = 0;
        // Blocks are laid out in page order; the issuer block comes only on the first page, since
        // the run starts there.
        IssuerBlock();
        Title();
        HeaderBlock();
        TableTitleRow();
        std::vector<QString> cells(m_columns.size());
        for (std::size_t i = 0; i < m_quote.Size(); ++i) {
            for (std::size_t k = 0; k < m_columns.size(); ++k)
                cells[k] = Q(QuoteCellText(m_quote, i, m_columns[k]));
            Row(cells, false);
        }
        Totals();
        Terms();
        StampBox();
        Footer();
        // After the last footer, m_page is the number of pages laid out.
        return m_page;
    }

private:
    qreal TextHeight(const QFont& font, qreal width, const QString& text, int wrap = Qt::TextWrapAnywhere) const
    {
        // A box of practically unlimited height lets the metrics answer the wrapped text's full
        // height at this width.
        const QRectF box(0, 0, width, 1e9);
        return QFontMetricsF(font, &m_device).boundingRect(box, wrap, text).height();
    }

    void Text(const QRectF& box, const QFont& font, int flags, const QString& text)
    {
        // The counting run draws nothing, but its callers still advance m_y by the measured
        // heights.
        if (!m_painter)
            return;
        m_painter->setFont(font);
        m_painter->drawText(box, flags, text);
    }

    // Ends the page unless height still fits above the footer; a new page starts with the
    // table's title row when the table goes on.
    void Need(qreal height, bool repeatTitleRow)
    {
        // A block starting at the top of a page is never moved on, even when taller than the page,
        // so Need cannot keep making empty pages.
        if (m_y + height <= m_footerTop || m_y == 0)
            return;
        // The ending page gets its footer before the break; the last page's footer comes from Run.
        Footer();
        // Only the painting run starts a device page; the counting run just increments m_page.
        if (m_painter)
            m_device.newPage();
        ++m_page;
        m_y = 0;
        if (repeatTitleRow)
            TableTitleRow();
    }

    void Footer()
    {
        // In the counting run m_pageCount is 0, but nothing is drawn then, so that total never
        // shows.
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
        if (!h.strNumber.empty())
            HeaderLine({{QStringLiteral("报价单号：") + Q(h.strNumber), QString()}}, m_pageWidth / 2);
        const std::array<std::pair<const char*, QString>, 6> pairs = {{
            {"客户：", Q(h.strCustomer)},
            {"日期：", h.date.toString(Qt::ISODate)},
            {"联系人：", Q(h.strContact)},
            {"有效期：", QStringLiteral("%1 天").arg(h.nValidDays)},
            {"电话：", Q(h.strPhone)},
            {"价格日期：", Q(h.strPriceDate)},
        }};
        const qreal half = m_pageWidth / 2;
        // The six pairs go two to a line, in halves: customer with date, contact with validity,
        // phone with price date.
        for (std::size_t k = 0; k < pairs.size(); k += 2)
            HeaderLine({{Q(pairs[k].first) + pairs[k].second, Q(pairs[k + 1].first) + pairs[k + 1].second}}, half);
        // The tax rate is shown only when the quote has tax, beside the maker's phone.
        const QString tax = m_quote.HasTax() ? QStringLiteral("税率：%1%（%2）")
                                                   .arg(Q(FormatRate(h.taxRate)), Q(TaxModeText(h.taxMode)))
                                             : QString();
        HeaderLine({{QStringLiteral("厂家电话：") + Q(h.strMakerPhone), tax}}, half);
        m_y += kGapMm * m_mm;
    }

    void HeaderLine(const std::array<QString, 2>& texts, qreal width)
    {
        // The line is as tall as its taller half, and Need may move it whole to the next page
        // before it is drawn.
        const qreal h = std::max(TextHeight(m_text, width, texts[0]), TextHeight(m_text, width, texts[1]));
        Need(h, false);
        Text(QRectF(0, m_y, width, h), m_text, Qt::AlignLeft | Qt::TextWrapAnywhere, texts[0]);
        if (!texts[1].isEmpty())
            Text(QRectF(width, m_y, width, h), m_text, Qt::AlignLeft | Qt::TextWrapAnywhere, texts[1]);
        // Header lines are 0.8 mm apart.
        m_y += h + 0.8 * m_mm;
    }

    void TableTitleRow()
    {
        std::vector<QString> titles;
        const QFontMetricsF metrics(m_text, &m_device);
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            QString title = Q(kQuoteColumnTitles[static_cast<std::size_t>(m_columns[k])]);
            // A title too wide for its column puts its unit on a line of its own, "单价" over "(元)",
            // rather than breaking anywhere.
            if (metrics.horizontalAdvance(title) > m_columnWidth[k] - 2 * kCellPaddingMm * m_mm)
                title.replace(QLatin1String("("), QLatin1String("\n("));
            titles.push_back(title);
        }
        Row(titles, true);
    }

    // One table row; a row taller than what is left of the page starts the next one.
    void Row(const std::vector<QString>& cells, bool titleRow)
    {
        const qreal pad = kCellPaddingMm * m_mm;
        qreal h = 0;
        for (std::size_t k = 0; k < m_columns.size(); ++k)
            h = std::max(h, TextHeight(m_text, m_columnWidth[k] - 2 * pad, cells[k]));
        h += 2 * pad;
        // Title rows do not call Need: they are placed where TableTitleRow is called, at the start
        // of the table or just after a page break.
        if (!titleRow)
            Need(h, true);
        if (m_painter) {
            if (titleRow)
                m_painter->fillRect(QRectF(0, m_y, m_pageWidth, h), QColor(230, 230, 230));
            m_painter->setPen(QPen(Qt::black, 0.2 * m_mm));
            for (std::size_t k = 0; k < m_columns.size(); ++k)
                m_painter->drawRect(QRectF(m_columnX[k], m_y, m_columnWidth[k], h));
        }
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            const int c = m_columns[k];
            int align = Qt::AlignLeft;
            // Titles and the sequence, unit and rate columns are centred, other number columns
            // right-aligned, and text left-aligned.
            if (titleRow || c == COL_SEQ || c == COL_UNIT || c == COL_RATE)
                align = Qt::AlignHCenter;
            else if (IsNumberColumn(c))
                align = Qt::AlignRight;
            Text(QRectF(m_columnX[k] + pad, m_y + pad, m_columnWidth[k] - 2 * pad, h - 2 * pad), m_text,
                 align | Qt::AlignVCenter | Qt::TextWrapAnywhere, cells[k]);
        }
        m_y += h;
    }

    void Totals()
    {
        const QuoteTotals totals = m_quote.Totals();
        std::vector<QString> cells(m_columns.size());
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            switch (m_columns[k]) {
            case COL_NAME: cells[k] = Q(kTotalTitle); break;
            case COL_QUANTITY: cells[k] = QString::number(totals.nQuantity); break;
            case COL_AMOUNT: cells[k] = Q(FormatCents(totals.amount)); break;
            case COL_TAX: cells[k] = Q(FormatCents(totals.tax)); break;
            case COL_GROSS: cells[k] = Q(FormatCents(totals.gross)); break;
            default: break;
            }
        }
        QString words;
        if (m_quote.HasTax())
            words = QStringLiteral("%1：%2 元　%3：%4 元　%5：%6 元\n")
                        .arg(Q(kNetTitle), Q(FormatCents(totals.net)), Q(kTaxTitle), Q(FormatCents(totals.tax)),
                             Q(kGrossTitle), Q(FormatCents(totals.gross)));
        words += QStringLiteral("大写金额：") + Q(AmountInWords(totals.gross));
        // The words' height includes the gap above them, matching how far m_y moves below.
        const qreal wordsHeight = TextHeight(m_text, m_pageWidth, words) + kGapMm * m_mm;
        // The totals and the words stay together, on the page of the last lines when they fit.
        Need(TextHeight(m_text, m_pageWidth, Q(FormatCents(totals.gross))) + 2 * kCellPaddingMm * m_mm + wordsHeight,
             true);
        // Row's own Need now finds room, since the check above reserved the row and the words
        // together.
        Row(cells, false);
        m_y += kGapMm * m_mm;
        Text(QRectF(0, m_y, m_pageWidth, wordsHeight), m_text, Qt::AlignLeft | Qt::TextWrapAnywhere, words);
        m_y += wordsHeight;
    }

    // The terms under the totals, one to a line; a long 备注 wraps and keeps its own line breaks.
    void Terms()
    {
        for (const auto& [label, text] : QuoteTerms(m_quote.Header()))
            HeaderLine({{Q(label) + QStringLiteral("：") + Q(text), QString()}}, m_pageWidth);
    }

    // The issuer across the top of the first page: the logo, the company's name, its details.
    void IssuerBlock()
    {
        if (m_issuer.Empty())
            return;
        const qreal logoHeight = 14 * m_mm;
        qreal x = 0;
        if (!m_logo.isNull()) {
            // The logo keeps its proportions at 14 mm tall: a 400 by 200 image is drawn 28 mm
            // wide; max(1, …) keeps a zero height from dividing.
            const qreal w = logoHeight * m_logo.width() / std::max(1, m_logo.height());
            if (m_painter)
                m_painter->drawImage(QRectF(0, m_y, w, logoHeight), m_logo);
            x = w + kGapMm * m_mm;
        }
        QStringList lines;
        QString line;
        // Details follow the fields' order, joined by an ideographic space, with a line ending
        // after the e-mail and after the account: address, contact, phone and e-mail on one line,
        // tax id, bank and account on the next.
        for (const IssuerField& f : kIssuerFields) {
            const std::string& value = m_issuer.*f.field;
            if (value.empty() || f.field == &QuoteIssuer::strName || f.field == &QuoteIssuer::strLogo ||
                f.field == &QuoteIssuer::strStamp)
                continue;
            line += (line.isEmpty() ? QString() : QStringLiteral("　")) + Q(f.label) + QStringLiteral("：") + Q(value);
            if (f.field == &QuoteIssuer::strEmail || f.field == &QuoteIssuer::strAccount) {
                lines << line;
                line.clear();
            }
        }
        if (!line.isEmpty())
            lines << line;
        QFont name = m_text;
        name.setPointSizeF(12);
        name.setBold(true);
        const qreal width = m_pageWidth - x;
        qreal y = m_y;
        // An empty name takes no height, so the details start at the top of the block.
        const qreal nameHeight = m_issuer.strName.empty() ? 0 : TextHeight(name, width, Q(m_issuer.strName));
        Text(QRectF(x, y, width, nameHeight), name, Qt::AlignLeft | Qt::TextWrapAnywhere, Q(m_issuer.strName));
        y += nameHeight;
        for (const QString& l : lines) {
            // Broken between words (an e-mail address stays whole) and between Chinese characters.
            const qreal h = TextHeight(m_small, width, l, Qt::TextWordWrap);
            Text(QRectF(x, y, width, h), m_small, Qt::AlignLeft | Qt::TextWordWrap, l);
            y += h;
        }
        // The block ends below whichever is lower, the text or the logo, and the rule is drawn in
        // the middle of the gap that follows.
        m_y = std::max(y, m_logo.isNull() ? y : m_y + logoHeight) + kGapMm * m_mm;
        if (m_painter) {
            m_painter->setPen(QPen(Qt::black, 0.3 * m_mm));
            m_painter->drawLine(QPointF(0, m_y - kGapMm * m_mm / 2), QPointF(m_pageWidth, m_y - kGapMm * m_mm / 2));
        }
    }

    // The 盖章 box at the right after the terms, with the issuer's stamp over it.
    void StampBox()
    {
        if (m_issuer.Empty())
            return;
        const qreal side = 40 * m_mm;
        // The box and the gap above it move to a new page together when they do not fit.
        Need(side + kGapMm * m_mm, false);
        m_y += kGapMm * m_mm;
        const QRectF box(m_pageWidth - side, m_y, side, side);
        if (m_painter) {
            m_painter->setPen(QPen(Qt::black, 0.2 * m_mm));
            m_painter->drawRect(box);
        }
        Text(box.adjusted(1.5 * m_mm, 1.5 * m_mm, 0, 0), m_small, Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("盖章"));
        if (m_painter && !m_stamp.isNull()) {
            const qreal s = side - 4 * m_mm;
            // The stamp is fitted into a square 4 mm smaller than the box, keeping its shape: a
            // 300 by 200 image is drawn 36 mm wide and 24 mm high, centred in the box.
            const qreal w = m_stamp.width() >= m_stamp.height() ? s : s * m_stamp.width() / m_stamp.height();
            const qreal h = m_stamp.width() >= m_stamp.height() ? s * m_stamp.height() / std::max(1, m_stamp.width()) : s;
            m_painter->drawImage(QRectF(box.center().x() - w / 2, box.center().y() - h / 2, w, h), m_stamp);
        }
        m_y += side;
    }

    // The quote and issuer are held by reference and must outlive the layout.
    const Quote& m_quote;
    const QuoteIssuer& m_issuer;
    QImage m_logo, m_stamp;
    QPagedPaintDevice& m_device;
    QFont m_title, m_text, m_small;
    qreal m_mm = 1;
    qreal m_pageWidth = 0;
    qreal m_footerTop = 0;
    std::vector<int> m_columns;  // the quote's columns, in order; the vectors below follow them
    std::vector<qreal> m_columnX, m_columnWidth;
    QPainter* m_painter = nullptr;
    int m_page = 1;
    int m_pageCount = 1;
    // Distance from the top of the page's content area to where the next block goes.
    qreal m_y = 0;
};

QString LoadFontFamily(std::string& error)
{
    // Font files are tried in kQuoteFontFiles order; the first that loads decides, with a family
    // ending in " CN" preferred over the file's first family.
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
    // Without a QGuiApplication, fonts and painting cannot be used, so a console-only application
    // gets this error instead.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error = "生成 PDF 需要图形界面环境（QGuiApplication）";
        return {};
    }
    // The font database lives as long as the application; a font is loaded into it once.
    static std::string loadError;
    // The static is set on the first call and kept, failure included, so a font missing then is
    // not looked for again in this process; every later call copies loadError again.
    static const QString family = LoadFontFamily(loadError);
    if (family.isEmpty())
        error = loadError;
    return family;
}

int PaintQuote(const Quote& quote, QPagedPaintDevice& device, std::string& error, const QuoteIssuer& issuer)
{
    const QString family = QuoteFontFamily(error);
    if (family.isEmpty())
        return 0;
    QuoteLayout layout(quote, issuer, device, family);
    // The counting run paints nothing and gives the page count the painted footers need.
    const int pages = layout.Run(nullptr, 0);
    QPainter painter;
    if (!painter.begin(&device)) {
        error = "无法开始绘制报价单";
        return 0;
    }
    // The painting run takes the same decisions and measurements, so it ends on the same count.
    layout.Run(&painter, pages);
    painter.end();
    return pages;
}

bool RenderQuotePdf(const Quote& quote, QByteArray& pdf, std::string& error, const QuoteIssuer& issuer)
{
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // A4 portrait, with 15 mm margins and 12 mm at the bottom; QuoteLayout's width and height are
    // the area inside them.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 12),
                                     QPageLayout::Millimeter));
    // The resolution sets the device units QuoteLayout measures in.
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("报价单"));
    writer.setCreator(QStringLiteral("Quorvel"));
    // Zero pages means failure, with error set.
    return PaintQuote(quote, writer, error, issuer) > 0;
}

bool WriteQuotePdf(const Quote& quote, const std::string& path, std::string& error, const QuoteIssuer& issuer)
{
    QByteArray pdf;
    // The whole PDF is built in memory before the file is touched, so a failed render leaves any
    // existing file as it was.
    if (!RenderQuotePdf(quote, pdf, error, issuer))
        return false;
    std::string reason;
    if (!workbook::ReplaceFileContents(path, pdf.toStdString(), reason)) {
        error = "无法保存文件“" + path + "”：" + reason + "。原有文件没有改动。";
        return false;
    }
    return true;
}

}  // namespace quote
