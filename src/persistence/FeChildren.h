#pragma once

#include <vector>

#include "FeLink.h"

class FeTableEntity;

// A parent's cached list of children (the member behind one FeChildList): not loaded until first
// used, then kept for the parent's life and changed only as children join and leave it. The
// children belong to the identity map; the list holds links, so a child that is gone drops out.
class FeChildren {
public:
    bool isLoaded() const { return m_loaded; }

private:
    friend class FeTableEntity;
    bool m_loaded = false;
    std::vector<FeLink<FeTableEntity>> m_items;
};
