#include <QAction>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>

#include "TWExceptionGuard.h"
#include "TWGradientTableView.h"
#include "TWInteraction.h"
#include "TWInterfaceRegistry.h"
#include "TWPreferencesController.h"
#include "TWQtApplication.h"
#include "TWStrings.h"

namespace {

// The window the application shows until the document's main window exists: the preferences and
// the one way out. Closing it ends the application.
class StartWindow : public QMainWindow {
public:
    StartWindow()
    {
        setWindowTitle(QStringLiteral("Tellomar"));
        setCentralWidget(PXGeneralTableView::fromInterface<TWGradientTableView>(this));
        m_preferences = TWInterfaceRegistry::standard().instantiate("Preferences", this);
        auto* controller = m_preferences ? m_preferences->object<TWPreferencesController>("preferencesController") : nullptr;
        if (controller) controller->setMainWindow(this);

        QMenu* menu = menuBar()->addMenu(QStringLiteral("Tellomar"));
        QAction* preferences = menu->addAction(TWStrings::tr("Preferences..."));
        preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        connect(preferences, &QAction::triggered, this, TWExceptionGuard::wrap([controller] {
                    if (controller) controller->showPanel();
                }));
        QAction* quit = menu->addAction(TWStrings::tr("Quit Tellomar"));
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        connect(quit, &QAction::triggered, this, [] { TWInteraction::current().terminate(); });
        resize(720, 480);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        TWInteraction::current().terminate();
    }

private:
    std::optional<TWInterfaceObjects> m_preferences;
};

}  // namespace

int main(int argc, char** argv)
{
    TWQtApplication app(argc, argv);
    app.installMainQueueDriver();
    StartWindow window;
    window.show();
    return app.exec();
}
