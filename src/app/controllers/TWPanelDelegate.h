#pragma once

class TWPanel;

// What a panel tells its delegate. A sheet's end goes to the modal delegate it was begun with (the
// panel's delegate, for TWPanelController). The base versions do nothing, like a delegate that does
// not answer the message.
class TWPanelDelegate {
public:
    virtual ~TWPanelDelegate() = default;

    // The sheet ended with `returnCode`; the delegate orders it out (TWPanel::orderOut).
    virtual void didEndSheet(TWPanel* sheet, int returnCode);
    // The panel was asked to end with a code through QDialog (done, accept, reject and so Escape);
    // the base ends the sheet with it.
    virtual void endRequested(TWPanel* panel, int returnCode);
    // The panel is about to be shown again or for the first time by a switch of sheets.
    virtual void aboutToSwitch() {}
    // The user clicked the panel's close box.
    virtual void windowWillClose(TWPanel* panel) {}
    // The focus moved within the panel (TLWindowWithFocusNotification).
    virtual void windowDidChangeFocus(TWPanel* panel) {}
};
