/*
 * Walks parent links to give an item's depth, its position among its siblings, and whether it lies
 * under another item.
 */
#include "App/Core/Tree/TreeItem.h"

int CTreeItem::Level() const
{
    int level = 0;
    for (const CTreeItem* item = pParent; item; item = item->pParent)
        ++level;
    return level;
}

int CTreeItem::IndexInParent() const
{
    if (!pParent)
        return 0;
    // -1 only when the parent does not list this item among its children.
    for (size_t i = 0; i < pParent->children.size(); ++i)
        if (pParent->children[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

bool IsWithin(const CTreeItem* item, const CTreeItem& ancestor)
{
    for (; item; item = item->pParent)
        if (item == &ancestor)
            return true;
    return false;
}
