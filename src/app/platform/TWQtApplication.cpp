#include "TWQtApplication.h"

#include "FeThread.h"
#include "TWExceptionGuard.h"
#include "TWMainQueueDriver.h"
#include "TWStrings.h"

TWQtApplication::TWQtApplication(int& argc, char** argv) : QApplication(argc, argv) { configure(*this); }

TWQtApplication::~TWQtApplication()
{
    if (m_driver) m_driver->uninstall();
}

void TWQtApplication::configure(QApplication& app)
{
    fe::markMainThread();
    app.setApplicationName(QStringLiteral("Tellomar"));
    app.setApplicationDisplayName(QStringLiteral("Tellomar"));
    // Closing windows happens on user switches and conduit runs too; quitting is explicit.
    app.setQuitOnLastWindowClosed(false);
    TWStrings::install();
}

void TWQtApplication::installMainQueueDriver()
{
    if (!m_driver) m_driver = new TWMainQueueDriver(this);
    m_driver->install();
}

bool TWQtApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    TWExceptionGuard::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
