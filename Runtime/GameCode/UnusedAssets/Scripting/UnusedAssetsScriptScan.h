#pragma once

// Lets the unused-asset collection see what script objects reach, through the
// script runtime's reachability scan.
void InstallUnusedAssetScriptScan();
