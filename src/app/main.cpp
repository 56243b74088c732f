#include <QMainWindow>
#include <QMenuBar>

#include "TWInteraction.h"
#include "TWQtApplication.h"

int main(int argc, char** argv)
{
    TWQtApplication app(argc, argv);
    app.installMainQueueDriver();
    return app.exec();
}
