#include "TWPanel.h"

#include <deque>

#include <QCloseEvent>

#include "TWExceptionGuard.h"
#include "TWPanelDelegate.h"

void TWPanelDelegate::didEndSheet(TWPanel* sheet, int) { sheet->orderOut(); }

void TWPanelDelegate::endRequested(TWPanel* panel, int returnCode) { panel->endSheet(returnCode); }

// The sheets of one window: the one showing and those waiting, in the order they were begun. A
// child of the window, so it goes with it.
class TWSheetQueue : public QObject {
public:
    explicit TWSheetQueue(QWidget* window) : QObject(window) { setObjectName(kName); }

    static TWSheetQueue* find(QWidget* window)
    {
        // While the window deletes its children the list holds nulls where they were.
        for (QObject* child : window->children())
            if (child && child->objectName() == kName)
                if (auto* queue = dynamic_cast<TWSheetQueue*>(child)) return queue;
        return nullptr;
    }
    static TWSheetQueue& of(QWidget* window)
    {
        TWSheetQueue* queue = find(window);
        return queue ? *queue : *new TWSheetQueue(window);
    }

    void begin(TWPanel* panel)
    {
        if (m_current && m_current != panel) {
            panel->m_waiting = true;
            m_waiting.push_back(panel);
            return;
        }
        m_current = panel;
        panel->present();
    }

    void end(TWPanel* panel)
    {
        std::erase_if(m_waiting, [panel](const QPointer<TWPanel>& p) { return p.isNull() || p == panel; });
        if (m_current != panel) return;
        m_current = nullptr;
        while (!m_waiting.empty()) {
            QPointer<TWPanel> next = m_waiting.front();
            m_waiting.pop_front();
            if (!next) continue;
            next->m_waiting = false;
            m_current = next;
            next->present();
            return;
        }
    }

private:
    static constexpr const char* kName = "TWSheetQueue";
    QPointer<TWPanel> m_current;
    std::deque<QPointer<TWPanel>> m_waiting;
};

TWPanel::TWPanel(QWidget* parent) : QDialog(parent) {}

TWPanel::~TWPanel()
{
    // The window may be going too (a panel is its child): only an existing queue is told.
    if (m_window && isSheet())
        if (TWSheetQueue* queue = TWSheetQueue::find(m_window)) queue->end(this);
}

void TWPanel::beginSheet(QWidget* window, TWPanelDelegate* modalDelegate)
{
    m_modalDelegate = modalDelegate;
    m_window = window;
    if (!window) {
        present();
        return;
    }
    TWSheetQueue::of(window).begin(this);
}

void TWPanel::present()
{
    if (m_window && parentWidget() != m_window) setParent(m_window, windowFlags() | Qt::Dialog);
    setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    QDialog::open();
}

void TWPanel::endSheet(int returnCode)
{
    m_lastReturnCode = returnCode;
    TWPanelDelegate* modalDelegate = m_modalDelegate;
    if (!modalDelegate) {
        orderOut();
        return;
    }
    // The delegate orders the panel out; should its hook throw, the sheet still goes away.
    if (!TWExceptionGuard::run([&] { modalDelegate->didEndSheet(this, returnCode); })) orderOut();
}

void TWPanel::orderOut()
{
    m_modalDelegate = nullptr;
    bool wasWaiting = m_waiting;
    m_waiting = false;
    if (!wasWaiting && isVisible()) QDialog::done(m_lastReturnCode);
    if (m_window)
        if (TWSheetQueue* queue = TWSheetQueue::find(m_window)) queue->end(this);
}

void TWPanel::done(int returnCode)
{
    if (!m_delegate) {
        endSheet(returnCode);
        return;
    }
    TWPanelDelegate* delegate = m_delegate;
    TWExceptionGuard::run([&] { delegate->endRequested(this, returnCode); });
}

void TWPanel::reject() { done(0); }

void TWPanel::closeEvent(QCloseEvent* event)
{
    // The panel stays up until its delegate has heard the end and ordered it out.
    event->ignore();
    if (m_delegate) {
        TWPanelDelegate* delegate = m_delegate;
        TWExceptionGuard::run([&] { delegate->windowWillClose(this); });
    }
    // A delegate that ignores the close box still sees the panel close, as code 0.
    if (isVisible()) endSheet(0);
}
