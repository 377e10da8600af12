/*
 * Prepares the process, then hands over to the benchmark, which never returns.
 */
#include "harness/harness.h"
#include "platform/platform.h"

int main() {
    platform::prepare_process();
    run_benchmark();
}
