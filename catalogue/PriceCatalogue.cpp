/*
 * Maps a text kind to its array of lines, and joins lines into a single displayed text.
 */
#include "catalogue/PriceCatalogue.h"

std::span<std::string> CatalogueTexts::TextLines(int kind)
{
    switch (kind) {
    case TEXT_ABOUT: return m_strAbout;
    case TEXT_CONTACT: return m_strContact;
    case TEXT_MANUAL: return m_strManual;
    default: return {};
    }
}

// Reuses the mutable overload so the kind-to-array mapping is written once.
std::span<const std::string> CatalogueTexts::TextLines(int kind) const
{
    return const_cast<CatalogueTexts*>(this)->TextLines(kind);
}

std::string JoinDisplayText(std::span<const std::string> lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            // Only an empty line after the first ends the text: {"", "a", ""} gives "\na".
            if (lines[i].empty())
                break;
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}
