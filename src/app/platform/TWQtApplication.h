#pragma once

#include <QApplication>

class TWMainQueueDriver;

// The Qt application object. Marks the main thread, keeps the process alive when the last window
// closes (the one way out is TWInteraction::terminate), installs the strings hook, gives the core
// the locale's separators and the image provider, and stops every exception that reaches the event
// loop, showing it as an alert.
//
// The application runs fe::MainQueue on Qt's loop (installMainQueueDriver); tests leave the queue
// to their own clock and pump it themselves.
class TWQtApplication : public QApplication {
    Q_OBJECT

public:
    TWQtApplication(int& argc, char** argv);
    ~TWQtApplication() override;

    void installMainQueueDriver();
    TWMainQueueDriver* mainQueueDriver() const { return m_driver; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Settings every application object applies; exposed so tests on a plain QApplication match.
    static void configure(QApplication& app);

private:
    TWMainQueueDriver* m_driver = nullptr;
};
