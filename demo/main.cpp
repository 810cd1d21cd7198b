// Vrell Lib demo: start-up, then one frame after another until Escape.
#include "demo/demo.h"
#include <vrell/runtime/runtime.h>

using namespace vrell;

int main(int argc, char** argv) {
    DemoLoop loop;
    if (!demo_start(argc, argv, loop)) return 1;
    while (demo_frame(loop)) {
    }
    runtime_exit(0);
}
