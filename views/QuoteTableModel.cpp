/*
 * Shows the lines of a quote as an editable table. The model holds the quote and the line checks
 * by reference, so they are owned elsewhere. Only the 数量 and 折扣率 columns can be edited. setData
 * parses the typed text and passes it to the quote. An accepted edit emits dataChanged for the
 * whole row and then lineEdited. A refused edit emits editRefused with the reason and returns
 * false. The line checks colour the rows and supply their tooltips. Reset wraps any change to the
 * quote's lines in a model reset.
 */
#include "views/QuoteTableModel.h"

#include <QColor>

#include "quote/QuoteColumns.h"

using quote::LineCheck;

// Both are references, so the quote and the checks must outlive the model, and changes made to
// them elsewhere show up on the next query.
QuoteTableModel::QuoteTableModel(quote::Quote& quote, const std::vector<LineCheck>& checks, QObject* parent)
    : QAbstractTableModel(parent), m_quote(quote), m_checks(checks)
{
}

int QuoteTableModel::rowCount(const QModelIndex& parent) const
{
    // The row count is read live from the quote, so adding or removing lines has to go through
    // Reset for attached views to learn of it.
    return parent.isValid() ? 0 : static_cast<int>(m_quote.Size());
}

int QuoteTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : quote::QUOTE_COLUMN_COUNT;
}

QVariant QuoteTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // EditRole gives the same text as the display, so an editor opens holding the shown value.
    case Qt::EditRole: return QString::fromStdString(quote::QuoteCellText(m_quote, row, index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (quote::IsNumberColumn(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole:
        // Checks are matched to lines by index; rows past the end of the checks vector get no
        // colour rather than a read beyond it.
        if (row < m_checks.size() && m_checks[row].kind == LineCheck::Kind::PriceChanged)
            return kPriceChangedColour;
        if (row < m_checks.size() && m_checks[row].kind == LineCheck::Kind::Gone)
            return kGoneColour;
        return {};
    case Qt::ToolTipRole: {
        const QString tip = CheckTip(index.row());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default: return {};
    }
}

// For a changed price, gives the new list price formatted from cents; for a model no longer
// listed, a fixed note. Same, or a row without a check, gives an empty tip, which data turns into
// no tooltip.
QString QuoteTableModel::CheckTip(int row) const
{
    const auto i = static_cast<std::size_t>(row);
    if (i >= m_checks.size())
        return {};
    switch (m_checks[i].kind) {
    case LineCheck::Kind::PriceChanged:
        return QStringLiteral("价格表的面价已改为 %1 元")
            .arg(QString::fromStdString(quote::FormatCents(m_checks[i].newListPrice)));
    case LineCheck::Kind::Gone: return QStringLiteral("价格表中已没有这个型号");
    case LineCheck::Kind::Same: break;
    }
    return {};
}

QVariant QuoteTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles come from the quote's column titles; everything else gets
    // Qt's default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= quote::QUOTE_COLUMN_COUNT)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(quote::kQuoteColumnTitles[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags QuoteTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Other columns keep the base flags, so only quantity and rate open an editor.
    if (index.isValid() && (index.column() == quote::COL_QUANTITY || index.column() == quote::COL_RATE))
        f |= Qt::ItemIsEditable;
    return f;
}

bool QuoteTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // Trimming keeps surrounding spaces from failing the parse, and an all-space rate cell counts
    // as emptied.
    const QString text = value.toString().trimmed();
    bool edited = false;
    if (index.column() == quote::COL_QUANTITY)
        edited = SetQuantity(index.row(), text);
    else if (index.column() == quote::COL_RATE)
        edited = SetRate(index.row(), text);
    if (!edited)
        return false;
    // The unit price and the amount follow the rate and the quantity.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), quote::QUOTE_COLUMN_COUNT - 1));
    // Emitted only for an accepted edit, after the row's cells were announced as changed.
    emit lineEdited(index.row());
    return true;
}

bool QuoteTableModel::SetQuantity(int row, const QString& text)
{
    // Text that is not a whole number in range is refused here, before the quote sees it. The
    // quote's own SetQuantity may still refuse with its own reason.
    const std::optional<std::int64_t> quantity = quote::ParseQuantity(text.toStdString());
    if (!quantity) {
        emit editRefused(QStringLiteral("数量须是 1 到 %1 之间的整数").arg(quote::kMaxQuantity));
        return false;
    }
    std::string error;
    if (!m_quote.SetQuantity(static_cast<std::size_t>(row), *quantity, error)) {
        emit editRefused(QString::fromStdString(error));
        return false;
    }
    return true;
}

bool QuoteTableModel::SetRate(int row, const QString& text)
{
    // An emptied cell goes back to the quote's own rate.
    std::optional<quote::Rate> rate;
    // Non-empty text that does not parse is refused before the quote is touched. A nullopt rate
    // passed on clears the line's own rate.
    if (!text.isEmpty()) {
        rate = quote::ParseRate(text.toStdString());
        if (!rate) {
            emit editRefused(QStringLiteral("折扣率须是 0 到 100 之间的数，最多两位小数（100 为原价，85 为八五折）"));
            return false;
        }
    }
    std::string error;
    if (!m_quote.SetLineRate(static_cast<std::size_t>(row), rate, error)) {
        emit editRefused(QString::fromStdString(error));
        return false;
    }
    return true;
}

void QuoteTableModel::Reset(const std::function<void()>& change)
{
    // The change runs between begin and end, so views drop their indices before the lines change
    // and query afresh afterwards.
    beginResetModel();
    change();
    endResetModel();
}
