// The main of every test program that links the whole editor: wires the layers together as the
// program's start-up does (the hooks through which the lower layers reach the higher ones), then runs
// the tests.

#include "editor/shell/shell_services.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    InstallZephServices();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
