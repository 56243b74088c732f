#include "BWMergeReply.h"

#include <mutex>

#include "FeLog.h"

struct BWMergeReply::Token {
    std::mutex mutex;
    Handler handler;  // empty once the result went out

    explicit Token(Handler h) : handler(std::move(h)) {}
    ~Token()
    {
        // Runs on whatever thread dropped the last copy; the handler must not throw into it.
        if (!handler) return;
        try {
            handler(kNoResult);
        } catch (...) {
            fe::logError("sync: the handler of a dropped merge reply failed");
        }
    }

    void finish(int result)
    {
        Handler taken;
        {
            std::lock_guard guard(mutex);
            taken = std::move(handler);
            handler = nullptr;
        }
        if (taken) taken(result);
    }
};

BWMergeReply BWMergeReply::make(Handler handler)
{
    return BWMergeReply(std::make_shared<Token>(std::move(handler)));
}

void BWMergeReply::complete(int result) const
{
    if (m_token) m_token->finish(result);
}

bool BWMergeReply::isCompleted() const
{
    if (!m_token) return true;
    std::lock_guard guard(m_token->mutex);
    return !m_token->handler;
}
