#pragma once
// Link play for the headless player: two players, one started with
// --link-server and one with --link-client, run the same game in lockstep.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sarnix-run/PadScript.h"

struct LinkPlayOptions
{
    enum Role
    {
        kNone,
        kServer,
        kClient,
    } role = kNone;
    std::string address; // server: bind address; client: the server's host
    int32_t port = 0;
    // Pacing of each host frame in microseconds; negative: the console's own
    // period, with the link's catch-up periods on the client.
    int64_t periodMicros = -1;
    // Test aid: at this console frame the 68000 jumps to its bus-error
    // handler, so that only a state transfer can bring the consoles back in step.
    int64_t desyncAt = -1;
    // A lost peer does not end the run: the client connects again once a
    // second (a person's Retry) and the server waits for it, both for a minute.
    bool retry = false;
    // Called with the console's frame number each time it has run a frame.
    std::function<void(uint32_t)> afterFrame;
};

// "PORT" or "ADDRESS:PORT" (server; default every interface) and
// "ADDRESS:PORT" (client).
bool ParseLinkEndpoint(const std::string& text, LinkPlayOptions::Role role, LinkPlayOptions& options,
                       std::string& error);

enum LinkPlayResult
{
    kLinkPlayDone = 0,
    kLinkPlayFailed = 1,
    kLinkPlayRefused = 3,
    kLinkPlayPeerLost = 4,
};

// Runs link play until this console has run `frames` frames and the peer has
// caught up (or gone), then stops the link. Pad 1 lines of the script are this
// player's pad. Reports progress and failures on stdout/stderr.
LinkPlayResult RunLinkPlay(const LinkPlayOptions& options, int64_t frames,
                           const std::vector<PadEvent>& events, std::string& error);
