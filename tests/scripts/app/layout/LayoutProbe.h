// The layout probe: a component for the player's layout tests, kept across
// scene loads from the boot scene on. In the title scene and then in the game
// scene it opens every popup the scene's data holds (and the standard
// dialogs, through the popup host, with their real texts), one after another,
// and prints the screen rectangles of each one's controls and texts; the
// scene's own screen is printed first. The test judges the rectangles.
#pragma once

void RegisterLayoutProbeModule();
