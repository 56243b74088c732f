#include <QTimer>

#include "TWApplication.h"
#include "TWQtApplication.h"

int main(int argc, char** argv)
{
    TWQtApplication qtApplication(argc, argv);
    qtApplication.installMainQueueDriver();
    TWApplication application;
    QObject::connect(&qtApplication, &QCoreApplication::aboutToQuit, &application, [&application] {
        application.applicationShouldTerminate();
        application.applicationWillTerminate();
    });
    // Started from the event loop, so that ending at start-up (Cancel in the password window, a
    // fatal alert) ends the loop too.
    QTimer::singleShot(0, &application, [&application] { application.launch(); });
    return qtApplication.exec();
}
