// The main of every benchmark that links the whole editor: wires the layers together as the program's
// start-up does, then runs the benchmarks.

#include "editor/shell/shell_services.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    InstallZephServices();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
