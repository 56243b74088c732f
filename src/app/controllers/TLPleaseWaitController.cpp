#include "TLPleaseWaitController.h"

#include <QCoreApplication>

#include "TWMainQueueDriver.h"
#include "TWPanel.h"

TLPleaseWaitController::TLPleaseWaitController(QObject* parent) : TWPanelController(parent) {}

void TLPleaseWaitController::startWorking() { m_workStarted = fe::Date::now().addingSeconds(kDelay); }

void TLPleaseWaitController::working()
{
    if (m_dialogShowing || !(fe::Date::now() > m_workStarted)) return;
    showPanel(nullptr);
    m_dialogShowing = true;
    // The computation holds the main thread, so the panel is painted here; the queue is held so
    // that no delayed perform runs in the middle of the caller's work.
    TWMainQueueDriver::Hold hold;
    if (panel()) panel()->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TLPleaseWaitController::doneWorking()
{
    if (!m_dialogShowing) return;
    m_dialogShowing = false;
    cancelPanel(nullptr);
}
