#pragma once
// Ownership of libgsf's GObjects and the one-time library set-up.

#include <gsf/gsf.h>
#include <memory>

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

}  // namespace workbook
