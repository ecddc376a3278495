// main() of every benchmark program: like Google Benchmark's own, but HOME
// and the XDG folders first point into a private temporary folder, so no
// benchmark reads or writes the user's saves and settings.
#include <benchmark/benchmark.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
  qdtest::SetUpPrivateHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
