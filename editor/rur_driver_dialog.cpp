#include "editor/rur_driver_dialog.h"
