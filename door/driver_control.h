// The serial driver over the life of a call: the start-up check, closing it
// on the way out, and the carrier watch that ends the call when the caller
// hangs up.
#pragma once

// Logs "No Fossil Driver Installed." (a warning) when no driver answers.
void fossil_init(const char* log_file);
void fossil_deinit();
// Returns while carrier is present or not watched; otherwise ends the call.
void carrier_watch();
