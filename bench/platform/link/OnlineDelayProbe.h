#pragma once

// The online delay probe module ("OnlineDelayProbe.dll") of the online
// network benchmark: it opens the online join lobby with the bench's game
// server (as the web API's answer would), and prints, stamped with the
// console's frame counter on the runner thread between frames, each change
// of the Right and Left bytes of the pad record this player sends and of
// the Right and Left buttons of both console pads, the wall time every 60
// frames for the frame rate, and the state of the connection to the server:
// "OnlineDelay local right 1 frame F", "OnlineDelay pad 2 left 0 frame F",
// "OnlineDelay frame F at MICROS", "OnlineDelay socket 2", "OnlineDelay done".
void RegisterOnlineDelayProbeModule();
