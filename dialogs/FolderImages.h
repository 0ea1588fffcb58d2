// The five pictures of the folder tree (16 x 15 pixels), in image-list order.
#pragma once
#include <QPixmap>

namespace folder_images {

enum : int { kClosedFolder = 0, kOpenFolder = 1, kFixedDrive = 2, kRemovableDrive = 3, kNetworkDrive = 4, kCount = 5 };
inline constexpr int kWidth = 16, kHeight = 15;

QPixmap Image(int index);

}  // namespace folder_images
