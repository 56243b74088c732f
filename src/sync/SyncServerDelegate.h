#pragma once

#include <optional>
#include <string>

#include "BWMergeReply.h"

// How one exchange with a device ended.
struct BWExchangeEnd {
    // The delegate's merge result; empty when no merge ran (the device cancelled, dropped, stalled,
    // sent something unknown, or its file could not be taken).
    std::optional<int> result;
    // The merged file reached the device whole: every chunk was acknowledged and "EndConnection"
    // was sent after it. False whenever no file went back.
    bool delivered = false;
};

// What the sync server asks of the application. Every call arrives on the main thread through
// fe::MainQueue, in the order the server thread posted them. The server does not own its delegate.
//
// One exchange brings connectionReceived, then (when the device sends its file) databaseReceived,
// possibly SyncHasCancelled, and always exchangeEnded last.
class SyncServerDelegate {
public:
    virtual ~SyncServerDelegate() = default;

    // A device connected and nothing has been said yet. The server thread waits for this call to
    // return before it speaks to the device.
    virtual void connectionReceived() = 0;

    // The device's file is at `path` (inside the server's private work folder; the server removes
    // it when the exchange ends). Merge it, leave the merged file at the same path, and complete
    // `reply` with the result: 0 or 4 merged (the
    // file is sent back), -1 different passwords or a failed merge, -2 not a database. The reply
    // may be completed later from the main thread (after a confirmation, say); meanwhile the
    // server keeps turning other devices away. A reply dropped without a result, or an exception
    // out of this call, answers -1.
    virtual void databaseReceived(const std::string& path, BWMergeReply reply) = 0;

    // The device answered "SyncHasToStop": undo this exchange's merge, if one ran.
    virtual void SyncHasCancelled() = 0;

    // The exchange is over and its connection closed; the server serves the next device after it.
    virtual void exchangeEnded(const BWExchangeEnd& end) = 0;

    // The service could not be published; `avahiError` is Avahi's error number. Sent at most once
    // per server. A machine without the Avahi daemon or the system bus is not a failure.
    virtual void publicationFailed(int avahiError) = 0;
};
