#pragma once
#include <cstdint>

class CImage;

// Decodes the embedded skin image with the given id (resources ":/JPG/<id>") into img, with its
// double-size drawing (":/JPG/<id>@2x") when there is one. An id without an image, or bytes that
// do not decode, leave img unchanged. Call it when a window is created, not while painting:
// decoding is the expensive part.
void LoadJpgResource(CImage& img, std::uint16_t nId);
