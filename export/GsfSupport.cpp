#include "export/GsfSupport.h"

#include <mutex>

namespace workbook {

void EnsureGsfReady()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

}  // namespace workbook
