// Build tool: writes Zeph's resource file from the resources/ folder of the source tree.
//   make_zeph_resources RESOURCES_FOLDER OUTPUT_FILE

#include "editor/common/rur_resources.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_zeph_resources RESOURCES_FOLDER OUTPUT_FILE\n");
        return 2;
    }
    std::string error;
    if (!RUR_WriteResourceFile(argv[1], argv[2], &error))
    {
        std::fprintf(stderr, "make_zeph_resources: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
