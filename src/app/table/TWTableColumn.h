#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "TWFormatter.h"
#include "TWSortDescriptor.h"

// One column of a table: its identifier (the key of its values), title, width, the formatter of
// its cells (shared; none shows the value's own text), alignment, whether its cells edit, and the
// sort descriptor a click on its header puts first (none: the column does not sort).
struct TWTableColumn {
    std::string identifier{};
    QString title{};
    int width = 100;
    std::shared_ptr<TWFormatter> formatter{};
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool editable = false;
    std::optional<TWSortDescriptor> sortDescriptorPrototype{};
    // Keeps the column's tag (the register's column menu); -1 for none.
    int tag = -1;
};
