#pragma once

class QObject;

// What the document asks of the upcoming-transactions sheet: to widen its cut-off until it lists
// something and to show itself. The sheet's controller implements it and attaches itself to the
// document (TLDesktopDocument::setUpcomingTransactionsController); until one is attached the
// document neither prompts for due schedules nor offers the sheet.
class TWUpcomingTransactionsSheet {
public:
    virtual ~TWUpcomingTransactionsSheet() = default;
    virtual void adjustLimitToShowAtLeastOne() = 0;
    virtual void showPanel(QObject* sender) = 0;
};
