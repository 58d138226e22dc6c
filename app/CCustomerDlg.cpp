/*
 * Edits the customer book loaded from the folder, shown as a read-only, single-selection table.
 * Fill rebuilds the table and selects a row by name. ShowChosen copies the selected entry into the
 * fields and records its name in m_strEditing, which tells later saves which entry they replace.
 * Each edit goes through Change, which passes a lambda and the folder to ChangeKept and reports
 * any notice or error. After a successful change the table is refilled from m_book. "选用" first
 * keeps the fields when they differ from the book, then records the name and accepts.
 */
#include "app/CCustomerDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Trimmed(const QLineEdit& edit)
{
    return edit.text().trimmed().toStdString();
}

}  // namespace

CCustomerDlg::CCustomerDlg(const std::string& strFolder, QWidget* parent) : QDialog(parent), m_strFolder(strFolder)
{
    setObjectName(QStringLiteral("CCustomerDlg"));
    setWindowTitle(QStringLiteral("客户资料"));
    m_table.setColumnCount(5);
    m_table.setHorizontalHeaderLabels({QStringLiteral("客户"), QStringLiteral("联系人"), QStringLiteral("电话"),
                                       QStringLiteral("地址"), QStringLiteral("折扣率")});
    m_table.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table.setSelectionMode(QAbstractItemView::SingleSelection);
    m_table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table.verticalHeader()->hide();
    m_table.horizontalHeader()->setStretchLastSection(true);
    m_table.setColumnWidth(0, 180);
    m_table.setColumnWidth(2, 130);
    m_table.setColumnWidth(3, 200);
    m_table.setAccessibleName(QStringLiteral("客户列表"));
    m_editRate.setPlaceholderText(QStringLiteral("100 为原价，85 为八五折"));
    m_btnNew.setText(QStringLiteral("新增"));
    m_btnSave.setText(QStringLiteral("保存"));
    m_btnRemove.setText(QStringLiteral("删除"));
    m_btnUse.setText(QStringLiteral("选用"));
    m_btnUse.setToolTip(QStringLiteral("用这个客户填写当前报价单的表头和折扣率"));
    m_btnClose.setText(QStringLiteral("关闭"));
    m_btnSave.setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("客户名称"), &m_editName);
    form->addRow(QStringLiteral("联系人"), &m_editContact);
    form->addRow(QStringLiteral("电话"), &m_editPhone);
    form->addRow(QStringLiteral("地址"), &m_editAddress);
    form->addRow(QStringLiteral("默认折扣率(%)"), &m_editRate);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {&m_btnNew, &m_btnSave, &m_btnRemove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(&m_btnUse);
    buttons->addWidget(&m_btnClose);
    auto* column = new QVBoxLayout(this);
    column->addWidget(&m_table, 1);
    column->addLayout(form);
    column->addLayout(buttons);
    resize(720, 520);

    connect(&m_table, &QTableWidget::itemSelectionChanged, this, &CCustomerDlg::ShowChosen);
    connect(&m_table, &QTableWidget::cellDoubleClicked, this, &CCustomerDlg::OnUse);
    connect(&m_btnNew, &QPushButton::clicked, this, &CCustomerDlg::OnNew);
    connect(&m_btnSave, &QPushButton::clicked, this, &CCustomerDlg::OnSave);
    connect(&m_btnRemove, &QPushButton::clicked, this, &CCustomerDlg::OnRemove);
    connect(&m_btnUse, &QPushButton::clicked, this, &CCustomerDlg::OnUse);
    connect(&m_btnClose, &QPushButton::clicked, this, &CCustomerDlg::reject);

    std::string error, notice;
    // A failed load is reported, but the dialog still opens and shows whatever m_book holds.
    if (!m_book.Load(m_strFolder, error, notice))
        ShowMessageBox(Utf8(error));
    if (!notice.empty())
        ShowMessageBox(Utf8(notice));
    // Starts with the first customer chosen, or with cleared fields when the book is empty.
    Fill(m_book.Customers().empty() ? std::string() : m_book.Customers().front().strName);
}

void CCustomerDlg::Fill(const std::string& strSelect)
{
    // Selection signals are blocked while rows are rebuilt, so ShowChosen runs once, at the end,
    // after the selection is settled.
    const QSignalBlocker quiet(&m_table);
    m_table.setRowCount(0);
    int selected = -1;
    for (const quote::Customer& c : m_book.Customers()) {
        const int row = m_table.rowCount();
        m_table.insertRow(row);
        const QStringList cells = {Utf8(c.strName), Utf8(c.strContact), Utf8(c.strPhone), Utf8(c.strAddress),
                                   Utf8(quote::FormatRate(c.rate))};
        for (int col = 0; col < cells.size(); ++col)
            m_table.setItem(row, col, new QTableWidgetItem(cells[col]));
        // Names are matched exactly; if several rows share the name, the last one is selected.
        if (c.strName == strSelect)
            selected = row;
    }
    if (selected >= 0)
        m_table.selectRow(selected);
    else
        m_table.clearSelection();
    ShowChosen();
}

void CCustomerDlg::ShowChosen()
{
    const QList<QTableWidgetItem*> items = m_table.selectedItems();
    const quote::Customer* c =
        items.isEmpty() ? nullptr : m_book.Find(m_table.item(items.front()->row(), 0)->text().toStdString());
    m_strEditing = c ? c->strName : std::string();
    m_editName.setText(c ? Utf8(c->strName) : QString());
    m_editContact.setText(c ? Utf8(c->strContact) : QString());
    m_editPhone.setText(c ? Utf8(c->strPhone) : QString());
    m_editAddress.setText(c ? Utf8(c->strAddress) : QString());
    // With nothing chosen, the rate shows the full rate, the same value FieldsCustomer uses for a
    // blank rate field.
    m_editRate.setText(Utf8(quote::FormatRate(c ? c->rate : quote::kFullRate)));
    m_btnRemove.setEnabled(c != nullptr);
}

void CCustomerDlg::OnNew()
{
    // Clearing the selection makes ShowChosen empty m_strEditing, so the next save passes an empty
    // old name to Replace.
    m_table.clearSelection();
    ShowChosen();
    m_editName.setFocus();
}

bool CCustomerDlg::Change(const quote::CustomerBook::Change& change)
{
    std::string error, notice;
    // A notice is shown even when the change went through; the error is shown only when it was
    // refused.
    const bool ok = m_book.ChangeKept(m_strFolder, change, error, notice);
    if (!notice.empty())
        ShowMessageBox(Utf8(notice));
    if (!ok)
        ShowMessageBox(Utf8(error));
    return ok;
}

std::optional<quote::Customer> CCustomerDlg::FieldsCustomer()
{
    // Every field is trimmed. The rate starts at the full rate and is replaced only by a non-blank
    // field that ParseRate accepts, e.g. "85".
    quote::Customer customer{Trimmed(m_editName), Trimmed(m_editContact), Trimmed(m_editPhone), Trimmed(m_editAddress),
                             quote::kFullRate};
    const std::string rate = Trimmed(m_editRate);
    if (!rate.empty()) {
        const std::optional<quote::Rate> parsed = quote::ParseRate(rate);
        if (!parsed) {
            ShowMessageBox(QStringLiteral("折扣率须是 0 到 100 之间的数，最多两位小数"));
            return std::nullopt;
        }
        customer.rate = *parsed;
    }
    return customer;
}

bool CCustomerDlg::SaveFields(const quote::Customer& customer)
{
    const std::string old = m_strEditing;
    // Replace gets the name the fields were filled from, so changing the name field renames that
    // entry rather than adding a second one.
    if (!Change([&](quote::CustomerBook& book, std::string& error) { return book.Replace(old, customer, error); }))
        return false;
    // Refilling with the saved name selects it, which also resets the fields and m_strEditing to
    // what was kept.
    Fill(customer.strName);
    return true;
}

void CCustomerDlg::OnSave()
{
    if (const std::optional<quote::Customer> customer = FieldsCustomer())
        SaveFields(*customer);
}

void CCustomerDlg::OnRemove()
{
    if (m_strEditing.empty())
        return;
    const std::string name = m_strEditing;
    // Any answer but Ok from the Yes/No box leaves the book untouched.
    if (ShowMessageBox(QStringLiteral("从客户资料中删除“%1”？").arg(Utf8(name)), MessageButtons::YesNo) !=
        MessageAnswer::Ok)
        return;
    // Gone already (removed elsewhere meanwhile) is what was asked for.
    Change([&](quote::CustomerBook& book, std::string&) {
        book.Remove(name);
        return true;
    });
    // No row is chosen afterwards, so the fields are cleared.
    Fill(std::string());
}

void CCustomerDlg::OnUse()
{
    const std::optional<quote::Customer> customer = FieldsCustomer();
    // An invalid rate (the user has already been told) or an empty name leaves the dialog open and
    // nothing chosen.
    if (!customer || customer->strName.empty())
        return;
    // What the fields show is what the user chose: kept first when it differs from the book.
    const quote::Customer* kept = m_strEditing.empty() ? nullptr : m_book.Find(m_strEditing);
    // The fields are saved only for a new customer or one that differs from its kept entry; if
    // that save is refused, the dialog stays open.
    if ((!kept || !(*kept == *customer)) && !SaveFields(*customer))
        return;
    m_strChosen = customer->strName;
    accept();
}
