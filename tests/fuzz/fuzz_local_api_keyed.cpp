// Arbitrary bytes on a connection to a local API server whose writes are
// locked by a venue key: the connection harness with the key set.
#define QUORVANT_FUZZ_VENUE_KEY "fuzz-venue-key-0123456789"
#include "fuzz_local_api_connection.cpp"
