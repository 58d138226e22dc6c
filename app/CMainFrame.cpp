#include "app/CMainFrame.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <array>

#include "config/Settings.h"
#include "platform/CodePage.h"
#include "app/CDlgMsg.h"
#include "app/FrameResizeBorder.h"
#include "app/PhoneLookupSwitch.h"
#include "app/CQuorvelApp.h"
#include "export/ExportRowText.h"
#include "export/PriceChangeExport.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/SaveFileDialog.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "app/DownloadThread.h"
#include "update/ReleaseCheck.h"
#include "update/VersionCheck.h"
#include "views/CCheckWnd.h"
#include "views/CQuoteWnd.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"
#include "query/CatalogueQueries.h"

namespace {

const QColor kFooterColour(216, 13, 14);

// The wait cursor while an export runs; gone before any message is shown.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void Restore()
    {
        if (m_bActive)
            QGuiApplication::restoreOverrideCursor();
        m_bActive = false;
    }

private:
    bool m_bActive = true;
};

// The save dialog of an export of nRows list rows into a workbook first named strName. An .xls
// sheet holds 65,536 rows with the title row: a longer list is offered as .xlsx first. The dialog
// opens in the folder of the last export.
SaveFileRequest ExportFileRequest(int nRows, const QString& strName)
{
    const QString xls = QStringLiteral("Microsoft Excel(*.xls)");
    const QString xlsx = QStringLiteral("Excel 2007+(*.xlsx)");
    const QString all = QStringLiteral("All Files(*.*)");
    SaveFileRequest request;
    if (ExcelExporter::FitsLegacyFormat(static_cast<std::size_t>(nRows))) {
        request.strInitialName = strName + QStringLiteral(".xls");
        request.nameFilters = {xls, xlsx, all};
        request.strDefaultSuffix = QStringLiteral("xls");
    } else {
        request.strInitialName = strName + QStringLiteral(".xlsx");
        request.nameFilters = {xlsx, xls, all};
        request.strDefaultSuffix = QStringLiteral("xlsx");
    }
    request.strFolder = QString::fromStdString(settings::SaveDialogFolder());
    return request;
}

QString ReplaceOtherFileQuestion(const QString& path)
{
    return QStringLiteral("“%1”不是 Excel 工作簿，是否替换？").arg(QFileInfo(path).fileName());
}

}  // namespace

CMainFrame::CMainFrame(CQuorvelApp& app) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_app(app)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the children and the footer cover everything
    // The frame holds the focus at the start (Enter on it searches); neither Tab nor a click on a
    // panel button moves the focus onto it.
    setFocusPolicy(Qt::NoFocus);
    // Without the window system's frame the window has no border to size it by: keep one.
    // Maximised, it takes the work area the window manager gives it.
    new FrameResizeBorder(this);

    // The checking dialog exists, hidden and without an owner, as long as the frame.
    m_pDlgMsg = new CDlgMsg();

    const int w = width();
    const int h = height();
    m_pNavWnd = new CNavWnd(this);
    m_pLeftTree = new CLeftTree(this);
    m_pLeftTree->setGeometry(0, kHeaderHeight, kLeftWidth, h - kHeaderHeight - kFooterHeight);
    m_pPhoneLookup = new PhoneLookupSwitch(this, app.m_phoneLookup, m_pLeftTree->m_btnPhoneLookup);
    m_pSearchWnd = new CSearchWnd(this);
    m_pCheckWnd = new CCheckWnd(this);
    m_pTextWnd = new CTextWnd([&app]() -> const CatalogueTexts& { return app.Catalogue()->Texts(); }, this);
    CreateQuoteView();
    for (QWidget* view : {static_cast<QWidget*>(m_pSearchWnd), static_cast<QWidget*>(m_pCheckWnd),
                          static_cast<QWidget*>(m_pTextWnd), static_cast<QWidget*>(m_pQuoteWnd)})
        view->setGeometry(kLeftWidth, kHeaderHeight, w - kLeftWidth, h - kHeaderHeight - kFooterHeight);
    ShowSearchView();
    LayoutChildren();
    ConnectControls();
    SetUpKeyboard();
    auto* filterKey = new QShortcut(QKeySequence::Find, this);
    connect(filterKey, &QShortcut::activated, this, &CMainFrame::CommandQuickFilter);
}

CMainFrame::~CMainFrame()
{
    m_app.MainFrameDestroyed(this);
    delete m_pDlgMsg;
}

void CMainFrame::LayoutChildren()
{
    if (!m_pNavWnd)
        return;
    const QRect rc = rect();
    const int w = rc.width();
    const int h = rc.height();
    const int viewHeight = h - kHeaderHeight - kFooterHeight;
    m_pNavWnd->LayoutControls(rc);
    m_pLeftTree->resize(kLeftWidth, viewHeight);
    // The inner control of each view stays 40 px smaller than the view in both directions.
    const QSize inner(w - kLeftWidth - 40, viewHeight - 40);
    m_pSearchWnd->resize(w - kLeftWidth, viewHeight);
    m_pSearchWnd->SetListSize(inner);
    m_pCheckWnd->resize(w - kLeftWidth, viewHeight);
    m_pCheckWnd->SetListSize(inner);
    m_pTextWnd->resize(w - kLeftWidth, viewHeight);
    m_pTextWnd->m_stcText.resize(inner);
    m_pQuoteWnd->resize(w - kLeftWidth, viewHeight);
    update();
}

void CMainFrame::ShowSearchView()
{
    ShowView(m_pSearchWnd);
}

void CMainFrame::ShowCheckView()
{
    ShowView(m_pCheckWnd);
}

void CMainFrame::ShowTextView()
{
    ShowView(m_pTextWnd);
}

void CMainFrame::ShowQuoteView()
{
    ShowView(m_pQuoteWnd);
}

bool CMainFrame::CheckDataLoaded()
{
    if (m_app.m_bDataLoaded)
        return true;
    ShowMessageBox(m_app.NotLoadedMessage());
    return false;
}

bool CMainFrame::event(QEvent* e)
{
    if (!IsPrivateMessage(e))
        return QWidget::event(e);
    const auto* msg = static_cast<const PrivateMessageEvent*>(e);
    switch (msg->Message()) {
    case UM_SEARCH: OnSearch(); break;
    case UM_PRICE_CHANGES: OnPriceChanges(); break;
    case UM_SHOW_ALL: OnShowAll(); break;
    case UM_EXPORT: OnExport(); break;
    case UM_VERSION_REPLY: OnVersionReply(msg->WParam() != 0, msg->Text()); break;
    default: break;
    }
    return true;
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void CMainFrame::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.fillRect(0, h - kFooterHeight, w, kFooterHeight, kFooterColour);
    painter.setPen(Qt::white);
    const int x = w / 2 - kFooterTextLeft;
    const int y = h - kFooterHeight + kFooterTextTop;
    painter.drawText(QRect(x, y, w, kFooterHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(codepage::GbkToUtf8(m_app.Settings().strCopyright)));
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // Only Enter on the frame itself: the search box and the buttons pass on the Enter they
    // do not use, and the header has already acted on it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && hasFocus()) {
        if (CheckDataLoaded()) {
            SendPrivateMessage(this, UM_SEARCH);  // the search ends before the views switch
            ShowSearchView();
        }
    }
    QWidget::keyPressEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    SaveWindowState();
    QWidget::closeEvent(event);
}

void CMainFrame::ShowAtStart()
{
    const std::optional<settings::WindowPlacement> placement = settings::StoredWindowPlacement();
    if (!placement) {
        showMaximized();
        return;
    }
    QRect normal(placement->x, placement->y, std::max(placement->width, kMinWidth),
                 std::max(placement->height, kMinHeight));
    // A window left on a screen that is gone comes back onto the one there is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (!area.intersects(normal))
            normal.moveTopLeft(area.topLeft());
    }
    setGeometry(normal);
    // The caption button shows what its click will do: the maximise glyph for a window that
    // starts restored.
    m_pNavWnd->m_btnMaxRestore.m_bAlternate = !placement->bMaximized;
    if (placement->bMaximized)
        showMaximized();
    else
        show();
}

void CMainFrame::SaveWindowState() const
{
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (normal.isValid())
        settings::SetWindowPlacement({normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()});
    m_pSearchWnd->SaveColumnWidths();
    m_pCheckWnd->SaveColumnWidths();
}

void CMainFrame::OnSearch()
{
    const std::string text = m_pNavWnd->GetSearchText();
    if (text.empty()) {
        ShowMessageBox(QStringLiteral("请输入型号规格信息"));
        return;
    }
    m_pSearchWnd->m_list.DeleteAllItems();
    const CatalogueSnapshotPtr& catalogue = m_app.Catalogue();
    m_pSearchWnd->SetRows(catalogue->SharedPrices(), SearchRows(catalogue->Prices(), text));
    if (IsSearchAllText(text))
        m_pSearchWnd->SetItemCount(catalogue->PriceCount());
    else
        m_pSearchWnd->SetItemCount(static_cast<int>(m_pSearchWnd->Rows().size()));
    if (m_pSearchWnd->Rows().empty())
        m_pSearchWnd->m_list.SetEmptyText(QStringLiteral("未找到匹配的型号规格"));
}

void CMainFrame::OnPriceChanges()
{
    // No list after a load that ended in an error (see CommandPriceChanges): the view empties.
    static const auto noChanges =
        std::make_shared<const PriceChangeList>(std::make_shared<const PriceTable>(), PreviousPrices());
    const std::shared_ptr<const PriceChangeList>& changes =
        m_app.LoadFailed() ? noChanges : m_app.Catalogue()->PriceChanges();
    m_pCheckWnd->SetRows(changes, AllRows(changes->size()));
    m_pCheckWnd->m_list.DeleteAllItems();
    m_pCheckWnd->SetItemCount(static_cast<int>(changes->size()));
}

void CMainFrame::OnShowAll()
{
    m_pSearchWnd->m_list.DeleteAllItems();
    const CatalogueSnapshotPtr& catalogue = m_app.Catalogue();
    m_pSearchWnd->SetRows(catalogue->SharedPrices(), AllRows(catalogue->Prices().size()));
    m_pSearchWnd->SetItemCount(catalogue->PriceCount());
    // Every load's prices: the quote marks the lines they price differently or no longer list.
    m_pQuoteWnd->SetPrices(catalogue->SharedPrices());
}

void CMainFrame::OnExport()
{
    // Always the search view's rows, whichever view is on screen.
    const CMyListCtrl& list = m_pSearchWnd->m_list;
    const int nCount = list.GetItemCount();
    if (nCount <= 0)
        return;
    auto open = [](ExcelExporter& excel, const std::string& path, ExcelExporter::OtherFile other) {
        return excel.OpenWorkbook(path, other);
    };
    // Each cell as the list hands it out, in the order and with the filter it has on screen (cut
    // to the buffer on a character boundary); the two number columns are parsed back from their
    // shown texts.
    auto write = [&list, nCount](ExcelExporter& excel) {
        constexpr std::size_t kCapacity = kExportCellTextBytes + 1;
        ExportRow row;
        for (int k = 0; k < nCount; ++k) {
            row.nSeq = k + 1;
            row.strName = list.GetItemText(k, 2, kCapacity);
            row.strModel = list.GetItemText(k, 3, kCapacity);
            row.strUnit = list.GetItemText(k, 4, kCapacity);
            row.nPackQty = ParsePackQtyText(list.GetItemText(k, 5, kCapacity).c_str());
            row.dPrice = ParsePriceText(list.GetItemText(k, 6, kCapacity).c_str());
            excel.WriteRow(row);
        }
    };
    ExportList(nCount, QString::fromUtf8(ExcelExporter::kSheetName), open, write);
}

void CMainFrame::OnExportPriceChanges()
{
    // The price-adjustment list as it is on screen: filtered and sorted, with its change columns.
    const CMyListCtrl& list = m_pCheckWnd->m_list;
    const int nCount = list.GetItemCount();
    if (nCount <= 0)
        return;
    auto open = [](ExcelExporter& excel, const std::string& path, ExcelExporter::OtherFile other) {
        return excel.OpenSheet(path, kPriceChangeSheetName, PriceChangeSheetTitles(), other);
    };
    auto write = [&list, nCount](ExcelExporter& excel) {
        constexpr std::size_t kCapacity = kExportCellTextBytes + 1;
        std::array<std::string, kPriceChangeExportSubItems.size()> shown;
        for (int k = 0; k < nCount; ++k) {
            for (std::size_t i = 0; i < shown.size(); ++i)
                shown[i] = list.GetItemText(k, kPriceChangeExportSubItems[i], kCapacity);
            excel.WriteCells(PriceChangeSheetRow(k + 1, shown));
        }
    };
    ExportList(nCount, QString::fromUtf8(kPriceChangeSheetName), open, write);
}

void CMainFrame::ExportList(int nCount, const QString& strName, const ExportOpen& open, const ExportWrite& write)
{
    const std::optional<QString> chosen = ShowSaveFileDialog(this, ExportFileRequest(nCount, strName));
    if (!chosen)
        return;
    settings::SetExportFolder(QFileInfo(*chosen).absolutePath().toStdString());
    const std::string path = QFile::encodeName(*chosen).toStdString();

    // The export runs here from start to end; the window answers again once it is done.
    std::optional<WaitCursor> cursor(std::in_place);
    ExcelExporter& excel = m_app.m_excel;
    if (!open(excel, path, ExcelExporter::OtherFile::Refuse)) {
        cursor.reset();
        if (!excel.RefusedOtherFile()) {
            ShowMessageBox(QString::fromStdString(excel.GetLastError()));
            return;
        }
        // The dialog does not ask before a file is chosen that exists: a workbook is updated in
        // place, anything else would be lost, so that is asked here.
        if (ShowQuestionBox(ReplaceOtherFileQuestion(*chosen), QString(), MessageButtons::YesNo) != MessageAnswer::Ok)
            return;
        cursor.emplace();
        if (!open(excel, path, ExcelExporter::OtherFile::Replace)) {
            cursor.reset();
            ShowMessageBox(QString::fromStdString(excel.GetLastError()));
            return;
        }
    }
    write(excel);
    if (!excel.SaveAndClose(path)) {
        cursor.reset();
        ShowMessageBox(QString::fromStdString(excel.GetLastError()));
    }
}

void CMainFrame::OnVersionReply(bool bAnswered, const std::string& strText)
{
    m_pDlgMsg->hide();  // from here on a new check may start
    const bool bAgreed = m_app.TakeAgreedUpdate();  // asked at the first run, not to be asked again
    const ReleaseCheck release = std::exchange(m_app.m_releaseCheck, ReleaseCheck{});
    if (!bAnswered) {
        QString message = QString::fromUtf8(kMsgServerNotAnswering);
        if (!strText.empty())
            message += QLatin1Char('\n') + QString::fromStdString(strText);
        ShowMessageBox(message);
        return;
    }
    // A statement that cannot be believed offers nothing: the list it would vouch for is unknown.
    if (release.verdict == ReleaseVerdict::Refused || release.verdict == ReleaseVerdict::KeyInvalid) {
        const char* message = release.verdict == ReleaseVerdict::Refused ? kMsgReleaseRefused : kMsgKeySettingInvalid;
        ShowMessageBox(QString::fromUtf8(message) + QLatin1Char('\n') + QString::fromStdString(release.strWhy));
        return;
    }
    const bool bVerified = release.verdict == ReleaseVerdict::Fresh || release.verdict == ReleaseVerdict::Expired;
    if (bVerified)
        settings::RememberReleaseSigned(release.statement.nSignedAt);
    VersionDecision decision = DecideVersionReply(true, strText, m_app.Catalogue()->PriceDate());
    if (decision.verdict != VersionVerdict::NewerVersion) {
        ShowMessageBox(QString::fromStdString(release.verdict == ReleaseVerdict::Expired
                                                  ? ReleaseExpiredMessage(release.statement)
                                                  : std::string(kMsgAlreadyLatest)));
        return;
    }
    if (!bAgreed && ShowQuestionBox(QString::fromStdString(FormatUpdateQuestion(decision.strSizeText)),
                                    QString::fromUtf8(kCaptionConfirmUpdate)) != MessageAnswer::Ok)
        return;
    // A size that does not fit is clamped; it only paces the progress texts.
    m_app.m_nExpectedDownloadSize = ParseExpectedDownloadSize(decision.strSizeText).nBytes;
    StartDownload(m_app, decision.strVersion, bVerified ? std::optional(release.statement) : std::nullopt);
}
