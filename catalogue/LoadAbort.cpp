#include "catalogue/LoadAbort.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

LoadAbort::LoadAbort() : m_fd(eventfd(0, EFD_CLOEXEC)) {}

LoadAbort::~LoadAbort()
{
    if (m_fd >= 0)
        close(m_fd);
}

void LoadAbort::Raise()
{
    m_bRaised = true;
    const std::uint64_t one = 1;
    if (m_fd >= 0 && write(m_fd, &one, sizeof one) < 0) {
        // Only a full counter refuses, and then it is readable already.
    }
}
