#include "TWQtApplication.h"

#include <QLocale>

#include "FeThread.h"
#include "TLIcons.h"
#include "TLMoneyFormatter.h"
#include "TWExceptionGuard.h"
#include "TWImageProvider.h"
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
    // The core formats amounts with the user's separators and finds icons through the app.
    QLocale locale;
    TLMoneyFormatter::setLocaleSeparators({locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()});
    static TWImageProvider sImages;
    TLIcons::setImageProvider(&sImages);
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
