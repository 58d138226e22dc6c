#pragma once
// The customer book (客户): the customers a dealer quotes again and again, with the discount
// rate each usually gets. Kept as UTF-8 JSON in the user's data folder (customers.json),
// replaced atomically; an unreadable file is put aside and the book starts empty.
//
//     {"format": "quorvel-customers", "version": 1,
//      "customers": [{"name": "温州贸易", "contact": "", "phone": "", "address": "", "rate": "90"}]}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quote/Money.h"

namespace quote {

struct Customer {
    std::string strName;  // the key: names are unique in the book
    std::string strContact;
    std::string strPhone;
    std::string strAddress;
    Rate rate = kFullRate;  // 折扣率 for new lines

    bool operator==(const Customer&) const = default;
};

class CustomerBook {
public:
    const std::vector<Customer>& Customers() const { return m_customers; }
    // The customer named exactly name, if any.
    const Customer* Find(const std::string& name) const;
    // Adds customer, or replaces the one of the same name. False for an empty name.
    bool Put(Customer customer);
    bool Remove(const std::string& name);

    // The book kept in folder, empty when none is. A file that cannot be read as a book is put
    // aside (customers.json.damaged…) and notice says so; false with error only when the file
    // cannot be read at all.
    bool Load(const std::string& folder, std::string& error, std::string& notice);
    bool Save(const std::string& folder, std::string& error) const;
    // Adds customer to the book kept in folder as one step under the folder's write lock (read,
    // change, replace), so that the window and the command line adding at the same moment both
    // keep their customer. *this is then the book as kept.
    bool AddKept(const std::string& folder, Customer customer, std::string& error, std::string& notice);
    // Any change to the book kept in folder, as AddKept makes its addition: change works on the
    // book as kept and answers false, with the reason in error, to keep it as it was.
    using Change = std::function<bool(CustomerBook& book, std::string& error)>;
    bool ChangeKept(const std::string& folder, const Change& change, std::string& error, std::string& notice);
    // The customer once known as strOldName (empty for a new one) is now customer: a new name
    // must not be another customer's. False with the reason otherwise.
    bool Replace(const std::string& strOldName, Customer customer, std::string& error);

    static constexpr const char* kFile = "customers.json";

private:
    std::vector<Customer> m_customers;  // in the order they were added
};

}  // namespace quote
