// "导出结果" in the main window, under the offscreen platform: the program loads a price database
// made by our writer, the user searches and exports, and xlrd / openpyxl read back what reached
// the workbook. The save dialog and the message boxes are answered by the tests.
#include "config/Settings.h"
#include "tests/support/WorkbookTool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "catalogue/CatalogueSnapshot.h"
#include "platform/MessageBox.h"
#include "platform/SaveFileDialog.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "views/CCheckWnd.h"
#include "views/CSearchWnd.h"

using namespace exporttest;

namespace {

const QString kSheet = QStringLiteral("最新价格");

// A name of 122 GBK bytes: "xy" and 60 two-byte characters. Byte 99 is the first half of a
// character, so the list hands out 98 bytes: "xy" and 48 characters.
std::string LongName(int chars)
{
    std::string name = "xy";
    for (int i = 0; i < chars; ++i)
        name += "型";
    return name;
}

// Stored numbers 17, 42 and 99 match "nxb"; only DZ47's price changed since the last list.
std::string NewCsv()
{
    return "seq,name,model,unit,qty,price\n"
           "17,不锈钢合页,NXB-63 C16,只,24,12.3\n"
           "42," + LongName(60) + ",NXB-125 C63,个,6,0\n"
           "99,静音滑轨,NXB-250,套,100,1234.5\n"
           "5,液压闭门器,DZ47,只,1,1\n";
}
const char* const kHisCsv =
    "seq,name,model,unit,qty,price\n"
    "17,不锈钢合页,NXB-63 C16,只,24,12.3\n"
    "42,x,NXB-125 C63,个,6,0\n"
    "99,静音滑轨,NXB-250,套,100,1234.5\n"
    "5,液压闭门器,DZ47,只,1,2\n";

// What the three "nxb" rows must look like in the sheet, header first.
struct ExpectedCell {
    const char* name;
    char type;  // 's' text, 'n' number
    QJsonValue value;
};
std::vector<ExpectedCell> ExpectedSheet()
{
    const QString longCut = QString::fromStdString(LongName(48));
    return {
        {"A1", 's', "序列"}, {"B1", 's', "产品名称"}, {"C1", 's', "型号规格"},
        {"D1", 's', "单位"}, {"E1", 's', "装箱数"},   {"F1", 's', "单价"},
        // Column A is the row's place in the list, not its stored number.
        {"A2", 'n', 1}, {"B2", 's', "不锈钢合页"}, {"C2", 's', "NXB-63 C16"}, {"D2", 's', "只"},
        {"E2", 'n', 24}, {"F2", 'n', 12.3},  // as the list shows it, not the float nearest 12.3
        {"A3", 'n', 2}, {"B3", 's', longCut}, {"C3", 's', "NXB-125 C63"}, {"D3", 's', "个"},
        {"E3", 'n', 6}, {"F3", 'n', 0},
        {"A4", 'n', 3}, {"B4", 's', "静音滑轨"}, {"C4", 's', "NXB-250"}, {"D4", 's', "套"},
        {"E4", 'n', 100}, {"F4", 'n', 1234.5},
    };
}

// A new sheet holds nothing else; an updated one keeps its columns right of F, and nothing of an
// earlier, longer export shows below the rows written.
void ExpectPriceSheet(const QJsonObject& book, bool newSheet = true)
{
    const QJsonObject cells = SheetNamed(book, kSheet)["cells"].toObject();
    for (const ExpectedCell& e : ExpectedSheet()) {
        SCOPED_TRACE(e.name);
        const QJsonObject cell = cells[e.name].toObject();
        EXPECT_EQ(cell["t"].toString(), QString(QChar(e.type)));
        if (e.type == 'n') {
            EXPECT_EQ(cell["v"].toDouble(), e.value.toDouble());
        } else {
            EXPECT_EQ(cell["v"].toString(), e.value.toString());
        }
    }
    if (newSheet) {
        EXPECT_EQ(cells.size(), 24) << "cells outside A1:F4";
    } else {
        EXPECT_GT(cells.size(), 24) << "the columns right of F are gone";
        EXPECT_FALSE(cells.contains("A5")) << "an earlier export shows below the rows written";
    }
}

class WindowExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_dbDir.path()));
        SetMessageBoxHandler([this](const QString& text, MessageButtons buttons) {
            if (buttons == MessageButtons::Ok) {
                m_messages.push_back(text);
                return MessageAnswer::Ok;
            }
            m_questions.push_back(text);
            return buttons == MessageButtons::YesNo ? m_questionAnswer : MessageAnswer::Cancel;
        });
        SetSaveFileDialogHandler([this](QWidget* owner, const SaveFileRequest& request) -> std::optional<QString> {
            EXPECT_EQ(owner, m_frame);
            m_requests.push_back(request);
            if (m_answers.empty()) {
                ADD_FAILURE() << "a save dialog nobody expected";
                return std::nullopt;
            }
            std::optional<QString> answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        testsupport::MakeDatabase(m_dbDir.path(), NewCsv(), kHisCsv, "kind,line,text\n4,1,2026-12-01\n");
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.m_pMainWnd;
        ASSERT_NE(m_frame, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return m_app.m_bDataLoaded.load(); }));
        QApplication::processEvents();
        ASSERT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    }

    void TearDown() override
    {
        SetSaveFileDialogHandler(nullptr);
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }

    void Search(const QString& text)
    {
        m_frame->m_pNavWnd->m_editSearch.setText(text);
        QTest::mouseClick(&m_frame->m_pNavWnd->m_btnSearch, Qt::LeftButton);
        QApplication::processEvents();
    }

    // Clicks "导出结果"; the dialog answers path, or is cancelled when path is empty.
    void Export(const std::string& path)
    {
        m_answers.push_back(path.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(path)));
        QTest::mouseClick(&m_frame->m_pLeftTree->m_btnExport, Qt::LeftButton);
        QApplication::processEvents();
    }

    testsupport::TempDir m_dbDir;
    ScratchDir m_out;
    QString m_oldDir;
    std::vector<QString> m_messages;
    std::vector<QString> m_questions;
    MessageAnswer m_questionAnswer = MessageAnswer::Cancel;  // to a yes/no question: Ok is yes
    std::vector<SaveFileRequest> m_requests;
    std::deque<std::optional<QString>> m_answers;
    CQuorvelApp m_app;  // after the folders: it waits for its loader before they go
    CMainFrame* m_frame = nullptr;
};

// As root, file permissions do not stop this thread: it acts as an ordinary user meanwhile.
// Only this thread's file-system identity changes, the program's other threads keep theirs.
class OrdinaryUserFiles {
public:
    OrdinaryUserFiles() : m_bSwitched(geteuid() == 0)
    {
        if (m_bSwitched) {
            setfsgid(65534);
            setfsuid(65534);
        }
    }
    ~OrdinaryUserFiles()
    {
        if (m_bSwitched) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    OrdinaryUserFiles(const OrdinaryUserFiles&) = delete;
    OrdinaryUserFiles& operator=(const OrdinaryUserFiles&) = delete;

private:
    bool m_bSwitched;
};

}  // namespace

TEST_F(WindowExportTest, ExportsTheSearchViewAsShownWhicheverViewIsOnScreen)
{
    struct Case {
        const char* file;
        void (*show)(CMainFrame&);
    } cases[] = {
        {"最新价格.xls", [](CMainFrame& frame) { frame.ShowSearchView(); }},
        {"报价.xlsx", [](CMainFrame& frame) { frame.ShowCheckView(); }},
        {"price.xls", [](CMainFrame& frame) { frame.ShowTextView(); }},
    };
    Search("nxb");
    ASSERT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The price-change view holds other rows (only DZ47 changed): they are not exported.
        QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 1);
        c.show(*m_frame);

        const std::string path = m_out.Path(c.file);
        Export(path);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
        const QJsonObject book = Read(path);
        EXPECT_EQ(book["format"].toString(), std::string(c.file).ends_with(".xlsx") ? "xlsx" : "xls");
        EXPECT_EQ(SheetNames(book), QStringList{kSheet});
        ExpectPriceSheet(book);
        EXPECT_EQ(Faults(path), std::vector<std::string>{});
    }
    EXPECT_EQ(m_app.m_excel.m_nRow, 0);  // idle between exports
    EXPECT_TRUE(m_questions.empty()) << m_questions.front().toStdString();

    ASSERT_EQ(m_requests.size(), 3u);
    for (const SaveFileRequest& request : m_requests) {
        EXPECT_EQ(request.strInitialName, "最新价格.xls");
        EXPECT_EQ(request.nameFilters,
                  (QStringList{"Microsoft Excel(*.xls)", "Excel 2007+(*.xlsx)", "All Files(*.*)"}));
        EXPECT_EQ(request.strDefaultSuffix, "xls");
    }
    // The dialog opens where the last export went.
    EXPECT_EQ(m_requests[1].strFolder, QString::fromStdString(m_out.Root()));
}

TEST_F(WindowExportTest, ListTooLongForAnXlsSheetIsOfferedAsXlsx)
{
    // 65,535 rows and the title fill an .xls sheet; one more row does not.
    for (int nRows : {65535, 65536}) {
        SCOPED_TRACE(nRows);
        PriceCatalogue catalogue;
        for (int i = 0; i < nRows; ++i)
            catalogue.m_vecPrices.push_back({i, "球阀", "Q41F-" + std::to_string(i), "个", 1, 1.5f});
        catalogue.m_nPriceCount = nRows;
        m_app.SetCatalogue(CatalogueSnapshot::FromCatalogue(std::move(catalogue)));
        m_frame->CommandShowAll();
        ASSERT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), nRows);
        m_requests.clear();
        Export("");
        ASSERT_EQ(m_requests.size(), 1u);
        const bool xlsx = nRows > 65535;
        EXPECT_EQ(m_requests[0].strInitialName, xlsx ? "最新价格.xlsx" : "最新价格.xls");
        EXPECT_EQ(m_requests[0].nameFilters[0], xlsx ? "Excel 2007+(*.xlsx)" : "Microsoft Excel(*.xls)");
        EXPECT_EQ(m_requests[0].nameFilters[1], xlsx ? "Microsoft Excel(*.xls)" : "Excel 2007+(*.xlsx)");
        EXPECT_EQ(m_requests[0].strDefaultSuffix, xlsx ? "xlsx" : "xls");
    }
    const std::string path = m_out.Path("all.xlsx");
    Export(path);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    const QJsonObject cells = Tool({"cells", path, kSheet.toStdString(), "C65537"}).toObject();
    EXPECT_EQ(cells["rows"].toInt(), 65537);
    EXPECT_EQ(cells["C65537"].toString(), "Q41F-65535");
}

// "导出调价列表" in the price-adjustment list's row menu: the list as shown, with its change
// columns, into the sheet 调价列表 beside the price list's sheet.
TEST_F(WindowExportTest, PriceAdjustmentListGoesIntoItsOwnSheet)
{
    const std::string path = m_out.Path("两张表.xlsx");
    Search("nxb");
    Export(path);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 1);
    m_answers.push_back(QString::fromStdString(path));
    emit m_frame->m_pCheckWnd->exportRequested();
    QApplication::processEvents();
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1].strInitialName, "调价列表.xls");

    const QJsonObject book = Read(path);
    EXPECT_EQ(SheetNames(book), (QStringList{kSheet, QStringLiteral("调价列表")}));
    ExpectPriceSheet(book);
    const QJsonObject cells = SheetNamed(book, QStringLiteral("调价列表"))["cells"].toObject();
    EXPECT_EQ(cells.size(), 7 * 2);
    EXPECT_EQ(Text(cells["F1"].toObject()), "差额(元)");
    EXPECT_EQ(cells["A2"].toObject()["v"].toDouble(), 1.0);
    EXPECT_EQ(Text(cells["C2"].toObject()), "DZ47");
    EXPECT_EQ(cells["D2"].toObject()["v"].toDouble(), 2.0);
    EXPECT_EQ(cells["E2"].toObject()["v"].toDouble(), 1.0);
    EXPECT_EQ(cells["F2"].toObject()["v"].toDouble(), -1.0);
    EXPECT_EQ(Text(cells["G2"].toObject()), "-50.0%");
    EXPECT_EQ(Faults(path), std::vector<std::string>{});

    // Filtered to nothing, the list has nothing to export: no dialog.
    m_frame->m_pCheckWnd->OpenFilter(QStringLiteral("zzz"));
    QApplication::processEvents();
    ASSERT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);
    emit m_frame->m_pCheckWnd->exportRequested();
    QApplication::processEvents();
    EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(WindowExportTest, EmptySearchListOrCancelledDialogDoesNothing)
{
    // No rows in the search view: no dialog at all, even with rows in the view on screen.
    Search("zzz");
    ASSERT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 0);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 1);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnExport, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(m_requests.empty());

    // The dialog cancelled: nothing is written.
    Search("nxb");
    Export("");
    EXPECT_EQ(m_requests.size(), 1u);
    EXPECT_TRUE(m_out.Entries().empty());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_app.m_excel.m_nRow, 0);
}

TEST_F(WindowExportTest, FailureShowsTheReasonKeepsTheFileAndTheNextExportWorks)
{
    struct Case {
        const char* what;
        const char* kind;  // the existing workbook
        const char* file;
        bool readOnlyFolder;
        const char* reason;  // part of the message
    } cases[] = {
        // The save cannot put its temporary file beside the target.
        {"read-only folder", "xls-book", "a.xls", true, "原有文件没有改动"},
        {"read-only folder", "xlsx-book", "b.xlsx", true, "原有文件没有改动"},
        // The workbook itself refuses the export: its price sheet is protected.
        {"protected sheet", "xlsx-protected", "c.xlsx", false, "受保护"},
    };
    Search("nxb");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.file);
        const std::string path = m_out.Path(c.file);
        Make(c.kind, path, "20");
        const std::string before = ReadBytes(path);
        const std::vector<std::string> entries = m_out.Entries();
        m_messages.clear();
        {
            std::optional<OrdinaryUserFiles> user;
            if (c.readOnlyFolder) {
                ASSERT_EQ(chmod(m_out.Root().c_str(), 0555), 0);
                user.emplace();
            }
            Export(path);
        }
        ASSERT_EQ(chmod(m_out.Root().c_str(), 0700), 0);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_TRUE(m_messages[0].contains(QString::fromStdString(path))) << m_messages[0].toStdString();
        EXPECT_TRUE(m_messages[0].contains(QString::fromUtf8(c.reason))) << m_messages[0].toStdString();
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(m_out.Entries(), entries) << "a temporary file was left behind";
        EXPECT_EQ(m_app.m_excel.m_nRow, 0);

        // Nothing of the failed export lingers: the next one writes a sound workbook.
        // Into the same workbook once the folder is writable again (its other sheets and the
        // columns right of F stay), else into a new one.
        m_messages.clear();
        const std::string next = c.readOnlyFolder ? path : m_out.Path(std::string("next-") + c.file);
        Export(next);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
        ExpectPriceSheet(Read(next), !c.readOnlyFolder);
        EXPECT_EQ(Faults(next), std::vector<std::string>{});
        EXPECT_TRUE(m_questions.empty()) << "asked before updating a workbook";
        if (c.readOnlyFolder) {
            const std::string copy = m_out.Path(std::string("before-") + c.file);
            WriteBytes(copy, before);
            EXPECT_EQ(DiffOutside(copy, path, kSheet.toStdString()), std::vector<std::string>{});
        }
    }
}

TEST_F(WindowExportTest, OnScreenDialogOffersTheWorkbookNameAndDoesNotAskBeforeUpdating)
{
    SetSaveFileDialogHandler(nullptr);
    const std::string path = m_out.Path("existing.xls");
    Make("xls-book", path, "20");
    settings::SetExportFolder(m_out.Root());  // the folder last used, where the dialog starts

    // Answers whatever modal window comes up: the save dialog is filled in and accepted,
    // anything else (an overwrite question) is recorded and closed.
    std::vector<QString> dialogs;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || !dialogs.empty()) {
            dialogs.push_back(modal->metaObject()->className());
            modal->close();
            return;
        }
        dialogs.push_back("QFileDialog");
        EXPECT_EQ(dialog->parentWidget(), m_frame);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // The filters read exactly so; "All Files" still matches a name without a dot.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        if (types != nullptr) {
            QStringList shown;
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
            EXPECT_EQ(shown, (QStringList{"Microsoft Excel(*.xls)", "Excel 2007+(*.xlsx)", "All Files(*.*)"}));
        } else {
            ADD_FAILURE() << "no file type box";
        }
        ASSERT_EQ(dialog->nameFilters().size(), 3);
        static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)$"));
        EXPECT_EQ(patterns.match(dialog->nameFilters()[0]).captured(1), "*.xls");
        EXPECT_EQ(patterns.match(dialog->nameFilters()[1]).captured(1), "*.xlsx");
        EXPECT_EQ(patterns.match(dialog->nameFilters()[2]).captured(1), "*");
        EXPECT_EQ(dialog->defaultSuffix(), "xls");
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), "最新价格.xls");
        // Typed into the name box: selectFile() leaves the box alone while it has the focus, which
        // it may or may not have by now.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("existing"));  // the suffix is added
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    timer.start();
    Search("nxb");
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnExport, Qt::LeftButton);
    QApplication::processEvents();
    timer.stop();

    EXPECT_EQ(dialogs, std::vector<QString>{"QFileDialog"});
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    ExpectPriceSheet(Read(path), false);
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

// A file that exists and is no workbook would be lost: the window asks first. No writes nothing
// and says nothing more; yes puts a new workbook in its place.
TEST_F(WindowExportTest, AsksBeforeReplacingAFileThatIsNoWorkbook)
{
    struct Case { const char* file; std::string bytes; const char* format; } cases[] = {
        {"notes.txt", "明天把报价发给张经理\n", "xls"},
        {"empty.xls", "", "xls"},
        {"报价.xlsx", "<html><body>not a workbook</body></html>", "xlsx"},
    };
    Search("nxb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = m_out.Path(c.file);
        WriteBytes(path, c.bytes);
        const std::vector<std::string> entries = m_out.Entries();
        const QString question = QStringLiteral("“%1”不是 Excel 工作簿，是否替换？").arg(QString::fromUtf8(c.file));

        m_questions.clear();
        m_questionAnswer = MessageAnswer::Cancel;
        Export(path);
        EXPECT_EQ(m_questions, std::vector<QString>{question});
        EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
        EXPECT_EQ(ReadBytes(path), c.bytes);
        EXPECT_EQ(m_out.Entries(), entries);
        EXPECT_EQ(m_app.m_excel.m_nRow, 0);

        m_questions.clear();
        m_questionAnswer = MessageAnswer::Ok;
        Export(path);
        EXPECT_EQ(m_questions, std::vector<QString>{question});
        EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
        const QJsonObject book = Read(path);
        EXPECT_EQ(book["format"].toString(), c.format);
        EXPECT_EQ(SheetNames(book), QStringList{kSheet});
        ExpectPriceSheet(book);
        EXPECT_EQ(Faults(path), std::vector<std::string>{});
        EXPECT_EQ(m_out.Entries(), entries);

        // Now it is a workbook: the next export updates it without a question.
        m_questions.clear();
        Export(path);
        EXPECT_TRUE(m_questions.empty()) << m_questions.front().toStdString();
        ExpectPriceSheet(Read(path));
    }
}

// The same question as it appears on screen: the program's title, 是 and 否, and Enter alone
// (the default button) keeps the file.
TEST_F(WindowExportTest, OnScreenQuestionDefaultsToKeepingTheFile)
{
    SetMessageBoxHandler(nullptr);
    const std::string path = m_out.Path("notes.txt");
    WriteBytes(path, "备忘\n");
    struct Seen { QString title, text; QStringList buttons; QString defaultButton; };
    std::vector<Seen> seen;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        Seen s{box->windowTitle(), box->text(), {}, {}};
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        s.buttons.sort();
        if (box->defaultButton() != nullptr)
            s.defaultButton = box->defaultButton()->text();
        seen.push_back(s);
        QTest::keyClick(box, Qt::Key_Return);
    });
    timer.start();
    Search("nxb");
    Export(path);
    timer.stop();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QCoreApplication::applicationName());
    EXPECT_EQ(seen[0].text, QStringLiteral("“notes.txt”不是 Excel 工作簿，是否替换？"));
    EXPECT_EQ(seen[0].buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    EXPECT_EQ(seen[0].defaultButton, QStringLiteral("否"));
    EXPECT_EQ(ReadBytes(path), "备忘\n");
}
