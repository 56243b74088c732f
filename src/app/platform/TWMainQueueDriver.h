#pragma once

#include <atomic>

#include <QObject>

#include "FeMainQueue.h"

class QTimer;

// Pumps fe::MainQueue from Qt's event loop: a post wakes it through a queued invocation, and the
// earliest delayed task arms one single-shot timer. The driver is a child of its owner, so the
// timer and any queued wake die with the owner.
//
// A Hold stops the pump while a nested event loop runs (a modal alert, painting the please-wait
// panel): tasks posted meanwhile, delayed ones included, wait until the last hold ends. The queue's
// own tasks therefore never run inside such a loop.
//
// Created and destroyed on the main thread; wake and scheduleAfter may be called from any thread.
class TWMainQueueDriver : public QObject, public fe::MainQueue::Driver {
    Q_OBJECT

public:
    explicit TWMainQueueDriver(QObject* owner);
    ~TWMainQueueDriver() override;

    // Makes this the queue's driver; the destructor uninstalls it.
    void install();
    void uninstall();
    static TWMainQueueDriver* installed();

    void wake() override;
    void scheduleAfter(double seconds) override;

    // Milliseconds until the armed timer fires; -1 when none is armed.
    int timerRemaining() const;

    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    static bool isHeld();

private:
    void pump();
    void arm(double seconds);

    QTimer* m_timer;
    std::atomic<bool> m_wakeQueued{false};
    bool m_missedWhileHeld = false;
};
