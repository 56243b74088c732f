#pragma once

#include <functional>
#include <memory>

// The one-shot answer to SyncServerDelegate::databaseReceived. A handle: copies share one reply.
// The first complete() decides the result and later ones are ignored; when the last copy goes
// away without a result, the reply completes with kNoResult. Any thread may complete it.
class BWMergeReply {
public:
    // The answer of a reply that was dropped, or whose delegate threw.
    static constexpr int kNoResult = -1;

    using Handler = std::function<void(int result)>;

    // A reply that hands its result to `handler` exactly once, on the thread that completes it
    // (or drops the last copy).
    static BWMergeReply make(Handler handler);

    BWMergeReply() = default;

    void complete(int result) const;
    bool isCompleted() const;

private:
    struct Token;
    explicit BWMergeReply(std::shared_ptr<Token> token) : m_token(std::move(token)) {}
    std::shared_ptr<Token> m_token;
};
