#pragma once

#include <thread>

namespace fe {

using ThreadId = std::thread::id;

inline ThreadId currentThread() { return std::this_thread::get_id(); }

// The thread that runs the interface and all database work. The first call to markMainThread
// (at start-up, or by a test) fixes it; before that the first thread to ask counts as main.
void markMainThread();
ThreadId mainThread();
bool isMainThread();

}  // namespace fe
