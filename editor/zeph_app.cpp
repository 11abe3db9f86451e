// The Zeph application: Zeph.app/Contents/MacOS/Zeph.

#include "editor/shell/rur_main.h"

int main(int argc, char** argv)
{
    return ZephMain(argc, argv);
}
