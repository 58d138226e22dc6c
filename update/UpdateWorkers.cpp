/*
 * Runs each piece of update work on its own thread, in one of two slots: the check and the
 * download. The mutex orders starts against StopAll, and the stop flag, once raised, is never
 * lowered again.
 */
#include "update/UpdateWorkers.h"

bool UpdateWorkers::Start(Slot& slot, Work work, bool refuseWhileRunning)
{
    std::lock_guard lock(m_mutex);
    if (m_stop || (refuseWhileRunning && slot.running))
        return false;
    // The slot's earlier thread is joined under the lock, so a check that is still running is
    // waited for before the next one starts.
    if (slot.thread.joinable())
        slot.thread.join();
    slot.running = true;
    slot.thread = std::thread([this, &slot, work = std::move(work)] {
        work(m_stop);
        slot.running = false;
    });
    return true;
}

bool UpdateWorkers::StartCheck(Work work)
{
    return Start(m_check, std::move(work), false);
}

bool UpdateWorkers::StartDownload(Work work)
{
    return Start(m_download, std::move(work), true);
}

void UpdateWorkers::StopAll()
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
    for (Slot* slot : {&m_check, &m_download})
        if (slot->thread.joinable())
            slot->thread.join();
}
