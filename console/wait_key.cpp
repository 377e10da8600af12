/*
 * Polls for a key once a millisecond, between the platform calls that begin and end the wait.
 */
#include "console/console.h"
#include "platform/platform.h"

int wait_key() {
    if (!platform::begin_key_wait()) return -1;
    platform::discard_pending_input(); // also keys typed during the measurements
    do
        platform::sleep_milliseconds(1);
    while (!platform::key_waiting());
    const int key = platform::read_key();
    platform::end_key_wait();
    return key;
}
