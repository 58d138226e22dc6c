/*
 * Holds one quote being built from the price list and lets the user edit its header, lines,
 * discount and tax, then print, export or save it. The header fields, the line table (through
 * QuoteTableModel, which is given m_quote and m_vecChecks) and the summary labels all show the one
 * m_quote. Widget signals carry edits into the quote, and most accepted edits end in Changed(),
 * which refreshes totals and marks, autosaves to the file in the data folder and reports the line
 * count. RestoreAutosave sets that file, and customers, issuer, numbering and history all depend
 * on its folder; with no autosave path those features stay off. Changes to the lines and their
 * checks are made inside m_pModel->Reset callbacks, and messages raised during an event are
 * deferred through TellLater.
 */
#include "views/CQuoteWnd.h"

#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "config/DataFolderLock.h"
#include "config/QuoteSettings.h"
#include "config/Settings.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/OpenFileDialog.h"
#include "platform/SaveFileDialog.h"
#include "quote/AmountInWords.h"
#include "quote/QuoteColumns.h"
#include "quote/QuoteFile.h"
#include "quote/QuoteHistory.h"
#include "quote/QuoteNumbering.h"
#include "quote/QuotePdf.h"
#include "quote/QuoteWorkbook.h"
#include "views/QuoteTableModel.h"

namespace {

// The margin colour of the other views.
const QColor kBackColour(212, 208, 199);
// The view's content keeps the lists' margins: 15 px left and top, 25 px right and bottom.
constexpr int kInsetTopLeft = 15;
constexpr int kInsetBottomRight = 25;

// What a cell editor lets through: digits for 数量, a percentage with two decimals at most for
// 折扣率 (empty: the quote's rate). The quote checks the value itself as well.
const QRegularExpression kQuantityPattern(QStringLiteral("[0-9]{1,9}"));
// Accepts an empty text, 0 to 99 with up to two decimals, or 100 with up to two zero decimals. For
// example, "85", "7.5" and "100.00" pass, but "100.5", "101" and "8.125" do not. The decimals may
// be zero digits long, so "8." is accepted while typing.
const QRegularExpression kRatePattern(QStringLiteral("(100(\\.0{0,2})?|[0-9]{1,2}(\\.[0-9]{0,2})?)?"));

class QuoteEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every cell editor is a right-aligned QLineEdit; whether a column opens one at all is decided
    // by the model's flags. The 数量 column gets the digits-only pattern (one to nine digits, so at
    // most 999999999), and every other edited column gets the rate pattern. Each validator is
    // parented to its editor and goes with it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        const bool quantity = index.column() == quote::COL_QUANTITY;
        editor->setValidator(new QRegularExpressionValidator(quantity ? kQuantityPattern : kRatePattern, editor));
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return editor;
    }
};

// QString::fromStdString reads the bytes as UTF-8. The quote keeps its texts as UTF-8
// std::strings, and they return to it through toStdString.
QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Turns a chosen path into the byte form the file system expects (QFile::encodeName), for the
// quote functions that take std::string paths.
std::string PathOf(const QString& chosen)
{
    return QFile::encodeName(chosen).toStdString();
}

}  // namespace

CQuoteWnd::CQuoteWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CQuoteWnd"));
    // From here on the model is given m_quote and m_vecChecks; later changes to either are made
    // inside m_pModel->Reset, so the table is rebuilt around them.
    m_pModel = new QuoteTableModel(m_quote, m_vecChecks, this);
    m_table.setModel(m_pModel);
    m_table.setItemDelegate(new QuoteEditDelegate(&m_table));
    m_table.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With AnyKeyPressed, typing on a selected cell starts editing it. Delete never reaches the
    // table, because eventFilter takes it first.
    m_table.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_table.verticalHeader()->hide();
    // Lets eventFilter see the table's key presses, where Delete removes the selected lines.
    m_table.installEventFilter(this);
    // One width per column, in column order; the array's size is tied to QUOTE_COLUMN_COUNT.
    const int widths[quote::QUOTE_COLUMN_COUNT] = {50, 120, 220, 50, 70, 90, 60, 90, 110, 90, 110};
    for (int c = 0; c < quote::QUOTE_COLUMN_COUNT; ++c)
        m_table.setColumnWidth(c, widths[c]);

    m_dateQuote.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateQuote.setCalendarPopup(true);
    m_spinValidDays.setRange(0, 36500);  // as a quote file may hold
    m_spinValidDays.setSuffix(QStringLiteral(" 天"));
    m_editRate.setValidator(new QRegularExpressionValidator(kRatePattern, &m_editRate));
    m_editRate.setToolTip(QStringLiteral("没有单独折扣率的行按此计价：100 为原价，85 为八五折"));
    // The completer offers m_customerNames (filled by LoadCustomers) and matches any part of a
    // name, in either case. Picking a name runs ApplyCustomer with it.
    auto* completer = new QCompleter(&m_customerNames, &m_editCustomer);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_editCustomer.setCompleter(completer);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, &CQuoteWnd::ApplyCustomer);
    // The item index is the TaxMode value in both directions: FillHeaderFields sets the index from
    // the mode, and OnTaxEdited casts the index back. This order must therefore follow the enum.
    m_cmbTax.addItems({QStringLiteral("不计税"), QStringLiteral("含税"), QStringLiteral("不含税")});
    m_cmbTax.setToolTip(QStringLiteral("含税：价格已含税，税额从金额中分出；不含税：税额加在金额之上"));
    m_editTaxRate.setValidator(new QRegularExpressionValidator(kRatePattern, &m_editTaxRate));
    m_editTaxRate.setToolTip(QStringLiteral("税率（%），如 13"));
    m_btnReprice.setText(QStringLiteral("按新价格更新"));
    m_btnPrint.setText(QStringLiteral("打印"));
    m_btnPdf.setText(QStringLiteral("导出PDF"));
    m_btnExcel.setText(QStringLiteral("导出Excel"));
    m_btnNew.setText(QStringLiteral("新建"));
    m_btnOpen.setText(QStringLiteral("打开"));
    m_btnSaveAs.setText(QStringLiteral("另存为"));
    m_btnIssuer.setText(QStringLiteral("我方信息"));
    m_btnHistory.setText(QStringLiteral("历史报价单"));
    m_btnCustomers.setText(QStringLiteral("客户资料"));
    m_btnCustomers.setToolTip(QStringLiteral("添加、修改或删除客户及其默认折扣率"));
    m_editDelivery.setPlaceholderText(QStringLiteral("如：收款后 10 天"));
    m_editPayment.setPlaceholderText(QStringLiteral("如：款到发货"));
    m_editFreight.setPlaceholderText(QStringLiteral("如：包邮"));
    // Three lines show; more scroll. Tab goes on to the next field, as in the others.
    m_editNote.setTabChangesFocus(true);
    // Three line spacings plus 12 pixels; with a 17-pixel spacing that is 51 + 12 = 63 pixels.
    m_editNote.setFixedHeight(QFontMetrics(m_editNote.font()).lineSpacing() * 3 + 12);
    m_editNote.setAccessibleName(QStringLiteral("备注"));

    // The quote is made before the fields are filled, so the fields, tax columns and totals show
    // the fresh quote's defaults.
    m_quote = NewQuote();
    BuildLayout();
    // ConnectFields runs before FillHeaderFields. The guarded handlers see m_bFilling and ignore
    // the fill, and textEdited and editingFinished do not fire on setText, so the first fill
    // neither autosaves nor marks the quote unsaved.
    ConnectFields();
    FillHeaderFields();
    ShowTaxColumns();
    UpdateTotals();
    UpdateMarks();
}

// Lays out the header as a six-column grid of label/field pairs, with the table stretching below
// them and the totals and buttons under it.
void CQuoteWnd::BuildLayout()
{
    auto* fields = new QGridLayout;
    // Each field beside its label, which names it, also for screen readers (the field's buddy).
    // The cell may hold the field with something beside it.
    const auto place =
        [this, fields](const char* text, QWidget& field, int row, int col, int span = 1, QWidget* cell = nullptr) {
        auto* caption = new QLabel(QString::fromUtf8(text), this);
        caption->setBuddy(&field);
        fields->addWidget(caption, row, col, field.inherits("QPlainTextEdit") ? Qt::AlignTop : Qt::Alignment());
        fields->addWidget(cell ? cell : &field, row, col + 1, 1, span);
        // A screen reader finds a buddy label among the field's siblings only.
        if (cell)
            field.setAccessibleName(caption->text());
    };
    // A field with something beside it: the field takes the room.
    const auto beside = [this](QWidget& field, QWidget& other) -> QWidget* {
        auto* box = new QWidget(this);
        box->setSizePolicy(field.sizePolicy());  // it grows as the field alone would
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(&field, 1);
        row->addWidget(&other);
        return box;
    };
    // Rows 0 to 2 hold pairs at columns 0, 2 and 4. In row 3, 备注 spans columns 1 to 3, leaving
    // columns 4 and 5 for the tax mode and rate beside it.
    place("客户", m_editCustomer, 0, 0, 1, beside(m_editCustomer, m_btnCustomers));
    place("联系人", m_editContact, 0, 2);
    place("电话", m_editPhone, 0, 4);
    place("日期", m_dateQuote, 1, 0);
    place("有效期", m_spinValidDays, 1, 2, 1, beside(m_spinValidDays, m_stcValidUntil));
    place("整单折扣率", m_editRate, 1, 4);
    place("交货期", m_editDelivery, 2, 0);
    place("付款方式", m_editPayment, 2, 2);
    place("运费", m_editFreight, 2, 4);
    place("备注", m_editNote, 3, 0, 3);
    auto* tax = new QHBoxLayout;
    tax->addWidget(&m_cmbTax);
    tax->addWidget(&m_editTaxRate);
    tax->addWidget(new QLabel(QStringLiteral("%"), this));
    auto* taxCaption = new QLabel(QStringLiteral("税率"), this);
    taxCaption->setBuddy(&m_cmbTax);
    m_editTaxRate.setAccessibleName(QStringLiteral("税率(%)"));  // its label names the mode box
    fields->addWidget(taxCaption, 3, 4, Qt::AlignTop);
    fields->addLayout(tax, 3, 5, Qt::AlignTop);
    // The issuer, maker and number lines each span one label column and one field column.
    fields->addWidget(&m_stcIssuer, 4, 0, 1, 2);
    fields->addWidget(&m_stcMaker, 4, 2, 1, 2);
    fields->addWidget(&m_stcNumber, 4, 4, 1, 2);
    // The first two field columns hold a field with something beside it (客户资料, 有效期至):
    // they get the room first, so that a narrow window still shows what is typed there.
    fields->setColumnStretch(1, 2);
    fields->setColumnStretch(3, 2);
    fields->setColumnStretch(5, 1);
    for (QLabel* line : {&m_stcIssuer, &m_stcMaker, &m_stcNumber})
        line->setWordWrap(true);  // a narrow window takes them over two lines, never over each other

    auto* marks = new QHBoxLayout;
    marks->addWidget(&m_stcMarks, 1);
    marks->addWidget(&m_btnReprice);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {&m_btnPrint, &m_btnPdf, &m_btnExcel})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {&m_btnIssuer, &m_btnHistory, &m_btnNew, &m_btnOpen, &m_btnSaveAs})
        buttons->addWidget(b);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInsetTopLeft, kInsetTopLeft, kInsetBottomRight, kInsetBottomRight);
    column->addLayout(fields);
    m_table.setAccessibleName(QStringLiteral("报价单明细"));
    // With stretch 1, the table takes all the height the other rows leave.
    column->addWidget(&m_table, 1);
    column->addLayout(marks);
    column->addWidget(&m_stcTotals);
    column->addWidget(&m_stcTax);
    column->addWidget(&m_stcWords);
    column->addLayout(buttons);
    // Selectable, so the amount in words can be copied.
    m_stcWords.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void CQuoteWnd::ConnectFields()
{
    // For the line edits, field is a member pointer into QuoteHeader: text(m_editPhone,
    // &QuoteHeader::strPhone) stores every edit of that field in strPhone. textEdited fires only
    // on the user's edits, not on setText, so these handlers need no m_bFilling check. Each
    // keystroke autosaves through Changed.
    const auto text = [this](QLineEdit& edit, std::string quote::QuoteHeader::*field) {
        connect(&edit, &QLineEdit::textEdited, this, [this, field](const QString& value) {
            m_quote.Header().*field = value.toStdString();
            Changed();
        });
    };
    text(m_editCustomer, &quote::QuoteHeader::strCustomer);
    text(m_editContact, &quote::QuoteHeader::strContact);
    text(m_editPhone, &quote::QuoteHeader::strPhone);
    text(m_editDelivery, &quote::QuoteHeader::strDelivery);
    text(m_editPayment, &quote::QuoteHeader::strPayment);
    text(m_editFreight, &quote::QuoteHeader::strFreight);
    // textChanged also fires for setPlainText, so the guard skips the fill done in
    // FillHeaderFields.
    connect(&m_editNote, &QPlainTextEdit::textChanged, this, [this] {
        if (m_bFilling)
            return;
        m_quote.Header().strNote = m_editNote.toPlainText().toStdString();
        Changed();
    });
    // dateChanged and valueChanged also fire on setDate and setValue during a fill, hence the
    // guard. Both values feed the 有效期至 line.
    connect(&m_dateQuote, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_bFilling)
            return;
        m_quote.Header().date = date;
        ShowValidUntil();
        Changed();
    });
    connect(&m_spinValidDays, &QSpinBox::valueChanged, this, [this](int days) {
        if (m_bFilling)
            return;
        m_quote.Header().nValidDays = days;
        ShowValidUntil();
        Changed();
    });
    // editingFinished comes on Enter or on focus loss. OnRateEdited returns early when the value
    // is unchanged, so leaving the field untouched does nothing.
    connect(&m_editRate, &QLineEdit::editingFinished, this, &CQuoteWnd::OnRateEdited);
    // A new mode is checked at once, together with whatever the tax-rate field holds.
    connect(&m_cmbTax, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bFilling)
            OnTaxEdited();
    });
    connect(&m_editTaxRate, &QLineEdit::editingFinished, this, &CQuoteWnd::OnTaxEdited);

    connect(m_pModel, &QuoteTableModel::lineEdited, this, [this](int) { Changed(); });
    // A refused cell edit is told after the current event, not in the middle of the model's
    // commit.
    connect(m_pModel, &QuoteTableModel::editRefused, this, &CQuoteWnd::TellLater);
    connect(&m_btnReprice, &QPushButton::clicked, this, &CQuoteWnd::OnReprice);
    connect(&m_btnPrint, &QPushButton::clicked, this, &CQuoteWnd::OnPrint);
    connect(&m_btnPdf, &QPushButton::clicked, this, &CQuoteWnd::OnExportPdf);
    connect(&m_btnExcel, &QPushButton::clicked, this, &CQuoteWnd::OnExportWorkbook);
    connect(&m_btnNew, &QPushButton::clicked, this, &CQuoteWnd::OnNew);
    connect(&m_btnOpen, &QPushButton::clicked, this, &CQuoteWnd::OnOpen);
    connect(&m_btnSaveAs, &QPushButton::clicked, this, &CQuoteWnd::OnSaveAs);
    connect(&m_btnIssuer, &QPushButton::clicked, this, [this] {
        // These three buttons need the data folder, which exists only while an autosave path is
        // set; otherwise they show why nothing opens.
        const std::string folder = DataFolder();
        if (folder.empty())
            ShowMessageBox(QStringLiteral("没有可用的数据文件夹，无法保存我方信息。"));
        else
            emit issuerRequested(QString::fromStdString(folder));
    });
    connect(&m_btnHistory, &QPushButton::clicked, this, [this] {
        const std::string folder = DataFolder();
        if (folder.empty())
            ShowMessageBox(QStringLiteral("没有可用的数据文件夹，没有历史报价单。"));
        else
            emit historyRequested(QString::fromStdString(folder));
    });
    connect(&m_btnCustomers, &QToolButton::clicked, this, [this] {
        const std::string folder = DataFolder();
        if (folder.empty())
            ShowMessageBox(QStringLiteral("没有可用的数据文件夹，无法保存客户资料。"));
        else
            emit customersRequested(QString::fromStdString(folder));
    });
}

// --- the open quote ---------------------------------------------------------------------------

bool CQuoteWnd::RestoreAutosave(const std::string& path, std::string& error)
{
    // The path is set first because DataFolder, and through it LoadCustomers and ShowIssuer,
    // derive the folder from this path.
    m_strAutosavePath = path;
    LoadCustomers();
    ShowIssuer();
    std::error_code ec;
    // A missing file is no error: the fresh quote from the constructor stays, and the first change
    // writes the file. A failed check also lands here, since exists returns false when it sets ec.
    if (!std::filesystem::exists(path, ec))
        return true;
    quote::Quote saved;
    quote::QuoteFileProblem problem = quote::QuoteFileProblem::None;
    if (quote::LoadQuoteFile(path, saved, error, &problem)) {
        ShowQuote(std::move(saved));
        // A restored quote with lines counts as unsaved, so MayReplaceQuote asks before replacing
        // it; an empty one does not.
        m_bUnsaved = m_quote.Size() > 0;
        return true;
    }
    // Written by a later Quorvel, and sound: it stays where that version looks for it, and this
    // one does not save over it.
    if (problem == quote::QuoteFileProblem::NewerVersion) {
        // With no autosave path, Autosave writes nothing and DataFolder is empty, so customers,
        // issuer, numbering and history are also off.
        m_strAutosavePath.clear();
        error += "\n这个文件保持原样；在升级之前，报价单不会自动保存。";
        return false;
    }
    // Never saved over: the user may still want what is in it, as in one put aside before.
    const std::string aside = quote::AsideName(path);
    // An existing aside file is not replaced. Its presence becomes an error, so the unreadable
    // file stays where it is and autosave is switched off below.
    if (std::filesystem::exists(aside, ec))
        ec = std::make_error_code(std::errc::file_exists);
    else
        std::filesystem::rename(path, aside, ec);
    if (ec) {
        m_strAutosavePath.clear();
        error += "\n报价单将不会自动保存，直到这个文件被移走。";
    } else {
        error += "\n这个文件已改名为“" + aside + "”，现在是一个新的报价单。";
    }
    // Each unreadable-file branch returns false, with error extended by what became of the file;
    // only a missing or loaded file returns true.
    return false;
}

// Replaces the whole quote: inside the Reset callback the quote is swapped and m_vecChecks is
// rebuilt from empty by Recheck, one entry per line. m_bUnsaved is left alone; each caller sets
// it.
void CQuoteWnd::ShowQuote(quote::Quote quote)
{
    m_pModel->Reset([&] {
        m_quote = std::move(quote);
        m_vecChecks.clear();
        Recheck();
    });
    FillHeaderFields();
    ShowTaxColumns();
    UpdateTotals();
    UpdateMarks();
    // Reports the new line count as Changed does, though nothing is autosaved here.
    emit linesChanged(static_cast<int>(m_quote.Size()));
}

// Copies the header into the widgets with m_bFilling set, so the guarded handlers in ConnectFields
// ignore the signals this causes. The flag must stay set until the last widget is filled.
void CQuoteWnd::FillHeaderFields()
{
    m_bFilling = true;
    const quote::QuoteHeader& h = m_quote.Header();
    m_editCustomer.setText(Utf8(h.strCustomer));
    m_editContact.setText(Utf8(h.strContact));
    m_editPhone.setText(Utf8(h.strPhone));
    m_editDelivery.setText(Utf8(h.strDelivery));
    m_editPayment.setText(Utf8(h.strPayment));
    m_editFreight.setText(Utf8(h.strFreight));
    // Only when it differs: setting the text moves the cursor to the start of the field.
    if (m_editNote.toPlainText() != Utf8(h.strNote))
        m_editNote.setPlainText(Utf8(h.strNote));
    m_dateQuote.setDate(h.date);
    m_spinValidDays.setValue(h.nValidDays);
    ShowValidUntil();
    ShowIssuer();
    m_editRate.setText(Utf8(quote::FormatRate(h.rate)));
    m_cmbTax.setCurrentIndex(static_cast<int>(h.taxMode));
    m_editTaxRate.setText(Utf8(quote::FormatRate(h.taxRate)));
    // The tax rate can be edited only while a tax mode applies.
    m_editTaxRate.setEnabled(h.taxMode != quote::TaxMode::None);
    ShowMakerTexts();
    // A quote has no number until EnsureNumber gives it one, on output or on Save As.
    m_stcNumber.setText(h.strNumber.empty() ? QStringLiteral("报价单号：（保存、打印或导出时编号）")
                                            : QStringLiteral("报价单号：") + Utf8(h.strNumber));
    m_bFilling = false;
}

// The common tail of accepted edits, in this order: mark the quote unsaved, refresh sums and
// marks, write the autosave file, and report the line count.
void CQuoteWnd::Changed()
{
    m_bUnsaved = true;
    UpdateTotals();
    UpdateMarks();
    Autosave();
    emit linesChanged(static_cast<int>(m_quote.Size()));
}

void CQuoteWnd::UpdateTotals()
{
    // Totals are recomputed from the quote each time and formatted as cents. The tax line is
    // filled even while hidden, and the amount in words always uses gross.
    const quote::QuoteTotals totals = m_quote.Totals();
    m_stcTotals.setText(
        QStringLiteral("合计：数量 %1，金额 %2 元").arg(totals.nQuantity).arg(Utf8(quote::FormatCents(totals.amount))));
    m_stcTax.setVisible(m_quote.HasTax());
    m_stcTax.setText(QStringLiteral("不含税金额 %1 元，税额 %2 元，价税合计 %3 元（税率 %4%，%5）")
                         .arg(Utf8(quote::FormatCents(totals.net)), Utf8(quote::FormatCents(totals.tax)),
                              Utf8(quote::FormatCents(totals.gross)), Utf8(quote::FormatRate(m_quote.Header().taxRate)),
                              Utf8(quote::TaxModeText(m_quote.Header().taxMode))));
    m_stcWords.setText(QStringLiteral("大写金额：") + Utf8(quote::AmountInWords(totals.gross)));
}

void CQuoteWnd::UpdateMarks()
{
    // Counts the checks by kind. With 2 changed lines and 1 gone line, both counts show, joined by
    // "；"; with none, the line is hidden. The 按新价格更新 button shows only when some price changed.
    const auto count = [this](quote::LineCheck::Kind kind) {
        return std::count_if(m_vecChecks.begin(), m_vecChecks.end(),
                             [kind](const quote::LineCheck& c) { return c.kind == kind; });
    };
    const auto changed = count(quote::LineCheck::Kind::PriceChanged);
    const auto gone = count(quote::LineCheck::Kind::Gone);
    QStringList parts;
    if (changed > 0)
        parts << QStringLiteral("%1 行的面价在价格表中已调整（黄色）").arg(changed);
    if (gone > 0)
        parts << QStringLiteral("%1 行的型号已不在价格表中（红色）").arg(gone);
    m_stcMarks.setText(parts.join(QStringLiteral("；")));
    m_stcMarks.setVisible(!parts.isEmpty());
    m_btnReprice.setVisible(changed > 0);
}

void CQuoteWnd::Autosave()
{
    // Without an autosave path nothing is written and no failure is told.
    if (m_strAutosavePath.empty())
        return;
    std::string error;
    // Kept apart from whatever else writes the folder's files (the command line, a helper).
    const std::optional<DataFolderLock> lock = DataFolderLock::Acquire(
        std::filesystem::path(m_strAutosavePath).parent_path().string(), &error, std::chrono::seconds(2));
    // After a good save the numbered copy is kept as well. The failing flag is cleared first, so a
    // failure there is told afresh.
    if (lock && quote::SaveQuoteFile(m_quote, m_strAutosavePath, error)) {
        m_bAutosaveFailing = false;
        KeepNumbered();
        return;
    }
    // Only the first failure in a run is told; later ones stay quiet until a save succeeds.
    if (m_bAutosaveFailing)
        return;
    m_bAutosaveFailing = true;
    TellLater(QStringLiteral("报价单自动保存失败。") + Utf8(error));
}

std::string CQuoteWnd::DataFolder() const
{
    // The folder of the autosave file, or empty when there is none: nothing restored, a file from
    // a newer version, or a file that could not be moved aside.
    return m_strAutosavePath.empty() ? std::string()
                                     : std::filesystem::path(m_strAutosavePath).parent_path().string();
}

quote::QuoteIssuer CQuoteWnd::CurrentIssuer(bool bQuiet)
{
    // With no folder, the default-constructed issuer comes back, and no message is shown. bQuiet
    // hides the load error but not the notice.
    quote::QuoteIssuer issuer;
    const std::string folder = DataFolder();
    std::string error, notice;
    if (folder.empty())
        return issuer;
    if (!quote::LoadIssuer(folder, issuer, error, notice) && !bQuiet)
        ShowMessageBox(Utf8(error) + QStringLiteral("\n报价单将不带我方信息输出。"));
    if (!notice.empty())
        ShowMessageBox(Utf8(notice));  // the file was put aside: said whenever it happens
    return issuer;
}

quote::QuoteIssuer CQuoteWnd::OutputIssuer()
{
    // A quote that has taken an issuer outputs that one, passed through KeptIssuerInFolder with
    // the data folder. Otherwise the folder's current issuer is used, and a load failure is
    // reported.
    return m_quote.Header().issuer ? quote::KeptIssuerInFolder(DataFolder(), *m_quote.Header().issuer)
                                   : CurrentIssuer();
}

void CQuoteWnd::TakeIssuer()
{
    // Runs when the quote is numbered and when the issuer is edited after that. The header takes
    // kept whether or not KeepIssuerForQuote succeeded.
    const std::string folder = DataFolder();
    if (folder.empty())
        return;
    quote::QuoteIssuer kept;
    std::string error;
    if (!quote::KeepIssuerForQuote(folder, CurrentIssuer(), kept, error))
        ShowMessageBox(Utf8(error) + QStringLiteral("\n这张报价单将不带这张图片。"));
    m_quote.Header().issuer = kept;
    ShowIssuer();
}

void CQuoteWnd::IssuerEdited()
{
    // An unnumbered quote holds no issuer of its own, so only the label is refreshed. A numbered
    // quote takes the edited issuer and is saved.
    if (m_quote.Header().strNumber.empty()) {
        ShowIssuer();  // taken when the quote is numbered
        return;
    }
    TakeIssuer();
    Changed();
}

void CQuoteWnd::ShowIssuer()
{
    const std::optional<quote::QuoteIssuer>& own = m_quote.Header().issuer;
    // A quote without its own issuer shows the folder's current one, read quietly, because this
    // runs on every show.
    const std::string name = own ? own->strName : CurrentIssuer(true).strName;
    QString text = QStringLiteral("我方：") + (name.empty() ? QStringLiteral("（未填写）") : Utf8(name));
    if (own)
        text += QStringLiteral("（随报价单保存）");
    m_stcIssuer.setText(text);
    m_stcIssuer.setToolTip(own ? QStringLiteral("这张报价单发出时的我方信息；修改“我方信息”后它随之更新")
                               : QStringLiteral("报价单编号时记下当时的我方信息"));
}

void CQuoteWnd::ShowValidUntil()
{
    const quote::QuoteHeader& h = m_quote.Header();
    // The date plus nValidDays, in yyyy-MM-dd form: with 30 valid days it shows the day 30 days
    // after the quote's date. An invalid date leaves the text empty.
    m_stcValidUntil.setText(
        h.date.isValid() ? QStringLiteral("至 ") + h.date.addDays(h.nValidDays).toString(Qt::ISODate) : QString());
}

void CQuoteWnd::CustomersEdited(const QString& strChosen)
{
    // Reloads the book after the customers were edited and, if one was picked there, fills it into
    // the quote.
    LoadCustomers();
    if (!strChosen.isEmpty())
        ApplyCustomer(strChosen);
}

void CQuoteWnd::LoadCustomers()
{
    const std::string folder = DataFolder();
    std::string error, notice;
    if (folder.empty())
        return;
    // Errors and notices are deferred through TellLater, since this also runs inside
    // RestoreAutosave and the customer handlers.
    if (!m_book.Load(folder, error, notice))
        TellLater(Utf8(error));
    if (!notice.empty())
        TellLater(Utf8(notice));
    QStringList names;
    // The completer lists names in the book's order.
    for (const quote::Customer& c : m_book.Customers())
        names << Utf8(c.strName);
    m_customerNames.setStringList(names);
}

void CQuoteWnd::ApplyCustomer(const QString& strName)
{
    // An exact lookup: a name not in the book changes nothing. If the rate is refused, the name,
    // contact and phone are still taken.
    const quote::Customer* customer = m_book.Find(strName.toStdString());
    if (!customer)
        return;
    quote::QuoteHeader& h = m_quote.Header();
    h.strCustomer = customer->strName;
    h.strContact = customer->strContact;
    h.strPhone = customer->strPhone;
    std::string error;
    if (!m_quote.SetRate(customer->rate, error))
        TellLater(Utf8(error));
    // The line prices depend on the rate, so an empty Reset redraws the table from the changed
    // quote.
    m_pModel->Reset([] {});
    FillHeaderFields();
    Changed();
}

void CQuoteWnd::OfferToAddCustomer()
{
    const quote::QuoteHeader& h = m_quote.Header();
    const std::string folder = DataFolder();
    // Nothing is asked when the name is empty, when there is no folder, or, below, when the book
    // already has the name.
    if (h.strCustomer.empty() || folder.empty())
        return;
    LoadCustomers();  // the command line may have added it meanwhile
    if (m_book.Find(h.strCustomer) ||
        ShowMessageBox(QStringLiteral("客户“%1”不在客户资料中，是否添加？").arg(Utf8(h.strCustomer)),
                       MessageButtons::YesNo) != MessageAnswer::Ok)
        return;
    std::string error, notice;
    // The new entry takes the quote's contact, phone and rate, with an empty fourth field.
    if (!m_book.AddKept(folder, {h.strCustomer, h.strContact, h.strPhone, std::string(), h.rate}, error, notice))
        ShowMessageBox(Utf8(error));
    LoadCustomers();
}

bool CQuoteWnd::EnsureNumber()
{
    // Returns true when the quote already has a number or cannot get one. It returns false only
    // when numbering fails, and the output callers then stop.
    if (!m_quote.Header().strNumber.empty())
        return true;
    if (m_strAutosavePath.empty())
        return true;  // no data folder to count in (the user was told at start): out without a number
    const std::string folder = std::filesystem::path(m_strAutosavePath).parent_path().string();
    std::string error, notice;
    const std::optional<std::string> number =
        quote::QuoteNumbering(folder).Next(settings::QuoteNumberPrefix(), m_quote.Header().date, error, notice);
    if (!notice.empty())
        ShowMessageBox(Utf8(notice));
    if (!number) {
        ShowMessageBox(Utf8(error));
        return false;
    }
    m_quote.Header().strNumber = *number;
    // The issuer is taken into the header before Changed saves, so the autosave and numbered
    // copies carry the issuer that was current when the quote was numbered.
    TakeIssuer();
    FillHeaderFields();
    Changed();
    OfferToAddCustomer();
    return true;
}

void CQuoteWnd::KeepNumbered()
{
    // Runs after each good autosave and acts only on numbered quotes. Its failures share the
    // autosave flag, so one message covers both.
    if (m_quote.Header().strNumber.empty() || m_strAutosavePath.empty())
        return;
    std::string error;
    if (!quote::KeepNumberedQuote(std::filesystem::path(m_strAutosavePath).parent_path().string(), m_quote, error) &&
        !m_bAutosaveFailing) {
        m_bAutosaveFailing = true;
        TellLater(QStringLiteral("报价单自动保存失败。") + Utf8(error));
    }
}

QString CQuoteWnd::DefaultFileName(const QString& strSuffix) const
{
    // Builds "报价单", then "-number" if there is one, then "-customer" with the characters in the
    // pattern replaced by "_", cut to 40 UTF-16 units. For example, number Q7 and customer "A/B
    // Co" give "报价单-Q7-A_B Co.pdf", since simplified collapses the double space.
    QString name = QStringLiteral("报价单");
    const quote::QuoteHeader& h = m_quote.Header();
    if (!h.strNumber.empty())
        name += QLatin1Char('-') + Utf8(h.strNumber);
    QString customer = Utf8(h.strCustomer).simplified();
    // A customer's name may hold what a file name cannot.
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    customer.replace(unsafe, QStringLiteral("_"));
    if (!customer.isEmpty())
        name += QLatin1Char('-') + customer.left(40);
    return name + QLatin1Char('.') + strSuffix;
}

void CQuoteWnd::Recheck()
{
    // Without a price table, every line gets a default check, so the marks count nothing. Either
    // way the vector ends with one entry per line.
    if (m_pPrices)
        m_vecChecks = m_quote.Compare(*m_pPrices);
    else
        m_vecChecks.assign(m_quote.Size(), {});
}

void CQuoteWnd::TakeHeaderTexts()
{
    // The owner's callback gives the maker's phone and the price date in GBK; the header stores
    // them as UTF-8. Without a callback the header keeps its texts.
    if (!m_fnHeaderTexts)
        return;
    std::string phone, date;
    m_fnHeaderTexts(phone, date);
    m_quote.Header().strMakerPhone = codepage::GbkToUtf8(phone);
    m_quote.Header().strPriceDate = codepage::GbkToUtf8(date);
    ShowMakerTexts();
}

void CQuoteWnd::ShowMakerTexts()
{
    const quote::QuoteHeader& h = m_quote.Header();
    m_stcMaker.setText(
        QStringLiteral("厂家电话：%1        价格日期：%2").arg(Utf8(h.strMakerPhone), Utf8(h.strPriceDate)));
}

void CQuoteWnd::SetPrices(std::shared_ptr<const PriceTable> prices)
{
    // A new price table rechecks every line against it inside Reset, so colours and marks follow
    // it.
    m_pPrices = std::move(prices);
    m_pModel->Reset([&] { Recheck(); });
    UpdateMarks();
}

bool CQuoteWnd::AddRecords(const std::vector<const PriceRecord*>& records)
{
    // All records are converted before the quote is touched, so one bad record adds nothing.
    // Returns true only when lines were added.
    std::vector<quote::QuoteProduct> products;
    products.reserve(records.size());
    std::string error;
    for (const PriceRecord* record : records) {
        std::optional<quote::QuoteProduct> product = quote::ProductFromRecord(*record, error);
        if (!product) {
            ShowMessageBox(Utf8(error));
            return false;
        }
        products.push_back(std::move(*product));
    }
    if (products.empty())
        return false;
    if (products.size() > kAskAboveRows &&
        ShowMessageBox(QStringLiteral("要把选中的 %1 行都加入报价单吗？").arg(products.size()),
                       MessageButtons::YesNo) != MessageAnswer::Ok)
        return false;
    std::optional<std::vector<std::size_t>> lines;
    m_pModel->Reset([&] {
        lines = m_quote.AddEach(products, error);
        // The new lines are priced from the list on screen.
        m_vecChecks.resize(m_quote.Size());
    });
    // If AddEach failed, m_vecChecks was still resized to the quote's size, so the two stay in
    // step.
    if (!lines) {
        ShowMessageBox(Utf8(error));
        return false;
    }
    TakeHeaderTexts();
    Changed();
    // The last added line is selected and scrolled into view.
    const int last = static_cast<int>(lines->back());
    m_table.selectRow(last);
    m_table.scrollTo(m_pModel->index(last, 0));
    return true;
}

void CQuoteWnd::OnRateEdited()
{
    // For example, "85" while the rate is 100 sets 85 and redraws; an unchanged value returns at
    // once. A bad or refused value puts the quote's rate back into the field and says why after
    // the event.
    const QString text = m_editRate.text().trimmed();
    const std::optional<quote::Rate> rate = quote::ParseRate(text.toStdString());
    std::string error;
    if (rate && *rate == m_quote.Header().rate)
        return;
    if (!rate || !m_quote.SetRate(*rate, error)) {
        m_editRate.setText(Utf8(quote::FormatRate(m_quote.Header().rate)));
        TellLater(rate ? Utf8(error) : QStringLiteral("整单折扣率须是 0 到 100 之间的数，最多两位小数"));
        return;
    }
    m_pModel->Reset([] {});
    Changed();
}

void CQuoteWnd::OnTaxEdited()
{
    // Mode and rate are checked together; the index is clamped to 0..2 and cast to TaxMode. On a
    // refusal, FillHeaderFields puts back both the mode and the rate under m_bFilling, so the
    // combo's change does not re-enter here.
    const auto mode = static_cast<quote::TaxMode>(std::clamp(m_cmbTax.currentIndex(), 0, 2));
    const std::optional<quote::Rate> rate = quote::ParseRate(m_editTaxRate.text().trimmed().toStdString());
    const quote::QuoteHeader& h = m_quote.Header();
    std::string error;
    if (rate && *rate == h.taxRate && mode == h.taxMode)
        return;
    if (!rate || !m_quote.SetTax(mode, *rate, error)) {
        FillHeaderFields();
        TellLater(rate ? Utf8(error) : QStringLiteral("税率须是 0 到 100 之间的数，最多两位小数"));
        return;
    }
    m_editTaxRate.setEnabled(mode != quote::TaxMode::None);
    m_pModel->Reset([] {});
    // The tax mode decides which columns the table shows.
    ShowTaxColumns();
    Changed();
}

void CQuoteWnd::ShowTaxColumns()
{
    // Shows the columns listed by QuoteColumnsOf and hides each of the others.
    const std::vector<int> shown = quote::QuoteColumnsOf(m_quote);
    for (int c = 0; c < quote::QUOTE_COLUMN_COUNT; ++c)
        m_table.setColumnHidden(c, std::find(shown.begin(), shown.end(), c) == shown.end());
}

quote::Quote CQuoteWnd::NewQuote()
{
    quote::Quote fresh;
    // Read here, on the user-interface thread, as every setting is.
    fresh.Header().taxMode = quote::TaxMode::Included;
    fresh.Header().taxRate = settings::TaxRate();
    return fresh;
}

void CQuoteWnd::RemoveSelectedLines()
{
    // The selected rows are removed from the quote, then their checks. The checks are sorted and
    // erased from the highest index down, so no erasure shifts a later one: rows {4, 1} become {1,
    // 4}, and 4 is erased before 1.
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : m_table.selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    if (rows.empty())
        return;
    m_pModel->Reset([&] {
        m_quote.Remove(rows);
        std::sort(rows.begin(), rows.end());
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (*it < m_vecChecks.size())
                m_vecChecks.erase(m_vecChecks.begin() + static_cast<std::ptrdiff_t>(*it));
    });
    Changed();
}

void CQuoteWnd::OnReprice()
{
    // Reprices from the current table and rechecks, so the changed marks clear. Nothing happens
    // without prices, and Recheck runs even if Reprice fails.
    if (!m_pPrices)
        return;
    std::string error;
    std::optional<std::size_t> repriced;
    m_pModel->Reset([&] {
        repriced = m_quote.Reprice(*m_pPrices, error);
        Recheck();
    });
    if (!repriced) {
        ShowMessageBox(Utf8(error));
        return;
    }
    TakeHeaderTexts();
    Changed();
}

// --- files and paper --------------------------------------------------------------------------

bool CQuoteWnd::HasLines()
{
    // Output needs at least one line; otherwise a hint on adding lines is shown and false is
    // returned.
    if (m_quote.Size() > 0)
        return true;
    ShowMessageBox(
        QStringLiteral("报价单中还没有产品：请在价格列表中选中产品，按 Ctrl+Enter、双击或右键“加入报价单”。"));
    return false;
}

bool CQuoteWnd::MayReplaceQuote(const QString& strWhat)
{
    // A numbered quote is kept under its number at every change: nothing of it is lost.
    if (!m_bUnsaved || m_quote.Size() == 0 || !m_quote.Header().strNumber.empty())
        return true;
    // Asks only for an unsaved, non-empty, unnumbered quote; strWhat names the action in the
    // question.
    return ShowMessageBox(QStringLiteral("当前报价单还没有另存，%1后它的内容将不再显示。是否继续？").arg(strWhat),
                          MessageButtons::YesNo) == MessageAnswer::Ok;
}

std::optional<std::string> CQuoteWnd::ChooseSavePath(const QString& strInitialName, const QStringList& filters,
                                                     const QString& strSuffix)
{
    // Opens the dialog in the folder from settings. The chosen folder is remembered even if the
    // replace question is then declined. nullopt means cancelled.
    SaveFileRequest request;
    request.strInitialName = strInitialName;
    request.nameFilters = filters;
    request.strDefaultSuffix = strSuffix;
    request.strFolder = QString::fromStdString(settings::SaveDialogFolder());
    const std::optional<QString> chosen = ShowSaveFileDialog(this, request);
    if (!chosen)
        return std::nullopt;
    settings::SetExportFolder(QFileInfo(*chosen).absolutePath().toStdString());
    if (QFileInfo::exists(*chosen) &&
        ShowMessageBox(QStringLiteral("“%1”已存在，是否替换？").arg(QFileInfo(*chosen).fileName()),
                       MessageButtons::YesNo) != MessageAnswer::Ok)
        return std::nullopt;
    return PathOf(*chosen);
}

void CQuoteWnd::OnPrint()
{
    // Checks run in this order: lines, number, font, then the preview.
    if (!HasLines() || !EnsureNumber())
        return;
    std::string error;
    if (quote::QuoteFontFamily(error).isEmpty()) {
        ShowMessageBox(Utf8(error));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("报价单"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览 - 报价单"));
    bool failed = false;
    const quote::QuoteIssuer issuer = OutputIssuer();
    // paintRequested may arrive more than once, for each preview redraw and for the print. Any
    // failed paint is remembered and told after the dialog closes. The issuer is read once above,
    // so repaints do not reload it.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        if (quote::PaintQuote(m_quote, *target, error, issuer) == 0)
            failed = true;
    });
    preview.exec();
    if (failed)
        ShowMessageBox(Utf8(error));
}

void CQuoteWnd::OnExportPdf()
{
    if (!HasLines() || !EnsureNumber())
        return;
    const std::optional<std::string> path =
        ChooseSavePath(DefaultFileName(QStringLiteral("pdf")), {QStringLiteral("PDF 文件(*.pdf)")}, QStringLiteral("pdf"));
    std::string error;
    // A cancelled dialog writes nothing; a write error is shown.
    if (path && !quote::WriteQuotePdf(m_quote, *path, error, OutputIssuer()))
        ShowMessageBox(Utf8(error));
}

void CQuoteWnd::OnExportWorkbook()
{
    if (!HasLines() || !EnsureNumber())
        return;
    const std::optional<std::string> path =
        ChooseSavePath(DefaultFileName(QStringLiteral("xlsx")),
                       {QStringLiteral("Excel 工作簿(*.xlsx)"), QStringLiteral("Excel 97-2003 工作簿(*.xls)")},
                       QStringLiteral("xlsx"));
    std::string error;
    // Both filters lead to the same WriteQuoteWorkbook call with the chosen path.
    if (path && !quote::WriteQuoteWorkbook(m_quote, *path, error, OutputIssuer()))
        ShowMessageBox(Utf8(error));
}

void CQuoteWnd::OnNew()
{
    if (!MayReplaceQuote(QStringLiteral("新建")))
        return;
    // The new quote is autosaved at once, so the autosave file no longer holds the replaced one.
    // It then counts as saved.
    ShowQuote(NewQuote());
    Autosave();
    m_bUnsaved = false;
}

void CQuoteWnd::OnOpen()
{
    if (!MayReplaceQuote(QStringLiteral("打开")))
        return;
    OpenFileRequest request;
    request.strCaption = QStringLiteral("打开报价单");
    request.nameFilters = {QStringLiteral("报价单(*.json)"), QStringLiteral("所有文件(*)")};
    const std::optional<QString> chosen = ShowOpenFileDialog(this, request);
    if (!chosen)
        return;
    quote::Quote opened;
    std::string error;
    if (!quote::LoadQuoteFile(PathOf(*chosen), opened, error)) {
        ShowMessageBox(Utf8(error));
        return;
    }
    // The opened quote replaces the autosave file's contents and counts as saved, since it is on
    // disk.
    ShowQuote(std::move(opened));
    Autosave();
    m_bUnsaved = false;
}

bool CQuoteWnd::OpenSentQuote(const std::string& path, bool bCopyAsNew)
{
    // Shows a sent quote as it is, or, with bCopyAsNew, a copy dated today. Returns false when the
    // user declines or the file cannot be loaded.
    if (!MayReplaceQuote(bCopyAsNew ? QStringLiteral("复制为新报价单") : QStringLiteral("打开")))
        return false;
    quote::Quote sent;
    std::string error;
    if (!quote::LoadQuoteFile(path, sent, error)) {
        ShowMessageBox(Utf8(error));
        return false;
    }
    if (!bCopyAsNew) {
        ShowQuote(std::move(sent));
        Autosave();
        m_bUnsaved = false;
        return true;
    }
    ShowQuote(quote::CopyAsNewQuote(sent, QDate::currentDate()));
    if (m_pPrices) {
        // Today's prices, with the marks of the lines they changed left on.
        std::optional<std::size_t> repriced;
        m_pModel->Reset([&] { repriced = m_quote.Reprice(*m_pPrices, error); });
        if (!repriced)
            ShowMessageBox(Utf8(error));
        TakeHeaderTexts();
    }
    // The copy counts as unsaved and is autosaved.
    Changed();
    return true;
}

void CQuoteWnd::OnSaveAs()
{
    // Save As numbers the quote first, even an empty one; only a good save clears the unsaved
    // flag.
    if (!EnsureNumber())
        return;
    const std::optional<std::string> path =
        ChooseSavePath(DefaultFileName(QStringLiteral("json")), {QStringLiteral("报价单(*.json)")}, QStringLiteral("json"));
    if (!path)
        return;
    std::string error;
    if (!quote::SaveQuoteFile(m_quote, *path, error)) {
        ShowMessageBox(Utf8(error));
        return;
    }
    m_bUnsaved = false;
}

void CQuoteWnd::TellLater(const QString& text)
{
    // The message is queued to show after the current event returns. With this as context, it is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [text] { ShowMessageBox(text); });
}

// --- painting and keys ------------------------------------------------------------------------

void CQuoteWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole window with the margin colour; the child widgets draw over it.
    painter.fillRect(rect(), kBackColour);
}

void CQuoteWnd::showEvent(QShowEvent* event)
{
    // Refreshes the issuer line each time the window is shown.
    ShowIssuer();
    QWidget::showEvent(event);
}

bool CQuoteWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on the table removes the selected lines and is consumed. While a cell editor has
    // focus its keys go to the editor rather than the table, so Delete edits the text there.
    if (watched == &m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveSelectedLines();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
