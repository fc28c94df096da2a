// The pictures of the main window's toolbar buttons, drawn with QPainter (no image files): a disk
// for Save, a new reel for New, a bin for Trash, a check mark for Mark, a magnifier for Find, a
// globe for the net search, a grid for the Master View and a printer for Print.
#pragma once

#include <QIcon>

namespace rk::app {

enum class ToolbarPicture { Save, New, Trash, Mark, Find, SearchNet, Master, Print };

// The picture at `size` pixels square.
QIcon toolbarPicture(ToolbarPicture which, int size = 32);

}  // namespace rk::app
