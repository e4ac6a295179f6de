/*
 * Runs the round trips from 10123 through kLastId, hence the + 1.
 */
#include "tests/Runtime/GfxDevice/threaded/CommandStreamRoundTrip.h"

void commandstream::RoundTripThirdPart(RoundTrip& trip, int lead)
{
    trip.Part<10123, kLastId + 1>(lead, gfxcmd::AllIds{});
}
