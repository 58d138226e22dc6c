#pragma once
// Ownership of libgsf's GObjects, the one-time library set-up, and reading a member of an
// archive (a stream of an OLE2 file, a part of a zip package).

#include <gsf/gsf.h>
#include <memory>
#include <string>

namespace workbook {

struct GObjectUnref {
    void operator()(void* p) const
    {
        if (p != nullptr)
            g_object_unref(p);
    }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* e) const
    {
        if (e != nullptr)
            g_error_free(e);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

void EnsureGsfReady();

// The whole of input into data; false when it cannot be read or claims more than 1 GiB.
bool ReadInputData(GsfInput* input, std::string& data);

}  // namespace workbook
