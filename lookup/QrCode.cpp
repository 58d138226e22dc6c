#include "lookup/QrCode.h"

#include <memory>

#include <qrencode.h>

std::optional<QrCode> QrCode::Encode(std::string_view text)
{
    // Byte mode: every byte stays exactly as given.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrCode out;
    out.m_nSize = code->width;
    const std::size_t modules = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    out.m_vecDark.resize(modules);
    for (std::size_t i = 0; i < modules; ++i)
        out.m_vecDark[i] = (code->data[i] & 1) != 0;  // the low bit is the module's colour
    return out;
}
