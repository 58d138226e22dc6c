#pragma once
#include <string>

#include "quote/Money.h"

namespace quote {

// The amount as Chinese financial documents write it in capitals (大写金额), for amounts from
// 0 up to kMaxCents: 5552.55 is 伍仟伍佰伍拾贰元伍角伍分, 100.00 is 壹佰元整. Empty for an
// amount outside that range.
std::string AmountInWords(Cents cents);

}  // namespace quote
