#pragma once
// A QR code of a short text (the lookup's address for a phone's camera), as its grid of modules,
// made by libqrencode. Widget-free: the window draws it.
#include <optional>
#include <string_view>
#include <vector>

class QrCode {
public:
    // The code of text at error correction level M, in the smallest version that holds it;
    // nothing when text does not fit in any.
    static std::optional<QrCode> Encode(std::string_view text);

    // Modules per side, without the quiet zone a reader needs around them (4 on each side).
    int Size() const { return m_nSize; }
    bool Dark(int x, int y) const { return m_vecDark[static_cast<std::size_t>(y * m_nSize + x)]; }

    static constexpr int kQuietZone = 4;

private:
    int m_nSize = 0;
    std::vector<bool> m_vecDark;
};
