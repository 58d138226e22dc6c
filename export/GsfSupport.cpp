/*
 * Sets libgsf up once per process and reads one archive member whole into a string. The member's
 * declared size is charged to the archive's ReadBudget before any byte is read, so an oversized
 * member fails without allocating.
 */
#include "export/GsfSupport.h"

#include <algorithm>
#include <mutex>

namespace workbook {

void EnsureGsfReady()
{
    // call_once makes concurrent first callers wait until gsf_init has finished, and it never runs
    // twice.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

bool ReadInputData(GsfInput* input, std::string& data, ReadBudget& budget)
{
    gsf_off_t size = gsf_input_size(input);
    // A negative size is libgsf's error answer. The budget is charged before the resize, so a
    // member claiming gigabytes is refused without allocating them.
    if (size < 0 || !budget.Take(static_cast<std::uint64_t>(size)))
        return false;
    data.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < data.size()) {
        // At most 1 MiB goes to libgsf per call. For example, a 2.5 MiB member is read in three
        // calls: 1, 1 and 0.5 MiB.
        std::size_t chunk = std::min<std::size_t>(data.size() - done, 1 << 20);
        if (gsf_input_read(input, chunk, reinterpret_cast<guint8*>(data.data() + done)) == nullptr)
            return false;
        done += chunk;
    }
    return true;
}

}  // namespace workbook
