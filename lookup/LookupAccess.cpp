/*
 * Checks each request's code and keeps the recent wrong-code times for each address, under one
 * mutex. Check tests the lock-out before the code, and records only a wrong non-empty code. The
 * tenth wrong code within kWindow clears the record and locks the address for kLockout.
 */
#include "lookup/LookupAccess.h"

#include <cstdio>
#include <random>

std::string LookupAccess::RandomCode()
{
    std::random_device device;
    std::uniform_int_distribution<int> digits(0, 999999);
    char code[8];
    std::snprintf(code, sizeof code, "%06d", digits(device));
    return code;
}

bool LookupAccess::SameCode(std::string_view expected, std::string_view given)
{
    // A size mismatch seeds diff. The loop runs over expected's length only and reads given's
    // bytes, or 0 past its end.
    volatile unsigned char diff = expected.size() != given.size();
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff = diff | (static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(i < given.size() ? given[i] : 0));
    return diff == 0;
}

LookupAccess::Verdict LookupAccess::Check(const std::string& address, std::string_view code, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_mapFailures.find(address);
    if (it != m_mapFailures.end() && now < it->second.lockedUntil)
        return Verdict::LockedOut;
    if (code.empty())
        return Verdict::NoCode;
    if (SameCode(m_strCode, code))
        return Verdict::Allowed;

    // Many addresses each sending a wrong code now and then must not grow the table for ever.
    if (m_mapFailures.size() >= 4096)
        Prune(now);
    Failures& failures = m_mapFailures[address];
    // Times older than the window are dropped first, so the count covers only the last minute.
    while (!failures.times.empty() && now - failures.times.front() >= kWindow)
        failures.times.pop_front();
    failures.times.push_back(now);
    if (static_cast<int>(failures.times.size()) >= kMaxWrongCodes) {
        failures.times.clear();
        failures.lockedUntil = now + kLockout;
    }
    return Verdict::WrongCode;
}

void LookupAccess::Prune(Clock::time_point now)
{
    std::erase_if(m_mapFailures, [now](const auto& entry) {
        const Failures& f = entry.second;
        // An entry goes only once its lock-out has passed and its last wrong code is out of the
        // window, so forgetting it changes no verdict.
        return now >= f.lockedUntil && (f.times.empty() || now - f.times.back() >= kWindow);
    });
}
