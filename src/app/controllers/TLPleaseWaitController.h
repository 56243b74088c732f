#pragma once

#include "FeDate.h"
#include "TWPanelController.h"

// The please-wait sheet around a long computation on the main thread: shown only once the work has
// lasted longer than 2 seconds (by the installed clock), hidden when it is done. The caller sends
// startWorking, then working often while it computes, then doneWorking.
class TLPleaseWaitController : public TWPanelController {
    Q_OBJECT

public:
    static constexpr double kDelay = 2.0;

    explicit TLPleaseWaitController(QObject* parent = nullptr);

    void startWorking();
    // Shows the panel once the delay has passed and paints it at once, without letting the
    // main-thread queue run.
    void working();
    void doneWorking();

    bool isDialogShowing() const { return m_dialogShowing; }

private:
    fe::Date m_workStarted;
    bool m_dialogShowing = false;
};
