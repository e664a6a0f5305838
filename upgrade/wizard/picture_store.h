// The pictures of the wizard, each held whole as the bytes of its file: six ordered lists,
// one per picture id (47 to 52), filled once at start-up and only read by the pages' painting.
#pragma once

#include <vector>

#include "model/images_folder_loader.h"
#include "model/upgrade_config.h"

struct PictureStore {
    std::vector<PictureImage> lists[PICTURE_LIST_COUNT];

    // Entry n of list nList, or null when there is none.
    const PictureImage* Find(int nList, int n) const;
    void Clear();
};

extern PictureStore g_pictureStore;
