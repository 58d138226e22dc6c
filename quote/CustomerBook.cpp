/*
 * Keeps the customer list in memory and in a JSON file in the data folder. Load reads the file
 * through ReadKeptFile, which also reports a missing file or a damaged one it put aside. Save
 * rewrites the whole list. ChangeKept is the write path: it takes the data folder lock, reloads
 * the book from disk, applies the change and saves. It restores the in-memory list whenever the
 * change or the save fails, so entries another process wrote since the last load are kept.
 * Customers are matched by exact name.
 */
#include "quote/CustomerBook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>

#include "config/DataFolderLock.h"
#include "export/FileReplace.h"
#include "quote/QuoteFile.h"

namespace quote {
namespace {

constexpr const char* kFormat = "quorvel-customers";

std::optional<std::vector<Customer>> Parse(const std::string& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
    const QJsonObject root = doc.object();
    // Any mismatch in the format tag, version 1 or the customers array rejects the whole file.
    if (!doc.isObject() || root.value("format").toString() != QLatin1String(kFormat) ||
        root.value("version").toInt() != 1 || !root.value("customers").isArray())
        return std::nullopt;
    std::vector<Customer> customers;
    for (const QJsonValue& v : root.value("customers").toArray()) {
        const QJsonObject o = v.toObject();
        // A single entry that is not an object or has no non-empty name rejects the whole file,
        // not just that entry, so the caller keeps its list unchanged.
        if (!v.isObject() || !o.value("name").isString() || o.value("name").toString().isEmpty())
            return std::nullopt;
        Customer c;
        c.strName = o.value("name").toString().toStdString();
        c.strContact = o.value("contact").toString().toStdString();
        c.strPhone = o.value("phone").toString().toStdString();
        c.strAddress = o.value("address").toString().toStdString();
        // A missing rate reads as "100"; missing contact, phone or address become empty strings.
        const std::optional<Rate> rate = ParseRate(o.value("rate").toString("100").toStdString());
        if (!rate)
            return std::nullopt;
        c.rate = *rate;
        customers.push_back(std::move(c));
    }
    return customers;
}

}  // namespace

const Customer* CustomerBook::Find(const std::string& name) const
{
    // Linear search; the first customer with exactly this name wins.
    const auto it = std::find_if(m_customers.begin(), m_customers.end(),
                                 [&](const Customer& c) { return c.strName == name; });
    return it == m_customers.end() ? nullptr : &*it;
}

bool CustomerBook::Put(Customer customer)
{
    // Replacing by name keeps the customer's place in the list; an unknown name is appended.
    if (customer.strName.empty() || customer.rate < 0 || customer.rate > kFullRate)
        return false;
    for (Customer& c : m_customers) {
        if (c.strName == customer.strName) {
            c = std::move(customer);
            return true;
        }
    }
    m_customers.push_back(std::move(customer));
    return true;
}

bool CustomerBook::Remove(const std::string& name)
{
    // Removes every customer of that name and reports whether there was one.
    return std::erase_if(m_customers, [&](const Customer& c) { return c.strName == name; }) > 0;
}

bool CustomerBook::Load(const std::string& folder, std::string& error, std::string& notice)
{
    const std::string path = (std::filesystem::path(folder) / kFile).string();
    std::string aside;
    const auto parse = [&](const std::string& bytes) {
        std::optional<std::vector<Customer>> customers = Parse(bytes);
        // The list changes only when the whole file parsed.
        if (customers)
            m_customers = std::move(*customers);
        return customers.has_value();
    };
    // Failed leaves error as ReadKeptFile set it. PutAside and Missing both fall through to an
    // empty book, but only PutAside tells the user the file's new name.
    switch (ReadKeptFile(path, "客户资料", parse, aside, error)) {
    case KeptFileRead::Failed: return false;
    case KeptFileRead::Parsed: return true;
    case KeptFileRead::PutAside: notice = "客户资料文件已损坏，已改名为“" + aside + "”，客户资料从空白开始。"; break;
    case KeptFileRead::Missing: break;
    }
    m_customers.clear();
    return true;
}

bool CustomerBook::Save(const std::string& folder, std::string& error) const
{
    std::error_code ec;
    // Owner-only permissions are set only on a folder this call created. A failure of either step
    // lands in ec and stops the save.
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (ec) {
        error = "无法创建文件夹“" + folder + "”：" + ec.message();
        return false;
    }
    QJsonArray customers;
    for (const Customer& c : m_customers) {
        QJsonObject o;
        o["name"] = QString::fromStdString(c.strName);
        o["contact"] = QString::fromStdString(c.strContact);
        o["phone"] = QString::fromStdString(c.strPhone);
        o["address"] = QString::fromStdString(c.strAddress);
        o["rate"] = QString::fromStdString(FormatRate(c.rate));
        customers.append(o);
    }
    QJsonObject root;
    root["format"] = QLatin1String(kFormat);
    root["version"] = 1;
    root["customers"] = customers;
    const std::string path = (std::filesystem::path(folder) / kFile).string();
    std::string reason;
    if (!workbook::ReplaceFileContents(path, QJsonDocument(root).toJson().toStdString(), reason)) {
        error = "无法保存客户资料“" + path + "”：" + reason;
        return false;
    }
    return true;
}

bool CustomerBook::Replace(const std::string& strOldName, Customer customer, std::string& error)
{
    if (customer.strName.empty()) {
        error = "客户名称不能为空";
        return false;
    }
    // The clash check applies only to a rename, so a customer saved under its own name does not
    // clash with itself.
    if (customer.strName != strOldName && Find(customer.strName)) {
        error = "客户“" + customer.strName + "”已在客户资料中";
        return false;
    }
    if (customer.rate < 0 || customer.rate > kFullRate) {
        error = "折扣率须在 0 到 100 之间";
        return false;
    }
    const auto old = std::find_if(m_customers.begin(), m_customers.end(),
                                  [&](const Customer& c) { return c.strName == strOldName; });
    // Replace changes only memory: an empty or unknown old name adds the customer, and nothing is
    // written to disk.
    if (strOldName.empty() || old == m_customers.end())
        m_customers.push_back(std::move(customer));
    else
        *old = std::move(customer);  // keeps its place in the book
    return true;
}

bool CustomerBook::AddKept(const std::string& folder, Customer customer, std::string& error, std::string& notice)
{
    return ChangeKept(
        folder,
        [&customer](CustomerBook& book, std::string& why) {
        // Put also refuses a rate outside 0 to kFullRate.
        if (book.Put(std::move(customer)))
            return true;
        why = "客户名称不能为空";
        return false;
        },
        error, notice);
}

bool CustomerBook::ChangeKept(const std::string& folder, const Change& change, std::string& error, std::string& notice)
{
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    std::string why;
    // The lock stays in scope through reload, change and save, so no other writer can come between
    // them.
    const std::optional<DataFolderLock> lock = DataFolderLock::Acquire(folder, &why);
    if (!lock) {
        error = "客户资料正被另一个程序写入，未能保存：" + why;
        return false;
    }
    // Reloading first applies the change to the file as it is now, not to an older copy in memory.
    if (!Load(folder, error, notice))
        return false;
    // The copy lets a failed change or save put back the list as it was just loaded.
    const std::vector<Customer> before = m_customers;
    if (!change(*this, error)) {
        m_customers = before;
        return false;
    }
    if (!Save(folder, error)) {
        m_customers = before;
        return false;
    }
    return true;
}

}  // namespace quote
