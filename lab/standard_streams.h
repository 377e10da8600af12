// Standard input, output and error as the process found them at start.
#pragma once

struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens each of them that was closed on the null device, so that no result
// file opened later can take its number and receive the table or an error
// line. Says which were closed. Call before opening any file.
ClosedStreams open_closed_standard_streams();
