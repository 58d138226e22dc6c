#pragma once
// The lookup server's access code: every request must carry it. An address that sends ten wrong
// codes within a minute is locked out for a minute, right code or not, so that six digits cannot
// be tried through from one phone. Thread-safe: the server's threads share one.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class LookupAccess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxWrongCodes = 10;
    static constexpr Clock::duration kWindow = std::chrono::minutes(1);
    static constexpr Clock::duration kLockout = std::chrono::minutes(1);

    explicit LookupAccess(std::string code) : m_strCode(std::move(code)) {}

    enum class Verdict { Allowed, NoCode, WrongCode, LockedOut };
    // The verdict on a request from address carrying code (empty: none). A wrong code counts
    // toward the lock-out; while address is locked out nothing is compared.
    Verdict Check(const std::string& address, std::string_view code, Clock::time_point now = Clock::now());

    // A code of six random digits.
    static std::string RandomCode();
    // Compares without an early exit, so that the time taken tells nothing of how much matched.
    static bool SameCode(std::string_view expected, std::string_view given);

private:
    struct Failures {
        std::deque<Clock::time_point> times;  // of the wrong codes within the window
        Clock::time_point lockedUntil{};
    };
    void Prune(Clock::time_point now);

    const std::string m_strCode;
    std::mutex m_mutex;
    std::unordered_map<std::string, Failures> m_mapFailures;
};
