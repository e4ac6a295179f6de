/*
 * Runs the round trips for ids 10062 to 10122.
 */
#include "tests/Runtime/GfxDevice/threaded/CommandStreamRoundTrip.h"

void commandstream::RoundTripSecondPart(RoundTrip& trip, int lead)
{
    trip.Part<10062, 10123>(lead, gfxcmd::AllIds{});
}
