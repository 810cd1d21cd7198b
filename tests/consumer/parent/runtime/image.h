// The parent project's own image header, which Vrell must not hide.
#pragma once

#define PARENT_OWN_IMAGE_HEADER 1

int parent_image_width();
