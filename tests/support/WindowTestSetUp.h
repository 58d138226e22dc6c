#pragma once
// What the window tests share: the program reads price.mdb from its current directory, so a test
// gives it a folder of its own; the window's message boxes are recorded, not shown; a test hands
// the window a catalogue as a load would and drives it as the user does.

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "catalogue/CatalogueSnapshot.h"
#include "catalogue/PriceCatalogue.h"
#include "platform/MessageBox.h"
#include "skin/CNavWnd.h"

namespace testsupport {

// Makes folder the current directory; returns the one before, for the test to go back to.
inline QString EnterFolder(const std::string& folder)
{
    QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder));
    return before;
}

// Every message box from now on is recorded in messages and answered OK instead of shown
// (SetMessageBoxHandler(nullptr) shows them again).
inline void RecordMessageBoxes(std::vector<QString>& messages)
{
    SetMessageBoxHandler([&messages](const QString& text, MessageButtons) {
        messages.push_back(text);
        return MessageAnswer::Ok;
    });
}

// A small catalogue as a finished load leaves it (one that failed part-way may leave a price
// count that differs from the number of prices).
inline void LoadCatalogue(CQuorvelApp& app, std::vector<PriceRecord> prices, PreviousPrices history = {},
                          std::optional<std::int32_t> count = {})
{
    app.m_strOpenFailure.clear();  // as any load that opened its file leaves it
    PriceCatalogue catalogue;
    catalogue.m_nPriceCount = count.value_or(static_cast<std::int32_t>(prices.size()));
    catalogue.m_vecPrices = std::move(prices);
    catalogue.m_mapHistory = std::move(history);
    app.SetCatalogue(CatalogueSnapshot::FromCatalogue(std::move(catalogue)));
    app.m_bDataLoaded = true;
}

// Display texts (contact, manual) as a load leaves them, with no products.
inline void LoadTexts(CQuorvelApp& app, const CatalogueTexts& texts)
{
    PriceCatalogue catalogue;
    static_cast<CatalogueTexts&>(catalogue) = texts;
    app.SetCatalogue(CatalogueSnapshot::FromCatalogue(std::move(catalogue)));
}

// A private message to the frame, and what it does.
inline void PostToFrame(CQuorvelApp& app, int message)
{
    app.PostMainFrameMessage(message);
    QApplication::processEvents();
}

// Text typed into the header's search box, then 搜索 clicked.
inline void SearchFor(CMainFrame& frame, const QString& text)
{
    frame.m_pNavWnd->m_editSearch.setText(text);
    QTest::mouseClick(&frame.m_pNavWnd->m_btnSearch, Qt::LeftButton);
    QApplication::processEvents();
}

}  // namespace testsupport
