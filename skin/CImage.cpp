#include "skin/CImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace {

QImage Decode(const QByteArray& bytes)
{
    QImage decoded;
    if (!decoded.loadFromData(bytes))
        return decoded;
    // Opaque 32-bit pixels are what the raster painter copies fastest.
    return decoded.convertToFormat(QImage::Format_RGB32);
}

qreal DeviceRatio(const QPainter& dc)
{
    const QPaintDevice* device = dc.device();
    return device != nullptr ? device->devicePixelRatio() : 1.0;
}

// Whole multiples copy pixel for pixel (or repeat them); anything else, as at 1.25 or 1.5,
// resamples, and there smoothing looks better than dropped or doubled rows.
bool NeedsSmoothing(const QPainter& dc, const QImage& image)
{
    const qreal ratio = DeviceRatio(dc) / image.devicePixelRatio();
    return ratio != std::floor(ratio);
}

}  // namespace

bool CImage::Load(const QByteArray& bytes)
{
    QImage decoded = Decode(bytes);
    if (decoded.isNull())
        return false;
    m_image = std::move(decoded);
    m_image2x = QImage();
    return true;
}

bool CImage::Load2x(const QByteArray& bytes)
{
    if (m_image.isNull())
        return false;
    QImage decoded = Decode(bytes);
    if (decoded.isNull() || decoded.size() != m_image.size() * 2)
        return false;
    decoded.setDevicePixelRatio(2);
    m_image2x = std::move(decoded);
    return true;
}

const QImage& CImage::ImageFor(const QPainter& dc) const
{
    return DeviceRatio(dc) > 1 && !m_image2x.isNull() ? m_image2x : m_image;
}

bool CImage::BitBlt(QPainter* pDC, int x, int y) const
{
    if (pDC == nullptr || !pDC->isActive())
        return false;
    if (IsNull())
        return true;
    const QImage& image = ImageFor(*pDC);
    const bool smooth = pDC->testRenderHint(QPainter::SmoothPixmapTransform);
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, NeedsSmoothing(*pDC, image));
    pDC->drawImage(x, y, image);  // at its size in pixels, whatever its device pixels
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

bool CImage::Draw(QPainter* pDC, int x, int y, int nWidth, int nHeight) const
{
    if (pDC == nullptr || !pDC->isActive())
        return false;
    if (IsNull() || nWidth <= 0 || nHeight <= 0)
        return true;
    const QImage& image = ImageFor(*pDC);
    const bool smooth = pDC->testRenderHint(QPainter::SmoothPixmapTransform);
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, NeedsSmoothing(*pDC, image));
    pDC->drawImage(QRect(x, y, nWidth, nHeight), image, image.rect());  // source in device pixels
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}
