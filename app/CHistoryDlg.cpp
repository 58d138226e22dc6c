/*
 * Lists the sent quotes, read once from the folder, and refilters them whenever the filter text
 * changes. m_shown maps each table row back to its index in m_quotes, so filtering never copies or
 * reorders the loaded quotes. Fill rebuilds the table and m_shown together, and Choose depends on
 * them matching. Open, copy or double-click records the choice and the current row's file, then
 * accepts.
 */
#include "app/CHistoryDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

CHistoryDlg::CHistoryDlg(const std::string& strFolder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CHistoryDlg"));
    setWindowTitle(QStringLiteral("历史报价单"));
    std::vector<std::string> unreadable;
    // Unreadable files do not stop the list: the user is told how many there are, with the first
    // as an example.
    m_quotes = quote::ListSentQuotes(strFolder, unreadable);
    if (!unreadable.empty())
        ShowMessageBox(QStringLiteral("%1 个报价单文件无法读取，未列出，例如“%2”。")
                           .arg(unreadable.size())
                           .arg(QString::fromStdString(unreadable.front())));

    m_editFilter.setPlaceholderText(QStringLiteral("按报价单号、客户或日期筛选"));
    m_editFilter.setClearButtonEnabled(true);
    m_table.setColumnCount(5);
    m_table.setHorizontalHeaderLabels({QStringLiteral("报价单号"), QStringLiteral("日期"), QStringLiteral("客户"),
                                       QStringLiteral("价税合计(元)"), QStringLiteral("行数")});
    m_table.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table.setSelectionMode(QAbstractItemView::SingleSelection);
    m_table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table.verticalHeader()->hide();
    m_table.horizontalHeader()->setStretchLastSection(true);
    m_table.setColumnWidth(0, 150);
    m_table.setColumnWidth(2, 220);
    m_btnOpen.setText(QStringLiteral("打开"));
    m_btnCopy.setText(QStringLiteral("复制为新报价单"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(&m_btnOpen);
    buttons->addWidget(&m_btnCopy);
    auto* column = new QVBoxLayout(this);
    column->addWidget(&m_editFilter);
    column->addWidget(&m_table, 1);
    column->addLayout(buttons);
    resize(720, 480);

    // Each edit reruns Fill over the quotes already loaded; nothing is reread from disk.
    connect(&m_editFilter, &QLineEdit::textChanged, this, &CHistoryDlg::Fill);
    connect(&m_btnOpen, &QPushButton::clicked, this, [this] { Choose(Choice::Open); });
    connect(&m_btnCopy, &QPushButton::clicked, this, [this] { Choose(Choice::CopyAsNew); });
    connect(&m_table, &QTableWidget::cellDoubleClicked, this, [this] { Choose(Choice::Open); });
    Fill();
}

void CHistoryDlg::Fill()
{
    const QString filter = m_editFilter.text().trimmed();
    m_shown.clear();
    std::vector<QStringList> rows;
    for (std::size_t i = 0; i < m_quotes.size(); ++i) {
        const quote::SentQuote& q = m_quotes[i];
        QStringList cells = {QString::fromStdString(q.strNumber), q.date.toString(Qt::ISODate),
                             QString::fromStdString(q.strCustomer), QString::fromStdString(quote::FormatCents(q.gross)),
                             QString::number(q.nLines)};
        // The number and customer match ignoring case; the ISO date text matches as typed, so part
        // of a date also matches. Totals and line counts are never searched.
        if (!filter.isEmpty() && !cells[0].contains(filter, Qt::CaseInsensitive) &&
            !cells[1].contains(filter) && !cells[2].contains(filter, Qt::CaseInsensitive))
            continue;
        rows.push_back(std::move(cells));
        m_shown.push_back(i);
    }
    // The rows made at once: one at a time, the table would tell its view of each.
    m_table.setRowCount(0);
    m_table.setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < m_table.rowCount(); ++row) {
        const QStringList& cells = rows[static_cast<std::size_t>(row)];
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns 3 and 4, the gross amount and the line count, are right-aligned as numbers.
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table.setItem(row, c, item);
        }
    }
    // The first shown row is selected, so "打开" acts on it without a click. An empty result leaves
    // no row, and Choose then returns at once.
    if (m_table.rowCount() > 0)
        m_table.selectRow(0);
}

void CHistoryDlg::Choose(Choice choice)
{
    const int row = m_table.currentRow();
    // Returns when there is no current row or the row lies beyond m_shown.
    if (row < 0 || static_cast<std::size_t>(row) >= m_shown.size())
        return;
    m_choice = choice;
    // The row goes through m_shown to the loaded quote, so a filtered table still yields the right
    // file.
    m_strChosen = m_quotes[m_shown[static_cast<std::size_t>(row)]].strPath;
    accept();
}
