#pragma once

class QColorDialog;
class QFontDialog;

// The application's one font panel and one colour panel: non-modal dialogs that stay around and
// are brought to the front by whoever needs them. Made on first use; main thread only.
class TWSharedPanels {
public:
    static QFontDialog* fontPanel();
    static QColorDialog* colorPanel();
};
