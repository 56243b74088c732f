#pragma once

#include <QDialog>
#include <QPointer>

class TWPanelDelegate;

// A panel that is shown as a sheet: a window-modal QDialog on its window, opened with open() so no
// nested loop runs. A window shows one sheet at a time; a sheet begun while another is up waits
// until that one is ordered out.
//
// Every way a sheet can end goes through one path with its code: QDialog::done, accept and reject
// (so Escape) ask the delegate (endRequested), the close box tells it (windowWillClose), and both
// come to endSheet, where the modal delegate hears of the end while the sheet is still visible and
// then orders it out. Return codes: 1 OK, 0 cancel or close box, 2 replaced
// by another sheet.
//
// The panel does not own its delegate. Main thread only.
class TWPanel : public QDialog {
    Q_OBJECT

public:
    explicit TWPanel(QWidget* parent = nullptr);
    ~TWPanel() override;

    void setDelegate(TWPanelDelegate* delegate) { m_delegate = delegate; }
    TWPanelDelegate* delegate() const { return m_delegate; }

    void beginSheet(QWidget* window, TWPanelDelegate* modalDelegate);
    void endSheet(int returnCode);
    // Hides the panel (QDialog::finished carries the last return code) and lets the window's next
    // waiting sheet in.
    void orderOut();

    // Begun and not yet ordered out: showing, or waiting for its window.
    bool isSheet() const { return m_modalDelegate != nullptr || m_waiting; }
    bool isWaitingForWindow() const { return m_waiting; }
    QWidget* sheetWindow() const { return m_window; }
    int lastReturnCode() const { return m_lastReturnCode; }

    void done(int returnCode) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TWSheetQueue;
    void present();

    TWPanelDelegate* m_delegate = nullptr;
    TWPanelDelegate* m_modalDelegate = nullptr;
    QPointer<QWidget> m_window;
    bool m_waiting = false;
    int m_lastReturnCode = 0;
};
