/*
 * Supplies the fixed width of 42 that own_image.cpp checks for.
 */
#include "runtime/image.h"

int parent_image_width() { return 42; }
