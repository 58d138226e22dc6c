#include "views/CListViewWnd.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "platform/CodePage.h"

CListViewWnd::CListViewWnd(std::span<const ResultColumn> columns, QWidget* parent)
    : QWidget(parent), m_list(this)
{
    m_list.InsertColumns(columns, [this](int nRow, int nSubItem) { return OnGetDispInfo(nRow, nSubItem); });
    m_list.setGeometry(rect().adjusted(kListInset, kListInset, -kListInset, -kListInset));
    m_list.installEventFilter(this);
    connect(&m_list, &CMyListCtrl::RowRightClicked, this, &CListViewWnd::OnRightClick);
}

void CListViewWnd::OnCopyModel()
{
    const int row = m_list.GetFirstSelectedRow();
    if (row < 0)
        return;
    const std::string model = m_list.GetItemText(row, kModelSubItem, kCopyCapacity);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(codepage::GbkToUtf8(model)));
}

void CListViewWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kMarginColour);
}

bool CListViewWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+C on the list copies the model/specification (each auto-repeat copies again),
    // instead of the list's own copy of the current cell.
    if (watched == &m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
            OnCopyModel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CListViewWnd::OnRightClick(int)
{
    const QPoint where = QCursor::pos();
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("复制型号规格")), &QAction::triggered, this, &CListViewWnd::OnCopyModel);
    menu.exec(where);
}
