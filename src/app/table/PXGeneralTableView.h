#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractItemDelegate>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include "FeNotificationCenter.h"
#include "TWObjectArrayController.h"
#include "TWTableModel.h"

class PXGeneralTableViewDelegate;
class TWFormatter;

// The table view of every list: custom alternating row colours painted down to the bottom of the
// view, a gradient (optionally rounded) selection, the font and row height of the display
// preferences, money columns that follow "showDecimals", a short date format for a "date" column,
// and delegate hooks for keys, text movement and dragging.
//
// Rows have one fixed height (full row height = row height + vertical intercell spacing), so a
// table of 100,000 rows costs no more than one of ten. Made in code the table only follows the
// system colours; made by an interface builder (fromInterface) it also takes the display
// preferences and follows "appPrefsChanged". The model is a TWTableModel, not owned.
// Main thread only.
class PXGeneralTableView : public QTableView {
    Q_OBJECT

public:
    static constexpr float kMinimumRowHeight = 22.0f;

    // The text movements a cell edit can end with.
    enum TextMovement : int {
        kOtherTextMovement = 0,
        kReturnTextMovement = 0x10,
        kTabTextMovement = 0x11,
        kBacktabTextMovement = 0x12,
        kCancelTextMovement = 0x17,
    };
    // Dragging operations (masks).
    enum DragOperation : unsigned {
        kDragOperationNone = 0,
        kDragOperationCopy = 1,
        kDragOperationLink = 2,
        kDragOperationGeneric = 4,
        kDragOperationPrivate = 8,
        kDragOperationMove = 16,
        kDragOperationDelete = 32,
    };

    explicit PXGeneralTableView(QWidget* parent = nullptr);
    ~PXGeneralTableView() override;

    // A table as an interface makes it: the display preferences applied, "appPrefsChanged"
    // followed. The builder then sets the model and calls awakeFromNib.
    template <class T = PXGeneralTableView>
    static T* fromInterface(QWidget* parent = nullptr)
    {
        auto* table = new T(parent);
        table->loadFromInterface();
        return table;
    }
    void loadFromInterface();
    // Gives a "date" column the short date format.
    virtual void awakeFromNib();

    void setTableModel(TWTableModel* model);
    TWTableModel* tableModel() const { return m_tableModel; }
    // Shows the controller's arranged objects and keeps the selections of both in step.
    void setArrayController(TWArrayControllerBase* controller);
    TWArrayControllerBase* arrayController() const { return m_arrayController; }

    void setDelegate(PXGeneralTableViewDelegate* delegate) { m_delegate = delegate; }
    PXGeneralTableViewDelegate* delegate() const { return m_delegate; }

    // Appearance.
    void setFont(const QFont& font);
    // The system's user font of size 13 (a nil font).
    void setUserFont();
    static float rowHeightForFont(const QFont& font);
    void setRowHeight(float rowHeight);
    float rowHeight() const { return m_rowHeight; }
    void setIntercellSpacing(QSizeF spacing);
    QSizeF intercellSpacing() const { return m_intercellSpacing; }
    float fullRowHeight() const { return m_fullRowHeight; }
    // The drawn row pitch in pixels: the full row height rounded.
    int rowPitch() const;
    // Fewer than two colours are ignored.
    void setRowColors(const std::vector<QColor>& colors);
    void setShowDecimals(bool showDecimals);
    void updateForPrefs(const std::optional<QFont>& font, const std::vector<QColor>& rowColors, bool showDecimals);
    static void update(TWFormatter* formatter, bool showDecimals);
    // Two colours (light, dark) or none; fewer than two is an internal inconsistency.
    void setCustomAlternatingRowColors(const std::optional<std::vector<QColor>>& colors);
    std::optional<std::vector<QColor>> customAlternatingRowColors() const;
    void setUseCustomAlternatingRowColors(bool use);
    bool usesCustomAlternatingRowColors() const { return m_useCustomAlternatingRowColors; }
    void setRoundedSelections(bool rounded);
    bool roundedSelections() const { return m_roundedSelections; }
    void setUseGradientSelection(bool use);
    bool usesGradientSelection() const { return m_useGradientSelection; }
    void setUseHighlightColorInBackground(bool use);
    bool usesHighlightColorInBackground() const { return m_useHighlightColorInBackground; }
    QColor secondaryColor() const { return m_secondaryColor; }

    // Dragging (operation masks as DragOperation).
    void setDraggingSourceOperationMask(unsigned mask, bool isLocal);
    void setDraggingSourceOperationMaskForLocal(unsigned local, unsigned external);
    unsigned draggingSourceOperationMaskForLocal(bool isLocal) const { return isLocal ? m_localOperation : m_externalOperation; }
    void setIgnoreModifierKeysWhileDragging(bool ignore) { m_ignoreModKeysInDrag = ignore; }
    bool ignoreModifierKeysWhileDragging() const { return m_ignoreModKeysInDrag; }

    // Focus: first responder since it took the focus, also while its cell editor has it.
    bool isFirstResponder() const { return m_isFirstResponder; }
    // The table's window is the active one and the table is first responder.
    bool hasTableFocus() const;

    // Drawing.
    QImage highlightImage();
    QImage secondaryHighlightImage();
    // An axial fill from the bottom edge (start) to the top edge (end) of `rect`; both colours
    // must be RGB (internal inconsistency otherwise).
    static void gradientFillInRect(QPainter& painter, const QRectF& rect, const QColor& start, const QColor& end);
    // The fill's colour at t (0..1): the straight blend s + (e - s)·t of each component.
    static QColor blendTableColors(const QColor& start, const QColor& end, double t);

    // Notification handlers.
    void appPrefsChanged(const fe::Notification& notification);
    void systemColorsChanged();

    // The context menu, and the header's (for showing and hiding columns).
    void setMenu(QMenu* menu) { m_menu = menu; }
    QMenu* menu() const { return m_menu; }
    void setHeaderMenu(QMenu* menu) { m_headerMenu = menu; }
    QMenu* headerMenu() const { return m_headerMenu; }
    // The row under a right click becomes the only selected one unless it is selected already;
    // answers the menu. `position` is in viewport coordinates.
    virtual QMenu* menuForEvent(QPoint position);

    // The row and column of the last click, -1 when it hit none.
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    // Sent on a double click outside an editable cell.
    void setDoubleAction(std::function<void()> action) { m_doubleAction = std::move(action); }

    // Selection helpers, by row.
    std::vector<int> selectedRowIndexes() const;
    int selectedRow() const;
    void selectRowIndexes(const std::vector<int>& rows, bool extend = false);
    void deselectAll();
    // Starts editing a cell, its text selected when asked.
    void editColumn(int column, int row, bool selectText);
    // Ends the cell editing under way, keeping what was typed (when it reads); nothing otherwise.
    void commitEditing();
    // The cell being edited, -1 when none is.
    int editedRow() const { return state() == EditingState ? currentIndex().row() : -1; }
    int editedColumn() const { return state() == EditingState ? currentIndex().column() : -1; }

protected:
    virtual void drawBackgroundInClipRect(QPainter& painter, const QRect& clip);
    virtual void highlightSelectionInClipRect(QPainter& painter, const QRect& clip);
    // Cell editing ended with a movement: Return edits the next row's cell in the same column,
    // Tab and Backtab move as the view's own editing does, others stay.
    virtual void textDidEndEditing(QWidget* editor, int movement);
    void endEditing(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

    void dropCachedImages();
    void redrawVisible();

private:
    void applyControllerSelection();
    void pushSelectionToController();
    void updateSortIndicator();
    void columnsInserted(int first, int last);
    QImage makeSelectionImage(bool highlight);
    int contentWidth() const;

    QPointer<TWTableModel> m_tableModel;
    QPointer<TWArrayControllerBase> m_arrayController;
    std::vector<QMetaObject::Connection> m_modelConnections;
    PXGeneralTableViewDelegate* m_delegate = nullptr;
    fe::ObserverToken m_prefsObserver;

    QColor m_lightCellColor;
    QColor m_darkCellColor;
    QColor m_secondaryColor;
    QImage m_highlightImage;
    QImage m_secondaryHighlightImage;
    unsigned m_localOperation = kDragOperationGeneric;
    unsigned m_externalOperation = kDragOperationNone;
    float m_rowHeight = kMinimumRowHeight;
    QSizeF m_intercellSpacing{3.0, 2.0};
    float m_fullRowHeight = kMinimumRowHeight + 2.0f;
    bool m_roundedSelections = false;
    bool m_useGradientSelection = false;
    bool m_useHighlightColorInBackground = true;
    bool m_useCustomAlternatingRowColors = false;
    bool m_isFirstResponder = false;
    bool m_ignoreModKeysInDrag = true;

    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_headerMenu;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    std::function<void()> m_doubleAction;
    bool m_syncingSelection = false;
};
