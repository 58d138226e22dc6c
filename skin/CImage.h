#pragma once
#include <QByteArray>
#include <QImage>

class QPainter;

// A decoded skin image, owned by the window that uses it. Controls only point to one; since an
// owner may release its images before its controls go away, every draw first checks that a
// bitmap is there, and drawing an empty image paints nothing.
class CImage {
public:
    // Whether a bitmap is held (never loaded, failed to load and released all mean no).
    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }

    // Decodes encoded image bytes. Bytes that cannot be decoded leave the image as it was.
    bool Load(const QByteArray& bytes);

    // Copies the whole image 1:1 with its top-left corner at (x, y); anything beyond the
    // target's clip is cut off, nothing is scaled. False without an active painter.
    bool BitBlt(QPainter* pDC, int x, int y) const;

    // Scales the whole image into the rectangle by repeating pixels (no smoothing), which is
    // how the one- to three-column skin strips are widened. False without an active painter.
    bool Draw(QPainter* pDC, int x, int y, int nWidth, int nHeight) const;

    // Releases the bitmap; releasing an empty image does nothing.
    void Destroy() { m_image = QImage(); }

    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
};
