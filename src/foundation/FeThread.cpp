/*
 * Records one thread as the main one under a mutex; if none is marked, mainThread, and so
 * isMainThread, claims the calling thread.
 */
#include "FeThread.h"

#include <mutex>

namespace fe {
namespace {
std::mutex sMutex;
bool sMarked = false;
ThreadId sMain;
}  // namespace

void markMainThread()
{
    std::lock_guard guard(sMutex);
    sMain = currentThread();
    sMarked = true;
}

ThreadId mainThread()
{
    std::lock_guard guard(sMutex);
    if (!sMarked) {
        sMain = currentThread();
        sMarked = true;
    }
    return sMain;
}

bool isMainThread() { return currentThread() == mainThread(); }

}  // namespace fe
