#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPointer>

#include "TWPanel.h"
#include "TWPanelDelegate.h"

class QDialogButtonBox;

// Runs one sheet of the main window: owns the idea of its panel (not the widget, which belongs to
// the window hierarchy it is built in), shows it as a sheet on the main window, ends it with a
// return code, and tells itself through the hooks whether it ended with OK (aboutToEnd true), with
// Cancel or the close box (aboutToEnd false), or was parked because another sheet replaced it
// (code 2: no hook, its edits stay pending). A sheet opened from another gives the window back to
// it when it ends (switchFrom).
//
// The panel's delegate must be its controller. Lives as long as the main window; main thread only.
// A panel without a delegate raises the internal-inconsistency exception.
class TWPanelController : public QObject, public TWPanelDelegate {
    Q_OBJECT

public:
    static constexpr int kReturnOK = 1;
    static constexpr int kReturnCancel = 0;
    static constexpr int kReturnSwitch = 2;

    explicit TWPanelController(QObject* parent = nullptr);
    ~TWPanelController() override;

    // Outlets.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* mainWindow() const { return m_mainWindow; }
    // Also makes this controller the panel's delegate.
    void setPanel(TWPanel* panel);
    TWPanel* panel() const { return m_panel; }
    void setListView(QAbstractItemView* listView) { m_listView = listView; }
    QAbstractItemView* listView() const { return m_listView; }
    void setPreviousPanel(TWPanel* panel) { m_previousPanel = panel; }
    TWPanel* previousPanel() const { return m_previousPanel; }
    // Sheets attach to `window` from now on; answers the window they attached to before.
    QWidget* setOtherMainWindow(QWidget* window);

    // Actions; the sender is not used. Overrides prepare their values and then call the base.
    virtual void showPanel(QObject* sender = nullptr);
    virtual void doShowPanel(TWPanel* panel);
    // Ends the sheet with code 1. An override that validates calls the base only for good values.
    virtual void closePanel(QObject* sender = nullptr);
    virtual void cancelPanel(QObject* sender = nullptr);
    // Starts editing column 0 of the list view's selected row, its text selected.
    virtual void edit(QObject* sender = nullptr);
    void editSelectedColumn();

    void switchPanels(TWPanel* old, TWPanel* newPanel, int returnCode = kReturnSwitch);
    void switchPanelsAndSetPrevious(TWPanel* old, TWPanel* newPanel);
    // This sheet replaces `other`'s and gives the window back to it when it ends.
    void switchFrom(TWPanelController* other);

    // A sheet's OK ("ok", the default button) and Cancel ("cancel") buttons, wired to
    // `controller`'s closePanel and cancelPanel; the caller lays the box out.
    static QDialogButtonBox* makeOkCancelButtons(TWPanelController* controller);

    // Hooks. aboutToEnd: the sheet has ended, with OK or not; apply or drop the edits here.
    virtual void aboutToEnd(bool ok) {}
    void aboutToSwitch() override {}

    // TWPanelDelegate.
    void didEndSheet(TWPanel* sheet, int returnCode) override;
    // Its own panel's QDialog ends go to closePanel (1), cancelPanel (0) or the end path (others),
    // so Escape and a default button behave like the sheet's buttons.
    void endRequested(TWPanel* panel, int returnCode) override;
    void windowWillClose(TWPanel* panel) override;

protected:
    void endPanel(int returnCode);

private:
    QPointer<QWidget> m_mainWindow;
    QPointer<TWPanel> m_panel;
    QPointer<QAbstractItemView> m_listView;
    QPointer<TWPanel> m_previousPanel;
};
