#pragma once
// The lines of the open quote as a table: the columns every output shows (quote/QuoteColumns.h),
// 数量 and 折扣率 editable. An edit goes through the quote, which refuses what cannot stand; the
// model then says why (editRefused) and the cell keeps its value. Lines that a newer price list
// prices differently or no longer lists are marked by their colour and a tip.

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <vector>

#include "quote/Quote.h"

class QuoteTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static inline const QColor kPriceChangedColour{255, 236, 160};
    static inline const QColor kGoneColour{255, 204, 204};

    QuoteTableModel(quote::Quote& quote, const std::vector<quote::LineCheck>& checks, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Runs change, which may change the quote's lines and their marks in any way, and shows
    // them anew.
    void Reset(const std::function<void()>& change);

signals:
    // Line row took a new quantity or rate.
    void lineEdited(int row);
    // An edit was refused, with the reason for the user.
    void editRefused(const QString& reason);

private:
    bool SetQuantity(int row, const QString& text);
    bool SetRate(int row, const QString& text);
    QString CheckTip(int row) const;

    quote::Quote& m_quote;
    const std::vector<quote::LineCheck>& m_checks;  // beside the lines, kept by the owner
};
