#pragma once
// Ownership of libgsf's GObjects, the one-time library set-up, and reading a member of an
// archive (a stream of an OLE2 file, a part of a zip package).

#include <gsf/gsf.h>

#include <cstdint>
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

// What the members of one archive may take in memory together, once unpacked. Sizes come from
// the file, and a few megabytes of zip can claim gigabytes: every member is charged before it is
// read, so going over costs nothing.
struct ReadBudget {
    std::uint64_t left = 0;
    bool exceeded = false;

    // False (and exceeded set) when size does not fit into what is left.
    bool Take(std::uint64_t size)
    {
        if (size > left) {
            exceeded = true;
            return false;
        }
        left -= size;
        return true;
    }
};

// The whole of input into data, charged to budget; false when it cannot be read or is over
// the budget (budget.exceeded then says which).
bool ReadInputData(GsfInput* input, std::string& data, ReadBudget& budget);

}  // namespace workbook
