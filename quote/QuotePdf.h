#pragma once
// The quote on paper: A4, the title 报价单, the header, the lines as a table whose title row
// repeats on every page, the totals with the amount in words, and "第 N 页 / 共 M 页" at the
// foot of each page. Chinese is set in a CJK font loaded from its file (kQuoteFontFiles):
// without one, Qt leaves Chinese out of a PDF without a word, so painting refuses instead.
//
// Needs a QGuiApplication (any platform, offscreen too) on the calling thread.

#include <QPagedPaintDevice>
#include <QString>

#include <array>
#include <string>

#include "quote/Quote.h"
#include "quote/QuoteIssuer.h"

namespace quote {

// Where Debian's packages put the CJK fonts we can embed, in order of preference: TrueType
// outlines, which Qt embeds as a subset (OpenType CFF faces such as Noto CJK it would draw as
// outlines, leaving no text to copy or search).
inline constexpr std::array<const char*, 3> kQuoteFontFiles = {
    "/usr/share/fonts/truetype/arphic/uming.ttc",        // fonts-arphic-uming
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",    // fonts-wqy-microhei
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",      // fonts-wqy-zenhei
};

// The family of the first font of kQuoteFontFiles that loads; empty with the reason in error.
QString QuoteFontFamily(std::string& error);

// Paints the quote onto device, one page after the other (the device's page layout decides
// the size; QPdfWriter and QPrinter both fit). Answers the number of pages, or 0 with the reason
// in error.
// The issuer (我方信息), when not empty, heads the first page, and its stamp stands over the 盖章
// box after the terms.
int PaintQuote(const Quote& quote, QPagedPaintDevice& device, std::string& error,
               const QuoteIssuer& issuer = QuoteIssuer());

// The quote as an A4 PDF file at path, written through a temporary file: a failure leaves path
// as it was. False with a text for the user.
bool WriteQuotePdf(const Quote& quote, const std::string& path, std::string& error,
                   const QuoteIssuer& issuer = QuoteIssuer());
// The same PDF in memory.
bool RenderQuotePdf(const Quote& quote, QByteArray& pdf, std::string& error,
                    const QuoteIssuer& issuer = QuoteIssuer());

}  // namespace quote
