#pragma once
#include <stdexcept>
#include <string>

// A failure while reading the price database. what() is a description for the user (UTF-8);
// the loader puts it behind the statement it was running.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& description) : std::runtime_error(description) {}
};
