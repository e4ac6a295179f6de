#pragma once

// Full-screen movies: the engine plays a movie over the whole window while it
// is paused. The movie plays through the host's video player into textures
// and is drawn over the window, on the background colour, scaled by its
// scaling mode, in place of the engine's frames; the engine resumes when it
// ends. At most one movie exists at a time. Control mode 2 ends on a touch or
// click anywhere; the others end at the movie's end or when the window closes
// (this host has no playback controls to show). Main thread only.

#include <cstdint>
#include <string>

// The folder of bare movie names: "Raw" in the data folder, absolute.
std::string FullScreenMovieFolder();
// The movie's address: text holding "://" is a URL as it stands; a path
// beginning with "/" is that file; any other name is a file under the data
// folder's "Raw" folder. Names that would leave that folder ("..", absolute
// parts) answer an empty text. Files become file URLs.
std::string FullScreenMovieURL(const std::string& path);

// Plays the movie, finishing a current one first. Colour as four floats
// (red, green, blue, alpha); control and scaling modes 0..3, others play as
// 0 and 1 after a warning.
void HostPlayFullScreenMovie(const char* path, const float color[4], int controlMode, int scalingMode);
// True while a movie is current.
bool HostIsMoviePlaying();
// Ends the current movie (if any) and resumes the engine when it is paused.
void FinishCurrentFullScreenMovie();

// The engine's entry: nothing when the path is empty or a movie plays;
// hides the on-screen keyboard, the colour's bytes become floats.
void EnginePlayFullScreenMovie(const char* path, const uint8_t rgba[4], int controlMode, int scalingMode);

// The movie's frame over the window: the background, then the picture in the
// rectangle of the scaling mode (fill and fit centred, resize stretched), in
// pixels with the origin at the bottom left.
struct MovieRect
{
    float x = 0, y = 0, width = 0, height = 0;
};
MovieRect FullScreenMovieRect(int scalingMode, float videoWidth, float videoHeight, float screenWidth, float screenHeight);
