// Must not compile: the core layer sees the platform interfaces only, not
// the Qt layer, the signer or the test stand-ins. The header comes from the
// build (one probe target per header).
#include KERROW_PROBE_HEADER
