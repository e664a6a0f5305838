#include "wizard/picture_store.h"

PictureStore g_pictureStore;

const PictureImage* PictureStore::Find(int nList, int n) const {
    if (nList < 0 || nList >= PICTURE_LIST_COUNT || n < 0) return nullptr;
    const std::vector<PictureImage>& list = lists[nList];
    if (static_cast<std::size_t>(n) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(n)];
}

void PictureStore::Clear() {
    // Last to first within each list, as they were taken.
    for (std::vector<PictureImage>& list : lists)
        while (!list.empty()) list.pop_back();
}
