#include "skin/CImage.h"

#include <QPainter>

bool CImage::Load(const QByteArray& bytes)
{
    QImage decoded;
    if (!decoded.loadFromData(bytes))
        return false;
    // Opaque 32-bit pixels are what the raster painter copies fastest.
    m_image = decoded.convertToFormat(QImage::Format_RGB32);
    return true;
}

bool CImage::BitBlt(QPainter* pDC, int x, int y) const
{
    if (pDC == nullptr || !pDC->isActive())
        return false;
    if (!IsNull())
        pDC->drawImage(x, y, m_image);
    return true;
}

bool CImage::Draw(QPainter* pDC, int x, int y, int nWidth, int nHeight) const
{
    if (pDC == nullptr || !pDC->isActive())
        return false;
    if (IsNull() || nWidth <= 0 || nHeight <= 0)
        return true;
    const bool smooth = pDC->testRenderHint(QPainter::SmoothPixmapTransform);
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, false);
    pDC->drawImage(QRect(x, y, nWidth, nHeight), m_image, m_image.rect());
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}
