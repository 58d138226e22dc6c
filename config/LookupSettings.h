#pragma once
// 手机查价's settings: whether the user left it on (off until they turn it on) and the address it
// served on, so that a computer with several networks comes back on the one the user chose. Read
// and written on the user-interface thread only.
#include <string>

namespace settings {

inline constexpr char kPhoneLookupKey[] = "PhoneLookup";
inline constexpr char kPhoneLookupAddressKey[] = "PhoneLookupAddress";

bool PhoneLookupOn();
// The address last served on (an IPv4 address as text); empty when none is stored.
std::string PhoneLookupAddress();
// Stores on; with on, also address.
void SetPhoneLookup(bool on, const std::string& address = {});

}  // namespace settings
