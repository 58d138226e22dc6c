#pragma once
#include <QByteArray>
#include <QImage>

class QPainter;

// A decoded skin image, owned by the window that uses it. Controls only point to one; since an
// owner may release its images before its controls go away, every draw first checks that a
// bitmap is there, and drawing an empty image paints nothing.
//
// Besides the image itself it may hold the same image drawn at twice the size. Sizes and
// coordinates are always those of the image itself; a painter on a device of more than one
// device pixel to the pixel (a HiDPI screen, QT_SCALE_FACTOR) gets the double one, so the skin
// is as sharp there as the text beside it.
class CImage {
public:
    // Whether a bitmap is held (never loaded, failed to load and released all mean no).
    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }

    // Decodes encoded image bytes. Bytes that cannot be decoded leave the image as it was; new
    // bytes drop the double-size image of the old ones.
    bool Load(const QByteArray& bytes);

    // Decodes the double-size image of the one already loaded. Refused (false, nothing changes)
    // without a loaded image, for bytes that do not decode, or for a size other than exactly
    // twice the image's: a wrong size would move everything drawn beside it.
    bool Load2x(const QByteArray& bytes);

    // Copies the whole image 1:1 with its top-left corner at (x, y); anything beyond the
    // target's clip is cut off, nothing is scaled. False without an active painter.
    bool BitBlt(QPainter* pDC, int x, int y) const;

    // Scales the whole image into the rectangle by repeating pixels (no smoothing), which is
    // how the one- to three-column skin strips are widened. False without an active painter.
    bool Draw(QPainter* pDC, int x, int y, int nWidth, int nHeight) const;

    // Releases the bitmaps; releasing an empty image does nothing.
    void Destroy()
    {
        m_image = QImage();
        m_image2x = QImage();
    }

    const QImage& Image() const { return m_image; }
    // The double-size image (device pixel ratio 2), or a null image when there is none.
    const QImage& Image2x() const { return m_image2x; }

private:
    const QImage& ImageFor(const QPainter& dc) const;

    QImage m_image;
    QImage m_image2x;
};
