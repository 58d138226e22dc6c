#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace pricedb {

// RC4 in place. Jet 4 masks part of a file's first page with it under a fixed key; being a
// stream cipher, the same call masks and unmasks.
void Rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace pricedb
