// Start-up, errors and the orderly end of a program on the graphics runtime.
#pragma once

#include <cstdint>

namespace vrell {

// Starts the runtime. The back end is SDL2 unless the headless back end was
// selected (headless_select(), or VRELL_HEADLESS in the environment).
// Returns false with the reason in runtime_error().
bool runtime_start(int argc, char** argv);

// The reason for the last failure of runtime_start, screen_open or an image
// save (image_save_png, image_save_bmp).
const char* runtime_error();

// Closes the screen, shuts the back end down and ends the process.
[[noreturn]] void runtime_exit(int status);

// Closes the screen and shuts the back end down without ending the process
// (tests start and stop the runtime many times).
void runtime_stop();

}  // namespace vrell
